// Inputs the music fuzzer (tests/fuzz/) found harmful, kept in tests/fuzz/regressions/ and
// replayed through the real start-up: each one is refused with one warning, the mixer never
// sees it, and the show runs on in silence.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/WavCheck.h"
#include "tests/support/TestSupport.h"

TEST(FuzzRegressions, EachFoundInputIsRefusedWithOneWarning) {
    std::vector<fs::path> inputs;
    for (const auto& entry :
         fs::directory_iterator(fs::path(DEMO_SOURCE_DIR) / "tests/fuzz/regressions")) {
        inputs.push_back(entry.path());
    }
    ASSERT_FALSE(inputs.empty());
    for (const fs::path& input : inputs) {
        const std::string what = input.filename().string();
        ScratchDir dir;
        fs::copy_file(input, "music.wav");
        const WavCheck check = checkWavFile("music.wav");
        EXPECT_TRUE(check.readable) << what;
        EXPECT_NE(check.problem, nullptr) << what;

        bool loaded = true;
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        const ObservedRun run = runScripted({16}, 0, [&](const FrameInfo& frame) {
            loaded = loaded && frame.context->music.loaded;
            if (frame.frame == 5) {
                frame.context->running = false;
            }
        });
        const std::string out = ::testing::internal::GetCapturedStdout();
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(run.result, 0) << what;
        EXPECT_EQ(run.frames.size(), 6u) << what;
        EXPECT_FALSE(loaded) << what;
        EXPECT_EQ(out, "") << what;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << what << ": " << err;
        EXPECT_EQ(err.rfind("demo: music.wav not played: ", 0), 0u) << what << ": " << err;
    }
}
