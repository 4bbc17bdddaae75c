// The whole show through the real main loop on a scripted clock: the scene sequence, its
// timing, and how it ends.
#include <gtest/gtest.h>

#include "core/SceneSequence.h"
#include "tests/TestSupport.h"

namespace {

constexpr float durations[6] = {3.6f, 18.0f, 4.0f, 20.4f, 25.0f, 30.0f};

// How many scene objects exist right now.
int liveScenes(const SceneSequence& s) {
    return (s.burst != nullptr) + (s.credits != nullptr) + (s.dissolve != nullptr) +
           (s.circles != nullptr) + (s.starfield != nullptr) + (s.landscape != nullptr);
}

// Checks a finished run against the scene table: each scene counts its duration down by the
// frames' elapsed seconds in single precision and hands over in the frame in which it reaches
// <= 0; the next scene's first update is in the following frame; one frame of state 6 ends
// the run. `maxStep` is the longest frame of the clock script, in seconds.
void expectTheWholeShow(const ObservedRun& run, float maxStep) {
    ASSERT_EQ(run.result, 0);
    ASSERT_FALSE(run.frames.empty());
    unsigned state = 0;
    float remaining = durations[0];
    std::size_t handovers = 0;
    for (std::size_t i = 0; i < run.frames.size(); ++i) {
        const FrameInfo& frame = run.frames[i];
        if (state < 6) {
            remaining = remaining - run.elapsed[i];
            const bool finishes = remaining <= 0.0f;
            if (finishes) {
                ++state;
                ++handovers;
                if (state < 6) {
                    remaining = durations[state];
                }
            }
            ASSERT_EQ(frame.sequenceState, state) << "frame " << i;
        } else {
            // The end step: this is the last frame.
            EXPECT_EQ(frame.sequenceState, 6u);
            EXPECT_EQ(i, run.frames.size() - 1) << "the run goes on after the end step";
        }
    }
    EXPECT_EQ(handovers, 6u);
    EXPECT_EQ(run.frames.back().sequenceState, 6u);
    // 101 s, plus at most one overshooting frame per scene, plus the end frame.
    const double seconds = run.frames.back().time / 1000.0;
    EXPECT_GE(seconds, 101.0 - 0.01);
    EXPECT_LE(seconds, 101.0 + 7 * maxStep + 0.01);
}

} // namespace

TEST(Show, RunsToItsEndOnSixteenMillisecondFrames) {
    ScratchDir silent;
    int maxLive = 0;
    int minLive = 1;
    ObservedRun run = runScripted({16}, 1234, [&](const FrameInfo& frame) {
        const int live = liveScenes(*frame.scenes);
        maxLive = std::max(maxLive, live);
        if (frame.sequenceState < 6) {
            minLive = std::min(minLive, live);
        } else {
            EXPECT_EQ(live, 0) << "the landscape is deleted like the scenes before it";
        }
    });
    expectTheWholeShow(run, 0.016f);
    EXPECT_EQ(maxLive, 1);
    EXPECT_EQ(minLive, 1);
}

TEST(Show, RunsToItsEndOnAnIrregularClock) {
    ScratchDir silent;
    // Zero-length frames, odd lengths and a two-second stall, repeating.
    std::vector<Uint32> steps;
    for (int round = 0; round < 400; ++round) {
        for (Uint32 ms : {0u, 0u, 7u, 33u, 16u, 0u, 1u, 51u, 16u, 17u}) {
            steps.push_back(ms);
        }
        if (round % 40 == 20) {
            steps.push_back(2000);
        }
    }
    steps.push_back(16);                                     // then steady frames to the end
    const ObservedRun run = runScripted(steps, 0xFFFFF000u); // the tick counter wraps early on
    expectTheWholeShow(run, 2.0f);
}

TEST(Show, EscapeInAFrameThatEndsASceneStillBuildsTheNextOne) {
    ScratchDir silent;
    // Find the frame in which the burst finishes, then press Escape so that it is polled in
    // exactly that frame.
    std::size_t handover = 0;
    runScripted({16}, 0, [&](const FrameInfo& frame) {
        if (frame.sequenceState == 1) {
            handover = frame.frame;
            frame.context->running = false;
        }
    });
    ASSERT_GT(handover, 0u);
    const ObservedRun run = runScripted({16}, 0, [&](const FrameInfo& frame) {
        if (frame.frame + 1 == handover) {
            SDL_Event escape{};
            escape.type = SDL_KEYDOWN;
            escape.key.keysym.sym = SDLK_ESCAPE;
            SDL_PushEvent(&escape);
        }
        if (frame.frame == handover) {
            EXPECT_NE(frame.scenes->credits, nullptr);
            EXPECT_EQ(frame.scenes->burst, nullptr);
        }
    });
    EXPECT_EQ(run.result, 0);
    ASSERT_EQ(run.frames.size(), handover + 1);
    EXPECT_EQ(run.frames.back().sequenceState, 1u);
}
