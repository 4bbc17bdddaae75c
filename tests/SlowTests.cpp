// The real program on the real clock: slow by nature (the show's own length), so it stays out
// of the sanitizer run.
#include <gtest/gtest.h>

#include <chrono>

#include "tests/ProgramRun.h"

TEST(SlowShow, TheRealProgramPlaysToItsEndInAboutOneHundredAndOneSeconds) {
    const auto start = std::chrono::steady_clock::now();
    ProgramRun run(DEMO_BINARY, {}, {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"});
    const int status = run.finish();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_GT(seconds, 101.0);
    EXPECT_LT(seconds, 106.0);
}
