// How the frame loop keeps step with the display: which pacing a video driver gets, the
// clock's cadence, and which flips are skipped (a hidden window, a flip the display held).
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>

#include "show/FramePacer.h"

namespace {

using Clock = FramePacer::Clock;
using std::chrono::microseconds;
using std::chrono::milliseconds;

// A point on the clock, `us` microseconds after an arbitrary start well after the epoch.
Clock::time_point at(long long us) {
    return Clock::time_point(std::chrono::hours(1)) + microseconds(us);
}

constexpr unsigned shown = SDL_APPACTIVE | SDL_APPINPUTFOCUS | SDL_APPMOUSEFOCUS;
constexpr unsigned shownUnfocused = SDL_APPACTIVE;
constexpr unsigned minimized = 0;

} // namespace

TEST(FramePacer, EachDriverGetsItsPacingAndNoWaitAsksForNone) {
    struct Case {
        const char* driver;
        bool wait;
        bool waylandSession;
        FramePacing pacing;
    } cases[] = {
        {"x11", true, false, FramePacing::driver},
        {"x11", true, true, FramePacing::clock}, // XWayland
        {"wayland", true, true, FramePacing::clock},
        {"windows", true, false, FramePacing::driver},
        {"dummy", true, false, FramePacing::none},
        {"offscreen", true, true, FramePacing::none},
        {"x11", false, false, FramePacing::none},
        {"wayland", false, true, FramePacing::none},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(framePacingFor(c.driver, c.wait, c.waylandSession), c.pacing)
            << c.driver << " " << c.wait << " " << c.waylandSession;
    }
}

// Frames ending at these times (µs) wait until these: one refresh (16 667 µs) after the last
// tick. A frame a little late gets a tick already past (it goes at once) and the cadence
// holds; one more than a refresh late starts it again from itself.
TEST(FramePacer, TheClockKeepsOneRefreshBetweenFramesAndRestartsWhenFarBehind) {
    struct Step {
        long long now, waitsUntil;
    } steps[] = {
        {0, 0},           // the first frame goes at once
        {5000, 16667},    // drawn in 5 ms: waits for the next refresh
        {21000, 33334},   // and so on
        {57000, 50001},   // 7 ms late: at once, and the next tick stays 66 668
        {70000, 66668},   // 3.3 ms late: at once
        {80000, 83335},   // early again: back in step
        {150000, 150000}, // 50 ms late, more than a refresh: the cadence starts here
        {151000, 166667},
    };
    FramePacer pacer;
    pacer.pacing = FramePacing::clock;
    for (const Step& s : steps) {
        const Clock::time_point until = pacer.frameDone(at(s.now), true, shown, {}, {});
        EXPECT_EQ(std::chrono::duration_cast<microseconds>(until - at(0)).count(), s.waitsUntil)
            << "frame ending at " << s.now << " us";
    }
}

TEST(FramePacer, AHiddenWindowSkipsItsFlipsAndWaitsOnTheClock) {
    for (const FramePacing pacing : {FramePacing::driver, FramePacing::clock}) {
        FramePacer pacer;
        pacer.pacing = pacing;
        EXPECT_TRUE(pacer.flipsNow(at(0), shown));
        EXPECT_TRUE(pacer.flipsNow(at(0), shownUnfocused));
        EXPECT_FALSE(pacer.flipsNow(at(0), minimized));
        EXPECT_EQ(pacer.frameDone(at(0), false, minimized, {}, {}), at(0));
        EXPECT_EQ(pacer.frameDone(at(1000), false, minimized, {}, {}), at(16667));
    }
    // Free-running, every frame flips and nothing waits: the loop as it always was.
    FramePacer free;
    EXPECT_TRUE(free.flipsNow(at(0), minimized));
    EXPECT_EQ(free.frameDone(at(1000), true, minimized, {}, {}), at(1000));
}

// A flip that took long while the process idled was held by the display: the next flips are
// skipped, the frames paced on the clock, until the window's state changes or a second has
// passed. A flip that took long because scaling the picture kept the process busy is no hold.
TEST(FramePacer, AFlipTheDisplayHeldIsNotWaitedForAgainForASecond) {
    struct Case {
        const char* what;
        milliseconds took, busy;
        bool held;
    } cases[] = {
        {"an ordinary flip", milliseconds(16), milliseconds(5), false},
        {"held idle for 1 s", milliseconds(1000), milliseconds(3), true},
        {"held idle just over the bound", milliseconds(51), milliseconds(20), true},
        {"slow but busy (a large screen on two cores)", milliseconds(80), milliseconds(60), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FramePacer pacer;
        pacer.pacing = FramePacing::driver;
        const Clock::time_point end = at(0) + c.took;
        EXPECT_EQ(pacer.frameDone(end, true, shown, c.took, c.busy), end); // SDL has waited
        EXPECT_EQ(pacer.flipsNow(end + milliseconds(10), shown), !c.held);
        EXPECT_EQ(pacer.flipsNow(end + milliseconds(999), shown), !c.held);
        EXPECT_TRUE(pacer.flipsNow(end + milliseconds(1000), shown)) << "tries again";
        EXPECT_TRUE(pacer.flipsNow(end + milliseconds(10), shownUnfocused))
            << "a change of the window's state tries again";
        if (c.held) {
            EXPECT_EQ(pacer.frameDone(end + milliseconds(1), false, shown, {}, {}),
                      end + milliseconds(1));
            EXPECT_EQ(pacer.frameDone(end + milliseconds(2), false, shown, {}, {}),
                      end + milliseconds(1) + FramePacer::refresh);
        }
    }
}
