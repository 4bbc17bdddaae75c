// The name the program calls itself in its messages, its usage text and its version line.
#pragma once

// "bright-wobble-zoo" when the installed launcher started the program under that name (as its
// argv[0]; on Windows, when the program's file is bright-wobble-zoo.exe, as in the release's
// zip), "demo" in every other case. The name is display text only: it is one of these two
// fixed strings, whatever argv[0] says, so no caller ever prints a name it was handed. Safe in a
// signal handler.
const char* programName();
