#include "render/Console.h"

#include <io.h>

#include <csignal>
#include <cstdio>

// The C library turns Ctrl-C and Ctrl-Break at a console into SIGINT and SIGBREAK, handled on
// a thread of their own; the handler only notes them. SDL puts its own handler only where none
// is set, which after holdStops() is not so.
namespace {

volatile std::sig_atomic_t stopRequested = 0;
void (*previousInterrupt)(int) = SIG_DFL;
void (*previousBreak)(int) = SIG_DFL;
void (*previousTerminate)(int) = SIG_DFL;

void noteStop(int signalNumber) {
    stopRequested = 1;
    std::signal(signalNumber, noteStop); // the C library puts the default back before a call
}

} // namespace

bool standardErrorIsTerminal() {
    return _isatty(_fileno(stderr)) != 0;
}

void holdStops() {
    stopRequested = 0;
    previousInterrupt = std::signal(SIGINT, noteStop);
    previousBreak = std::signal(SIGBREAK, noteStop);
    previousTerminate = std::signal(SIGTERM, noteStop);
}

bool stopPending() {
    return stopRequested != 0;
}

void releaseStops() {
    std::signal(SIGINT, previousInterrupt);
    std::signal(SIGBREAK, previousBreak);
    std::signal(SIGTERM, previousTerminate);
    stopRequested = 0;
}
