// The real program on the real clock: slow by nature (the show's own length), so it stays out
// of the sanitizer run.
#include <gtest/gtest.h>

#include <chrono>

#include "tests/support/ProgramRun.h"

// Timed from the start of SDL's sound thread, which comes after the images are decoded and a
// moment before the show's clock starts: a start-up that takes seconds on a busy machine is no
// part of the show's length.
TEST(SlowShow, TheRealProgramPlaysToItsEndInAboutOneHundredAndOneSeconds) {
    ProgramRun run(DEMO_BINARY, {}, {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"});
    ASSERT_TRUE(run.startsThread("SDLAudio", std::chrono::seconds(30))) << run.err;
    const auto start = std::chrono::steady_clock::now();
    const int status = run.finish();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_GT(seconds, 101.0);
    EXPECT_LT(seconds, 106.0);
}
