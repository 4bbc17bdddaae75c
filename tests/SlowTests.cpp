// The real program on the real clock: slow by nature (the show's own length), so it stays out
// of the sanitizer run.
#include <gtest/gtest.h>

#include <chrono>

#include "tests/TestSupport.h"

TEST(SlowShow, TheRealProgramPlaysToItsEndInAboutOneHundredAndOneSeconds) {
    const auto start = std::chrono::steady_clock::now();
    const ProgramResult result = runProgram("SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy");
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_GT(seconds, 101.0);
    EXPECT_LT(seconds, 106.0);
}
