#include "platform/ShutdownGuard.h"

#include <X11/Xlib.h>
#include <signal.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "base/ProgramName.h"
#include "platform/DisplayProbe.h"

// What the signal handlers need, process-wide because a handler takes no argument.
static struct {
    volatile sig_atomic_t armed;      // 1 while the shut-down deadline runs
    volatile sig_atomic_t status;     // the exit status to leave with when it passes, 0..255
    volatile sig_atomic_t startingUp; // 1 from the guard's start-up until started()
    volatile sig_atomic_t inStep;     // 1 between beginStep and endStep
    volatile sig_atomic_t stepStatus; // the exit status when the step's bound passes, 0..255
    std::int64_t stepDeadlineMs;      // CLOCK_MONOTONIC ms; written before inStep is set
    char stepLine[480];               // "PROGRAM: line\n"
    DisplayProbe display;             // the X server that answered at start-up; count 0: none
    char lostDisplayLine[192];        // the line for a crash once that server is gone
    std::atomic<int> lostDisplayReported; // 1 once a thread has taken the lost display's line
} handlerState;
static_assert(std::atomic<int>::is_always_lock_free); // so safe in a signal handler

// How often the timer ticks during start-up: the longest a SIGINT or SIGTERM waits.
constexpr unsigned startTickMs = 100;

// How long a crashed program waits for the X server to answer before it calls it gone.
constexpr int probeTimeoutMs = 500;

static void writeError(const char* text) {
    // write(2), not stdio: safe in a signal handler, and it never waits for a lock.
    const ssize_t ignored = write(STDERR_FILENO, text, std::strlen(text));
    (void)ignored;
}

static std::int64_t monotonicMs() {
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now); // safe in a signal handler
    return std::int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

// The one SIGALRM handler. After arm(): the shut-down's deadline has passed. During start-up,
// at every tick: a SIGINT or SIGTERM held back ends the process as a quit request would, and a
// step past its bound ends it with its own line and status.
static void onAlarm(int) {
    if (handlerState.armed != 0) {
        writeError(programName());
        writeError(": SDL did not shut down in time; leaving without it\n");
        _exit(handlerState.status);
    }
    if (handlerState.startingUp == 0) {
        return;
    }
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    if (sigismember(&pending, SIGINT) == 1 || sigismember(&pending, SIGTERM) == 1) {
        _exit(0);
    }
    if (handlerState.inStep != 0 && monotonicMs() >= handlerState.stepDeadlineMs) {
        writeError(handlerState.stepLine);
        _exit(handlerState.stepStatus);
    }
}

// The timer: SIGALRM after `ms`, then every `repeatMs` (0: once); both 0 stop it.
static void setTimer(unsigned ms, unsigned repeatMs) {
    itimerval timer = {};
    timer.it_value.tv_sec = static_cast<time_t>(ms / 1000);
    timer.it_value.tv_usec = static_cast<suseconds_t>(ms % 1000 * 1000);
    timer.it_interval.tv_sec = static_cast<time_t>(repeatMs / 1000);
    timer.it_interval.tv_usec = static_cast<suseconds_t>(repeatMs % 1000 * 1000);
    setitimer(ITIMER_REAL, &timer, nullptr);
}

// The handler in place, and taken by this thread. SDL's own threads block SIGALRM; this one
// must take it, whatever mask it inherited. SA_RESTART: a tick during start-up returns to the
// step it interrupted, and most calls of the libraries below go on as if nothing happened.
static void takeAlarms() {
    struct sigaction action = {};
    action.sa_handler = onAlarm;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, nullptr);
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    pthread_sigmask(SIG_UNBLOCK, &alarm, nullptr);
}

static sigset_t quitSignals() {
    sigset_t quit;
    sigemptyset(&quit);
    sigaddset(&quit, SIGINT);
    sigaddset(&quit, SIGTERM);
    return quit;
}

