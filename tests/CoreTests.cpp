// The demo core: frame timing, input, image decoding, start-up and the exits of the program.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_mixer.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/DemoContext.h"
#include "base/EmbeddedImages.h"
#include "show/Demo.h"
#include "show/SceneSequence.h"
#include "tests/ProgramRun.h"
#include "tests/TestSupport.h"
#include "tests/WavBytes.h"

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

using ContextTest = HeadlessTest;

TEST_F(ContextTest, StartsRunningWithAClearedEventAndTheThreeTexts) {
    EXPECT_TRUE(context->running);
    EXPECT_EQ(context->event.type, 0);
    EXPECT_EQ(context->elapsedSeconds, 0.0f);
    EXPECT_EQ(context->width, 640);
    EXPECT_EQ(context->height, 480);
    EXPECT_EQ(context->scrollTexts[0].size(), 59u);
    EXPECT_EQ(context->scrollTexts[1].size(), 111u);
    EXPECT_EQ(context->scrollTexts[2].size(), 192u);
    EXPECT_NE(context->scrollTexts[1].find("ZOO1    CODE"), std::string::npos);
    // The cleared event never ends a run, however often it is looked at again.
    for (int i = 0; i < 3; ++i) {
        context->pollEvent();
        EXPECT_TRUE(context->running);
    }
}

TEST_F(ContextTest, OnlyEscapePressedOrAQuitRequestEndsTheRun) {
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    SDL_Event button{};
    button.type = SDL_MOUSEBUTTONDOWN;
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    struct Case {
        const char* what;
        SDL_Event event;
        bool keepsRunning;
    } cases[] = {
        {"space pressed", key(SDL_KEYDOWN, SDLK_SPACE), true},
        {"q pressed", key(SDL_KEYDOWN, SDLK_q), true},
        {"Escape released", key(SDL_KEYUP, SDLK_ESCAPE), true},
        {"mouse moved", motion, true},
        {"mouse button", button, true},
        {"Escape pressed", key(SDL_KEYDOWN, SDLK_ESCAPE), false},
        {"quit request", quit, false},
    };
    for (const Case& c : cases) {
        context->running = true;
        push(c.event);
        context->pollEvent();
        EXPECT_EQ(context->running, c.keepsRunning) << c.what;
        // An empty queue leaves the last event in place and changes nothing more.
        context->running = true;
        context->pollEvent();
        EXPECT_EQ(context->event.type, c.event.type) << c.what;
    }
}

TEST_F(ContextTest, EveryImageIsConvertedToTheDisplayFormatWithAlpha) {
    const ImageSet& images = context->images;
    struct Case {
        const char* name;
        SDL_Surface* surface;
        int w, h;
    } cases[] = {
        {"spark", images.spark, 4, 4},
        {"dot", images.dot, 2, 2},
        {"yellowFont", images.yellowFont, 160, 48},
        {"blueFont", images.blueFont, 160, 48},
        {"bigLogo", images.bigLogo, 200, 210},
        {"smallLogo", images.smallLogo, 40, 42},
        {"purpleBackground", images.purpleBackground, 640, 480},
        {"brownBackground", images.brownBackground, 640, 480},
        {"sky", images.sky, 300, 480},
        {"hills", images.hills, 300, 480},
        {"trees", images.trees, 300, 480},
        {"grass", images.grass, 300, 480},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.surface, nullptr) << c.name;
        EXPECT_EQ(c.surface->w, c.w) << c.name;
        EXPECT_EQ(c.surface->h, c.h) << c.name;
        EXPECT_EQ(c.surface->format->BytesPerPixel, 4) << c.name;
        EXPECT_NE(c.surface->format->Amask, 0u) << c.name;
        EXPECT_TRUE(c.surface->flags & SDL_SRCALPHA) << c.name;
    }
}

// Which images there are is the build's list (CMakeLists.txt); that each one the program asks
// for is there, EveryImageIsConvertedToTheDisplayFormatWithAlpha shows.
TEST(EmbeddedImages, EachIsFoundByItsOwnNameAndNoOtherNameFindsOne) {
    for (const EmbeddedImage& image : embeddedImages) {
        EXPECT_EQ(findEmbeddedImage(image.name), &image) << image.name;
        EXPECT_GT(image.size, 8u) << image.name;
    }
    EXPECT_EQ(findEmbeddedImage("nothing"), nullptr);
}

// As at start-up: SDL and the video mode are up, SDL_Quit is registered to run at exit, and
// the audio device is not open yet (the images are decoded before it).
void decodeAsAtStartUp(const EmbeddedImage& image) {
    std::atexit(SDL_Quit);
    SDL_Init(SDL_INIT_VIDEO);
    SDL_SetVideoMode(640, 480, 24, SDL_FULLSCREEN | SDL_DOUBLEBUF);
    decodeImage(image);
}

TEST(ImageDecodeDeathTest, ACorruptImageEndsTheProgramWithAMessageNamingIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const EmbeddedImage& spark = *findEmbeddedImage("spark");
    std::vector<unsigned char> truncated(spark.bytes, spark.bytes + spark.size / 2);
    std::vector<unsigned char> garbage(spark.size);
    for (std::size_t i = 0; i < garbage.size(); ++i) {
        garbage[i] = static_cast<unsigned char>(i * 37 + 11);
    }
    std::vector<unsigned char> damaged(spark.bytes, spark.bytes + spark.size);
    damaged[damaged.size() / 2] ^= 0xFF; // a bad checksum or a broken stream
    for (const std::vector<unsigned char>* bytes : {&truncated, &garbage, &damaged}) {
        const EmbeddedImage bad{"spark", bytes->data(), bytes->size()};
        EXPECT_EXIT(decodeAsAtStartUp(bad), ::testing::ExitedWithCode(1),
                    "cannot decode the embedded image 'spark'");
    }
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
