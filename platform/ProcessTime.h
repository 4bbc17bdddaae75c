// The CPU time the whole process has used so far, all its threads, user and system.
#pragma once

// Seconds since the process started; only differences mean anything. Resolution: the
// system's (1 us on Linux, 100 ns units on Windows, updated at its tick).
double processCpuSeconds();
