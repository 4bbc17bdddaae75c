// A way out of the program that never waits for ever. SDL's drivers can hang while they shut
// down (a sound server that stopped answering, an X display that has gone away), so once the
// last frame is drawn, or exit() is called, a timer ends the process within `boundMs` with the
// exit status it was leaving with. A lost X display ends the process at once: status 1, one
// line on standard error, and no SDL_Quit, which would only talk to the dead connection.
// Only the program's own run has a bound; with 0 (the tests' runs inside a longer-lived
// process) the guard installs no signal handlers and no exit hook.
#pragma once

struct ShutdownGuard {
    unsigned boundMs; // longest wait in ms from arming to the end of the process; 0: never arms

    // Takes over Xlib's handler for a broken connection and, with a bound, arms itself on every
    // exit() and treats a crash after the X server has gone as a lost display. Create it after
    // atexit(SDL_Quit): exit handlers run last-registered first, so an exit() then arms the
    // timer before SDL starts to shut down.
    explicit ShutdownGuard(unsigned boundMs_);
    ~ShutdownGuard(); // the shut-down has finished: the timer stops
    ShutdownGuard(const ShutdownGuard&) = delete;
    ShutdownGuard& operator=(const ShutdownGuard&) = delete;

    // From now on the process ends within boundMs; with `status` (as exit() takes it) if the
    // shut-down is still waiting then. A second arm keeps the first deadline and status.
    void arm(int status) const;
};

// The program's bound. A normal shut-down takes about 1.1 s, nearly all of it SDL2's audio
// thread: it finishes its current 16384-sample buffer (up to 371 ms at 44 100 Hz), then sleeps
// two buffer lengths more (742 ms) before the device closes, whatever the driver.
constexpr unsigned programShutdownBoundMs = 2000;
