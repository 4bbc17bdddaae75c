// The landscape scene: the four layers at sunset and the text line across the sky.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <vector>

#include "base/DemoContext.h"
#include "effects/ParallaxLandscape.h"
#include "scenes/LandscapeScene.h"
#include "tests/support/TestSupport.h"

namespace {

// Keeps a copy of the screen's pixels for comparing frames.
std::vector<Uint8> snapshot(SDL_Surface* surface) {
    const Uint8* p = static_cast<const Uint8*>(surface->pixels);
    return std::vector<Uint8>(p, p + std::size_t(surface->pitch) * std::size_t(surface->h));
}

} // namespace

using LandscapeTest = HeadlessTest;

TEST_F(LandscapeTest, OnlyTheGrassWrapsWithinThirtySeconds) {
    ParallaxLandscape landscape(context);
    SDL_Surface* images[] = {context->images.sky, context->images.hills, context->images.trees,
                             context->images.grass};
    context->elapsedSeconds = 0.5f;
    for (int frame = 0; frame < 60; ++frame) {
        landscape.update();
    }
    // sky 0 px/s, hills 4, trees 8, grass 12: the grass passed -300 at 25 s and wrapped.
    const float after[] = {0.0f, -120.0f, -240.0f, -60.0f};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(landscape.layers[i].image, images[i]) << i;
        EXPECT_EQ(landscape.layers[i].offsetX, after[i]) << i;
    }
}

TEST_F(LandscapeTest, FirstFrameShowsTheFourLayersAtRestAndNoLetter) {
    // The reference: the four images blended back to front at x = 0, 300, 600 and 900.
    const SDL_PixelFormat* f = screen->format;
    SDL_Surface* reference =
        SDL_CreateRGBSurface(SDL_SWSURFACE, 640, 480, 24, f->Rmask, f->Gmask, f->Bmask, 0);
    ASSERT_NE(reference, nullptr);
    for (SDL_Surface* image : {context->images.sky, context->images.hills, context->images.trees,
                               context->images.grass}) {
        for (int x : {0, 300, 600, 900}) {
            SDL_Rect at{Sint16(x), 0, 0, 0};
            SDL_UpperBlit(image, nullptr, reference, &at);
        }
    }
    SDL_FillRect(screen, nullptr, 0);
    LandscapeScene scene(context, 30.0f);
    context->elapsedSeconds = 0.016f;
    EXPECT_FALSE(scene.update());
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            ASSERT_EQ(rgbAt(screen, x, y), rgbAt(reference, x, y)) << x << "," << y;
        }
    }
    EXPECT_EQ(scene.remaining, 30.0f - 0.016f);
    SDL_FreeSurface(reference);
}

TEST_F(LandscapeTest, TheTextRunsAcrossTheSkyOverTheLandscape) {
    // The same two frames with and without the text: the difference is the first letters,
    // "T", "H" and "I", drawn over the landscape. After a 0.4 s frame they stand at x = 592,
    // 610 and 628 (the "I" clipped at the right edge), within rows 120 +- 20, 16 high.
    const float frames[] = {0.4f, 0.0f};
    LandscapeScene scene(context, 30.0f);
    for (float e : frames) {
        context->elapsedSeconds = e;
        scene.update();
    }
    const std::vector<Uint8> withText = snapshot(screen);
    ParallaxLandscape landscape(context);
    for (float e : frames) {
        context->elapsedSeconds = e;
        landscape.update();
    }
    int changed = 0;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            const std::size_t at = std::size_t(y * screen->pitch + 3 * x);
            if (std::memcmp(&withText[at], static_cast<Uint8*>(screen->pixels) + at, 3) != 0) {
                ASSERT_GE(x, 592) << x << "," << y;
                ASSERT_GE(y, 100) << x << "," << y;
                ASSERT_LT(y, 140 + 16) << x << "," << y;
                ++changed;
            }
        }
    }
    EXPECT_GT(changed, 20);
}
