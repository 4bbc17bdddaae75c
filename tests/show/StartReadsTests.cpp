// The real clock's reads on the main thread, counted: this program's SDL_GetTicks stands in
// for SDL's (the program's own calls bind to it) and advances 7 ms at every read the main
// thread makes, as a clock interposed with LD_PRELOAD may. On a driver that plays to no one
// (the tests' dummy, --mute), the show with music must read the clock exactly as without: the
// start ticks once, then once a frame, so its frames do not depend on whether music.wav is
// there.
#include <gtest/gtest.h>

#include <SDL.h>

#include <thread>
#include <vector>

#include "show/Demo.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WavBytes.h"

namespace {

std::thread::id mainThread;
Uint32 mainReads = 0; // the main thread's reads so far

} // namespace

// Every other thread gets the main thread's latest reading, without moving it.
extern "C" Uint32 SDL_GetTicks(void) {
    if (std::this_thread::get_id() != mainThread) {
        return 1000 + 7 * mainReads;
    }
    return 1000 + 7 * mainReads++;
}

namespace {

std::vector<Uint32> frameTimes(bool withMusic) {
    ScratchDir dir;
    if (withMusic) {
        writeFile(dir.path / "music.wav", wavbytes::wav(2, 16, 44100, 44100));
    }
    std::vector<Uint32> times;
    bool played = false;
    DemoOptions options;
    options.videoFlags = SDL_SWSURFACE;
    options.onFrame = [&](const FrameInfo& frame) {
        times.push_back(frame.time);
        played = frame.context->music.loaded;
        frame.context->running = frame.frame < 40;
    };
    mainThread = std::this_thread::get_id();
    EXPECT_EQ(runDemo(options), 0);
    EXPECT_EQ(played, withMusic);
    return times;
}

TEST(StartReads, TheClockIsReadAsWithoutMusicOnADeviceThatPlaysToNoOne) {
    const std::vector<Uint32> silent = frameTimes(false);
    const std::vector<Uint32> withMusic = frameTimes(true);
    ASSERT_EQ(silent.size(), 41u);
    EXPECT_EQ(withMusic, silent);
    // The start ticks are the read just before the first frame's.
    EXPECT_EQ(silent.front(), 7u);
}

} // namespace
