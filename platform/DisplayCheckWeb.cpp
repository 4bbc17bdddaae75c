#include "platform/DisplayCheck.h"

#include <cstdio>

#include "base/ProgramName.h"

// The page's canvas is the display: it is there whenever the program runs.
bool noDisplayAnswers() {
    return false;
}

void reportNoDisplay() {
    std::fprintf(stderr, "%s: no display: the page has no canvas to show on\n", programName());
}

const char* otherVideoDrivers() {
    return "";
}

// The canvas does not go away under a running show: a quit request is the viewer's.
void endIfDisplayLost(const std::string&) {}
