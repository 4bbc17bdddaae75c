#include "render/Console.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

namespace {

// The signal mask and SIGPIPE's handler before holdStops(), put back by releaseStops().
sigset_t previousMask;
struct sigaction previousPipe;

sigset_t stopSignals() {
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    return stops;
}

} // namespace

bool standardErrorIsTerminal() {
    return isatty(STDERR_FILENO) == 1;
}

// Ctrl-C and SIGTERM stay pending, blocked, until the frame hook looks.
void holdStops() {
    const sigset_t stops = stopSignals();
    sigprocmask(SIG_BLOCK, &stops, &previousMask);
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &previousPipe);
}

bool stopPending() {
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    return sigismember(&pending, SIGINT) == 1 || sigismember(&pending, SIGTERM) == 1;
}

void releaseStops() {
    const sigset_t stops = stopSignals();
    const timespec now = {0, 0};
    while (sigtimedwait(&stops, nullptr, &now) > 0) {
    }
    sigaction(SIGPIPE, &previousPipe, nullptr);
    sigprocmask(SIG_SETMASK, &previousMask, nullptr);
}