// Several threads can find a dead display connection at once (a crash in one, Xlib's
// broken-connection path or a SIGPIPE in another), and each would write the line: the first
// one writes it and ends the process, the rest wait for that.
[[noreturn]] static void leaveWithLostDisplay(const char* line) {
    if (handlerState.lostDisplayReported.exchange(1) != 0) {
        for (;;) {
            pause(); // the reporting thread's _exit ends this one too
        }
    }
    writeError(line);
    _exit(1);
}

// Xlib calls this when the connection to the X server breaks, in whichever thread made the
// request. Its own handler calls exit(1), whose SDL_Quit then spins on the dead connection or
// aborts. Nothing can be shown any more; the system releases the rest.
static int onLostDisplay(Display* display) {
    char line[256];
    std::snprintf(line, sizeof line, "%s: lost the connection to the display %s\n", programName(),
                  DisplayString(display));
    leaveWithLostDisplay(line);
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
        leaveWithLostDisplay(handlerState.lostDisplayLine);
    }
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

static void startDeadline(unsigned boundMs, int status) {
    if (boundMs == 0 || handlerState.armed != 0) {
        return;
    }
    handlerState.status = status & 0xFF; // what the parent sees of exit(status)
    handlerState.armed = 1;              // from here on a start-up step no longer counts
    takeAlarms();
    setTimer(boundMs, 0);
}

// Registered with on_exit, which hands over the status given to exit(); the bound travels in
// the hook's pointer argument.
static void armOnExit(int status, void* bound) {
    startDeadline(static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(bound)), status);
}

// With an X server answering now, a crash once it no longer answers is a lost display.
static void watchForLostDisplay() {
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

ShutdownGuard::ShutdownGuard(unsigned boundMs_, unsigned stepBoundMs_)
    : boundMs(boundMs_), stepBoundMs(stepBoundMs_) {
    XSetIOErrorHandler(onLostDisplay);
    if (boundMs > 0) {
        on_exit(armOnExit, reinterpret_cast<void*>(static_cast<std::uintptr_t>(boundMs)));
        watchForLostDisplay(); // before the ticks, which would cut its waits short
    }
    if (stepBoundMs > 0) {
        const sigset_t quit = quitSignals();
        pthread_sigmask(SIG_BLOCK, &quit, nullptr);
        handlerState.startingUp = 1;
        takeAlarms();
        setTimer(startTickMs, startTickMs);
    }
}

ShutdownGuard::~ShutdownGuard() {
    if (handlerState.startingUp != 0) {
        started();
    }
    if (handlerState.armed != 0) {
        setTimer(0, 0);
        signal(SIGALRM, SIG_DFL);
        handlerState.armed = 0;
    }
}

void ShutdownGuard::beginStep(const char* line, int status) const {
    if (stepBoundMs == 0 || handlerState.startingUp == 0) {
        return;
    }
    handlerState.inStep = 0; // the handler reads nothing below while it is being written
    std::snprintf(handlerState.stepLine, sizeof handlerState.stepLine, "%s: %s\n", programName(),
                  line);
    handlerState.stepStatus = status & 0xFF;
    handlerState.stepDeadlineMs = monotonicMs() + stepBoundMs;
    handlerState.inStep = 1;
}

void ShutdownGuard::endStep() const {
    handlerState.inStep = 0;
}

void ShutdownGuard::started() const {
    if (handlerState.startingUp == 0) {
        return;
    }
    handlerState.inStep = 0;
    handlerState.startingUp = 0;
    if (handlerState.armed == 0) {
        setTimer(0, 0); // the handler stays: a tick already sent finds nothing to do
    }
    // A signal held back since a tick looked is taken by SDL's handler now: a quit request.
    const sigset_t quit = quitSignals();
    pthread_sigmask(SIG_UNBLOCK, &quit, nullptr);
}

void ShutdownGuard::arm(int status) const {
    startDeadline(boundMs, status);
}

void ShutdownGuard::leaveNow(int status) const {
    if (boundMs == 0) {
        return;
    }
    arm(status); // a flush into a pipe nobody reads would wait for ever
    // These two only: a thread of SDL's may hold another stream's lock for ever (the disk
    // audio driver's file, in a write to a pipe nobody reads).
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(status & 0xFF);
}
