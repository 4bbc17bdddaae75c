#include "platform/DisplayCheck.h"

#include <cstdio>

#include "base/ProgramName.h"

// SDL's Windows driver starts wherever a desktop is; where none is (a service's session) it
// fails, and the program says so itself.
bool noDisplayAnswers() {
    return false;
}

void reportNoDisplay() {
    std::fprintf(stderr,
                 "%s: no display: SDL found no desktop to show on; run it on a desktop, or make "
                 "a video with --render show.mp4\n",
                 programName());
}

const char* otherVideoDrivers() {
    return "";
}

// The desktop does not go away under a running program: a quit request is the viewer's.
void endIfDisplayLost(const std::string&) {}
