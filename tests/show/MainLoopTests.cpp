// The main loop: frame timing, start-up as the show wants it, and the ways a run ends.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_mixer.h>

#include <string>
#include <vector>

#include "base/DemoContext.h"
#include "show/Demo.h"
#include "show/SceneSequence.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WavBytes.h"

// Worked out by hand from the float 0.001f, which is 8589935 / 2^33 = 0.001 + 4.7e-11:
// - 16 ms: times 16, a power of two, is exact, and gives the float nearest 0.016.
// - 3 600 000 ms: the product 3600.000171 lies between the floats 3600 and 3600 + 2^-12
//   (0.000244), nearer the second. Worked in double precision it would be 3600 exactly.
// - 16 777 219 ms: above 2^24 the floats are 2 apart, so the milliseconds become 16 777 220
//   (a tie, to the even one); times 0.001f that is 16777.2207968, and the floats there are 2^-9
//   apart: 16777.220703125. Converting after the multiplication would give 16777.21875.
TEST(FrameTiming, ElapsedSecondsIsTheUnsignedDifferenceTimesAThousandthInSinglePrecision) {
    struct Case {
        Uint32 last, now;
        float expected;
    } cases[] = {
        {0, 0, 0.0f},                       // a frame in which the clock stood still
        {100, 116, 0.016f},                 // an ordinary frame
        {0xFFFFFFF0u, 0x00000010u, 0.032f}, // the tick counter wrapped in between: 32 ms
        {0, 3600000, 3600.000244140625f},   // an hour-long frame
        {0, 16777219, 16777.220703125f},    // the milliseconds round to a float first
    };
    for (const Case& c : cases) {
        EXPECT_EQ(elapsedSecondsBetween(c.last, c.now), c.expected) << c.last << " -> " << c.now;
    }
    // Single, not double precision: 1 ms is the float 0.001, not the double 0.001.
    EXPECT_EQ(elapsedSecondsBetween(0, 1), 0.001f);
    EXPECT_NE(static_cast<double>(elapsedSecondsBetween(0, 1)), 0.001);
}

TEST(MainLoop, StartsUpAsTheShowWants) {
    ScratchDir dir;
    writeFile(dir.path / "music.wav", wavbytes::wav(2, 16, 44100, 44100));
    bool checked = false;
    runScripted(
        {16}, 0,
        [&](const FrameInfo& frame) {
            if (frame.frame == 0) {
                SDL_Surface* screen = frame.context->screen;
                EXPECT_EQ(screen->w, 640);
                EXPECT_EQ(screen->h, 480);
                EXPECT_EQ(screen->format->BitsPerPixel, 24);
                char* title = nullptr;
                SDL_WM_GetCaption(&title, nullptr);
                EXPECT_STREQ(title, "Demo time! :3");
                EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
                int rate = 0;
                Uint16 format = 0;
                int channels = 0;
                EXPECT_EQ(Mix_QuerySpec(&rate, &format, &channels), 1);
                EXPECT_EQ(rate, 44100);
                EXPECT_EQ(format, AUDIO_S16LSB);
                EXPECT_EQ(channels, 2);
                EXPECT_TRUE(frame.context->music.loaded);
                EXPECT_EQ(Mix_PlayingMusic(), 1);
                // Seeded after everything else was built: the first frame's four sparks are
                // the first four numbers of the seed's sequence.
                const int next = std::rand();
                std::srand(showSeed);
                for (int i = 0; i < 4; ++i) {
                    std::rand();
                }
                EXPECT_EQ(next, std::rand());
                checked = true;
                frame.context->running = false;
            }
        },
        true);
    EXPECT_TRUE(checked);
}

TEST(MainLoop, RunsSilentWithoutMusic) {
    ScratchDir dir;
    bool silent = false;
    const ObservedRun run = runScripted({16}, 0, [&](const FrameInfo& frame) {
        silent = !frame.context->music.loaded && Mix_PlayingMusic() == 0;
        frame.context->running = frame.frame < 10;
    });
    EXPECT_TRUE(silent);
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.frames.size(), 11u);
}

TEST(MainLoop, EscapeOrQuitEndsTheRunAfterTheFrameThatPollsIt) {
    for (Uint8 type : {Uint8(SDL_KEYDOWN), Uint8(SDL_QUIT)}) {
        const ObservedRun run = runScripted({16}, 0, [type](const FrameInfo& frame) {
            if (frame.frame == 20) {
                SDL_Event event{};
                event.type = type;
                event.key.keysym.sym = SDLK_ESCAPE;
                SDL_PushEvent(&event); // polled at the top of the next frame
            }
        });
        EXPECT_EQ(run.result, 0);
        // Frame 21 polls the event and is still drawn in full; no frame follows it.
        ASSERT_EQ(run.frames.size(), 22u) << int(type);
        EXPECT_EQ(run.frames.back().frame, 21u);
    }
}

TEST(MainLoop, FrameTimesComeFromTheOneClockAcrossAWrap) {
    // Start just before the 32-bit counter wraps; include frames in which no time passes.
    const ObservedRun run =
        runScripted({0, 0, 16, 0, 17, 1000}, 0xFFFFFFFFu - 20,
                    [](const FrameInfo& frame) { frame.context->running = frame.frame < 5; });
    // The first reading is the start ticks, so the first frame reads 0 ms after it.
    const std::vector<float> expected = {0.0f, 0.0f, 0.016f, 0.0f, 0.017f, 1.0f};
    ASSERT_EQ(run.elapsed.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(run.elapsed[i], expected[i]) << "frame " << i;
    }
}
