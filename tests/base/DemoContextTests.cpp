// The context: input, image decoding and the embedded images.
#include <gtest/gtest.h>

#include <SDL.h>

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
#include "tests/support/TestSupport.h"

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
