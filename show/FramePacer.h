// How the frame loop keeps step with the display. The loop itself never sleeps: each frame
// ends with its flip, and the flip is what waits for the display's next refresh. Where SDL's
// own wait would hold the flip for long (a hidden window), the pacer takes that wait over on
// the clock, so that no frame ends more than one refresh and a bit late and the loop, its
// events and the sound clock keep running.
#pragma once

#include <chrono>
#include <string>

enum class FramePacing {
    none,   // every flip goes at once: --no-vsync, and drivers with nothing to show on
    driver, // SDL's flip waits for the refresh (sdl12-compat's SDL12COMPAT_SYNC_TO_VBLANK)
    clock,  // the flip goes at once, then the frame waits for the next refresh on the clock
};

// The pacing for a run on `videoDriver` (SDL_VideoDriverName: "x11", "wayland", "dummy"...),
// with `waitForRefresh` asked for, in a Wayland session (WAYLAND_DISPLAY set) or not.
// - The dummy and off-screen drivers show nothing and nothing paces them: none.
// - Wayland: clock. SDL 2's Wayland flip waits for the compositor's frame callback, and gives
//   up only after ten refreshes (166 ms at 60 Hz) where none comes, as for a window on another
//   workspace; its first flip, made while the video mode is set, came back only after the
//   5-second start-up bound under sway 1.7. The compositor never tears, so a flip that goes
//   at once and a frame that waits on the clock show the same.
// - X11 in a Wayland session (XWayland): clock as well. The compositor shows the window, and
//   XWayland holds a GPU client's swap for up to a second where it gets no frame callback.
// - Anything else (X11 on an X server): driver.
FramePacing framePacingFor(const std::string& videoDriver, bool waitForRefresh,
                           bool waylandSession);

struct FramePacer {
    using Clock = std::chrono::steady_clock;

    // One refresh: 1/60 s. SDL 1.2 tells no refresh rate, and 60 Hz is what the desktops the
    // show runs on report (Xvfb, headless sway) and what SDL assumes where it knows none.
    static constexpr Clock::duration refresh = std::chrono::microseconds(16667);
    // A flip that took longer than this without keeping the process busy for half of it was
    // held by the display, not slowed by the work of scaling the picture.
    static constexpr Clock::duration heldFlip = std::chrono::milliseconds(50);
    // After a held flip, flips are skipped (the frame waits on the clock instead) until the
    // window's state changes or this long has passed; then one flip tries again.
    static constexpr Clock::duration retryAfter = std::chrono::seconds(1);

    FramePacing pacing = FramePacing::none;
    Clock::time_point nextTick{};  // the clock's next refresh; the epoch before the first
    Clock::time_point skipUntil{}; // after a held flip: no flip before this
    unsigned heldAppState = 0;     // SDL_GetAppState() at the held flip

    // Whether this frame flips. `appState` is SDL_GetAppState(): a window that is not
    // SDL_APPACTIVE (minimized, or unmapped as on another workspace of most X desktops) shows
    // nothing, and its flips are where X servers hold a swap (up to a second, on a fake
    // refresh). Never skipped without pacing: --no-vsync is the free-running loop as it was.
    bool flipsNow(Clock::time_point now, unsigned appState) const;

    // After the frame's flip, or its skip: the time the frame is to wait for (`now` or
    // earlier: not at all). `flipTook` and `busyDuringFlip` are the flip's wall-clock time and
    // the process's CPU time in it, all threads; both zero for a skipped flip.
    Clock::time_point frameDone(Clock::time_point now, bool flipped, unsigned appState,
                                Clock::duration flipTook, Clock::duration busyDuringFlip);

    // How far ahead of the clock a paced frame draws the show, in ms (0 unpaced). The frame
    // that first shows a change (a cut) is the one after the frame whose reading reached it,
    // as the scenes draw before they move; paced, that is one refresh later, and the reading
    // itself fell anywhere in the refresh before: on average a refresh and a half, 25 ms, that
    // the free-running loop (a few ms a frame) never had. Measured in a window under Xvfb
    // through PulseAudio (docs/sync.md): without the lead the sound came 14-46 ms before the
    // picture at the cuts, with it from 16 ms before to 6 ms after; free-running 2-20 ms
    // before.
    unsigned clockLeadMs() const { return pacing == FramePacing::none ? 0u : 25u; }

    // The next refresh on the clock after `now`, advancing nextTick: one refresh after the
    // last, so that the frames keep a steady cadence; a frame that fell more than a refresh
    // behind starts the cadence again from `now` rather than hurrying to catch up.
    Clock::time_point nextRefresh(Clock::time_point now);
};
