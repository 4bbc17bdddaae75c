/*
 * Decides for each frame whether to flip and until when to wait afterwards. flipsNow only reads
 * the state that frameDone leaves behind, so a frame asks first and reports once its flip is done
 * or skipped. Clock pacing and skipped flips both take their wait from nextRefresh.
 */
#include "show/FramePacer.h"

#include <SDL.h>

FramePacing framePacingFor(const std::string& videoDriver, bool waitForRefresh,
                           bool waylandSession) {
    if (!waitForRefresh || videoDriver == "dummy" || videoDriver == "offscreen") {
        return FramePacing::none;
    }
    if (videoDriver == "wayland" || (videoDriver == "x11" && waylandSession)) {
        return FramePacing::clock;
    }
    return FramePacing::driver;
}

bool FramePacer::flipsNow(Clock::time_point now, unsigned appState) const {
    if (pacing == FramePacing::none) {
        return true;
    }
    if ((appState & SDL_APPACTIVE) == 0) {
        return false;
    }
    return !(pacing == FramePacing::driver && now < skipUntil && appState == heldAppState);
}

FramePacer::Clock::time_point FramePacer::frameDone(Clock::time_point now, bool flipped,
                                                    unsigned appState, Clock::duration flipTook,
                                                    Clock::duration busyDuringFlip) {
    switch (pacing) {
    case FramePacing::none:
        return now;
    case FramePacing::clock:
        return nextRefresh(now);
    case FramePacing::driver:
        break;
    }
    if (!flipped) {
        return nextRefresh(now);
    }
    // A 60 ms flip with 20 ms of CPU time counts as held (40 < 60); with 30 ms it does not.
    if (flipTook > heldFlip && busyDuringFlip * 2 < flipTook) {
        skipUntil = now + retryAfter;
        heldAppState = appState;
    } else {
        skipUntil = {};
    }
    nextTick = {}; // SDL has paced this frame; a later skip starts the clock's cadence afresh
    return now;
}

FramePacer::Clock::time_point FramePacer::nextRefresh(Clock::time_point now) {
    // With nextTick at 100 ms, a frame done at 110 gets 100 back and does not wait, keeping the
    // cadence; one done at 117 restarts it.
    if (nextTick == Clock::time_point{} || now - nextTick > refresh) {
        nextTick = now + refresh;
        return now;
    }
    const Clock::time_point wait = nextTick;
    nextTick += refresh;
    return wait;
}
