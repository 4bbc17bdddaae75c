// The processor time the whole process has used, all its threads: how busy it kept the machine
// over a stretch of wall-clock time.
#pragma once

#include <chrono>

// Processor time since the process started, all threads together.
std::chrono::nanoseconds processCpuTime();
