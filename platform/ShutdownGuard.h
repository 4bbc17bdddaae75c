// A program that never waits for ever, at its start or at its end. One timer (SIGALRM) serves
// both:
// - Start-up: each step that may wait on the system (starting SDL, setting the video mode,
//   opening the sound device: a display or a sound server that stopped answering) runs between
//   beginStep and endStep, and if it has not returned within `stepBoundMs` the process ends
//   with the step's line on standard error and its status. Until started(), SIGINT and SIGTERM
//   end the process with status 0 within a tick of the timer (0.1 s): nothing is shown yet, and
//   SDL's own handlers only queue a quit event that nobody polls before the first frame.
// - Shut-down: SDL's drivers can hang while they shut down (a sound server that stopped
//   answering, an X display that has gone away), so once the last frame is drawn, or exit() is
//   called, the timer ends the process within `boundMs` with the exit status it was leaving with.
// A lost X display ends the process at once: status 1, one line on standard error, and no
// SDL_Quit, which would only talk to the dead connection.
// On Windows a watchdog thread takes the timer's place and the program's exit() calls arm it
// (ShutdownGuardWindows.cpp); the other promises stand, bar the signals and the X display,
// which Windows does not have.
// Only the program's own run has bounds; with 0 (the tests' runs inside a longer-lived
// process) the guard installs no signal handlers, no exit hook and no start-up steps.
#pragma once

struct ShutdownGuard {
    unsigned boundMs;     // longest wait in ms from arming to the end of the process; 0: never arms
    unsigned stepBoundMs; // longest wait in ms for one start-up step; 0: start-up is not guarded

    // Takes over Xlib's handler for a broken connection and, with a bound, arms itself on every
    // exit() and treats a crash after the X server has gone as a lost display. With a step
    // bound, start-up begins: SIGINT and SIGTERM are held back in this thread (and so in every
    // thread started from it before started()) and the timer ticks. Create it after
    // atexit(SDL_Quit) and before SDL_Init: exit handlers run last-registered first, so an exit()
    // then arms the timer before SDL starts to shut down; and SDL puts its own handlers for
    // SIGINT and SIGTERM in place only where none is set, which is still so.
    explicit ShutdownGuard(unsigned boundMs_, unsigned stepBoundMs_ = 0);
    ~ShutdownGuard(); // the shut-down has finished: the timer stops
    ShutdownGuard(const ShutdownGuard&) = delete;
    ShutdownGuard& operator=(const ShutdownGuard&) = delete;

    // A start-up step begins: if endStep does not follow within stepBoundMs, the process ends
    // with `status` (as exit() takes it) after "PROGRAM: `line`" on standard error. `line` is
    // copied (up to 400 characters); it should name the step and what to try.
    void beginStep(const char* line, int status) const;
    void endStep() const;
    // Start-up is over: the ticks stop, and SIGINT and SIGTERM go to SDL's handlers again, which
    // turn them into a quit request for the frame loop (one that came during start-up too).
    void started() const;

    // From now on the process ends within boundMs; with `status` (as exit() takes it) if the
    // shut-down is still waiting then. A second arm keeps the first deadline and status. A
    // start-up step still running no longer counts.
    void arm(int status) const;

    // The viewer has asked to end: with a bound, the process ends now with `status` (as exit()
    // takes it), standard output and error flushed first under the bound, without SDL's
    // shut-down. SDL 2 closes the sound device only after sleeping two buffer lengths (742 ms),
    // while the sound server plays out what it still holds; when the process ends,
    // the X server or compositor drops the window and the sound server the stream, with what
    // it has queued, at once. Without a bound (a run inside a longer-lived process) it returns.
    void leaveNow(int status) const;
};

// The program's bound on shut-down (the end of the show; Escape and a quit request do not wait
// for SDL: leaveNow). A normal shut-down takes about 1.1 s, nearly all of it
// SDL2's audio thread: it finishes its current 16384-sample buffer (up to 371 ms at 44 100 Hz),
// then sleeps two buffer lengths more (742 ms) before the device closes, whatever the driver.
constexpr unsigned programShutdownBoundMs = 2000;

// The program's bound on each start-up step. Working systems take at most a few hundred ms for
// the slowest step (docs/hardening.md has the times measured), so 5 s leaves a slow machine a
// wide margin and is still short enough for a viewer to wait.
constexpr unsigned programStartStepBoundMs = 5000;
