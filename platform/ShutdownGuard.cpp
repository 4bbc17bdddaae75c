#include "platform/ShutdownGuard.h"

#include <X11/Xlib.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "base/ProgramName.h"
#include "platform/DisplayProbe.h"

// What the signal handlers need, process-wide because a handler takes no argument.
static struct {
    volatile sig_atomic_t armed;  // 1 while a deadline runs
    volatile sig_atomic_t status; // the exit status to leave with when it passes, 0..255
    DisplayProbe display;         // the X server that answered at start-up; count 0: none
    char lostDisplayLine[192];    // the line for a crash once that server is gone
} handlerState;

// How long a crashed program waits for the X server to answer before it calls it gone.
constexpr int probeTimeoutMs = 500;

static void writeError(const char* text) {
    // write(2), not stdio: safe in a signal handler, and it never waits for a lock.
    const ssize_t ignored = write(STDERR_FILENO, text, std::strlen(text));
    (void)ignored;
}

static void onDeadline(int) {
    writeError(programName());
    writeError(": SDL did not shut down in time; leaving without it\n");
    _exit(handlerState.status);
}

// Xlib calls this when the connection to the X server breaks, in whichever thread made the
// request. Its own handler calls exit(1), whose SDL_Quit then spins on the dead connection or
// aborts. Nothing can be shown any more; the system releases the rest.
static int onLostDisplay(Display* display) {
    char line[256];
    std::snprintf(line, sizeof line, "%s: lost the connection to the display %s\n", programName(),
                  DisplayString(display));
    writeError(line);
    _exit(1);
}

// Code that talks to the server without Xlib's error path (Mesa's GLX, during a full-screen
// video mode) crashes when the server goes away under it. That is a lost display too; any
// other crash keeps its signal and its core dump.
static void onCrash(int signalNumber) {
    // The program's own connection tells best; the server's address only when there is none
    // (the crash came before SDL connected).
    const DisplayProbe& display = handlerState.display;
    const DisplayProbe::Connection own =
        display.count > 0 ? display.ownConnection() : DisplayProbe::Connection::none;
    const bool lost = own == DisplayProbe::Connection::closed ||
                      (own == DisplayProbe::Connection::none && display.count > 0 &&
                       !display.answers(probeTimeoutMs));
    if (lost) {
        writeError(handlerState.lostDisplayLine);
        _exit(1);
    }
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

static void startDeadline(unsigned boundMs, int status) {
    if (boundMs == 0 || handlerState.armed != 0) {
        return;
    }
    handlerState.status = status & 0xFF; // what the parent sees of exit(status)
    handlerState.armed = 1;
    struct sigaction action = {};
    action.sa_handler = onDeadline;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, nullptr);
    // SDL's own threads block SIGALRM; this one must take it, whatever mask it inherited.
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    pthread_sigmask(SIG_UNBLOCK, &alarm, nullptr);
    itimerval timer = {};
    timer.it_value.tv_sec = static_cast<time_t>(boundMs / 1000);
    timer.it_value.tv_usec = static_cast<suseconds_t>(boundMs % 1000 * 1000);
    setitimer(ITIMER_REAL, &timer, nullptr);
}

// Registered with on_exit, which hands over the status given to exit(); the bound travels in
// the hook's pointer argument.
static void armOnExit(int status, void* bound) {
    startDeadline(static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(bound)), status);
}

ShutdownGuard::ShutdownGuard(unsigned boundMs_) : boundMs(boundMs_) {
    XSetIOErrorHandler(onLostDisplay);
    if (boundMs == 0) {
        return;
    }
    on_exit(armOnExit, reinterpret_cast<void*>(static_cast<std::uintptr_t>(boundMs)));
    handlerState.display = DisplayProbe::fromEnvironment();
    if (handlerState.display.count == 0 || !handlerState.display.answers(probeTimeoutMs)) {
        handlerState.display.count = 0; // no X server here: a crash is only a crash
        return;
    }
    std::snprintf(handlerState.lostDisplayLine, sizeof handlerState.lostDisplayLine,
                  "%s: lost the connection to the display %s\n", programName(),
                  std::getenv("DISPLAY"));
    struct sigaction action = {};
    action.sa_handler = onCrash;
    sigemptyset(&action.sa_mask);
    for (const int crash : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL, SIGPIPE}) {
        sigaction(crash, &action, nullptr);
    }
}

ShutdownGuard::~ShutdownGuard() {
    if (handlerState.armed != 0) {
        const itimerval stop = {};
        setitimer(ITIMER_REAL, &stop, nullptr);
        signal(SIGALRM, SIG_DFL);
        handlerState.armed = 0;
    }
}

void ShutdownGuard::arm(int status) const {
    startDeadline(boundMs, status);
}
