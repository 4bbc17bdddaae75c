// The parallax layers and the landscape of four of them: tiling, the draw-then-move order, the wrap.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "base/DemoContext.h"
#include "effects/ParallaxLandscape.h"
#include "effects/ParallaxLayer.h"
#include "scenes/LandscapeScene.h"
#include "tests/support/TestSupport.h"

namespace {

// The colour that the test tile gives its column c: never black, so that a black screen
// column means that no tile reached it.
Uint32 tileColour(int c) {
    return Uint32(c % 256) << 16 | Uint32(c / 256 + 1) << 8 | 0xAA;
}

class ParallaxTest : public HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        // 300 x 2, opaque, each column its own colour, in the screen's format: blits copy it.
        const SDL_PixelFormat* f = screen->format;
        tile = SDL_CreateRGBSurface(SDL_SWSURFACE, 300, 2, 24, f->Rmask, f->Gmask, f->Bmask, 0);
        ASSERT_NE(tile, nullptr);
        for (int c = 0; c < 300; ++c) {
            const Uint32 rgb = tileColour(c);
            SDL_Rect column{Sint16(c), 0, 1, 2};
            SDL_FillRect(tile, &column,
                         SDL_MapRGB(tile->format, Uint8(rgb >> 16), Uint8(rgb >> 8), Uint8(rgb)));
        }
    }
    void TearDown() override {
        SDL_FreeSurface(tile);
        HeadlessTest::TearDown();
    }
    // One frame of `layer` on black (the top rows, which are all the tile reaches).
    void drawAlone(ParallaxLayer& layer, float elapsed) {
        SDL_Rect top{0, 0, 640, 3};
        SDL_FillRect(screen, &top, 0);
        context->elapsedSeconds = elapsed;
        layer.update();
    }
    SDL_Surface* tile = nullptr;
};

} // namespace

TEST_F(ParallaxTest, TilesStandAtTheTruncatedSumsOfOffsetAndTileSteps) {
    // Each tile's x is offset + i * 300 truncated toward zero, so a fractional offset can
    // make neighbours overlap by one column (the later tile wins it).
    struct Case {
        float offset;
        int tiles[4];
    } cases[] = {
        {0.0f, {0, 300, 600, 900}},       {-0.5f, {0, 299, 599, 899}}, // not -1
        {-150.5f, {-150, 149, 449, 749}}, {-299.75f, {-299, 0, 300, 600}},
        {-300.0f, {-300, 0, 300, 600}}, // the first tile wholly off the screen
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        ParallaxLayer layer(context, tile, 0.0f, 0.0f, 0.0f);
        layer.offsetX = c.offset;
        drawAlone(layer, 0.0f);
        for (int x = 0; x < 640; ++x) {
            int last = -1;
            for (int i = 0; i < 4; ++i) {
                if (c.tiles[i] <= x && x < c.tiles[i] + 300) {
                    last = i;
                }
            }
            ASSERT_GE(last, 0) << x;
            ASSERT_EQ(rgbAt(screen, x, 0), tileColour(x - c.tiles[last])) << "column " << x;
            ASSERT_EQ(rgbAt(screen, x, 1), tileColour(x - c.tiles[last])) << "column " << x;
        }
        EXPECT_EQ(rgbAt(screen, 0, 2), 0u); // y = 0, two rows high: nothing below
    }
}

TEST_F(ParallaxTest, TheTilesCoverEveryColumnFromAnyOffset) {
    ParallaxLayer layer(context, tile, 0.0f, 0.0f, 0.0f);
    for (float offset = 0.0f; offset >= -300.0f; offset -= 0.125f) {
        layer.offsetX = offset;
        drawAlone(layer, 0.0f);
        for (int x = 0; x < 640; ++x) {
            ASSERT_NE(rgbAt(screen, x, 0), 0u) << "column " << x << " at offset " << offset;
        }
    }
}

TEST_F(ParallaxTest, DrawsThenMovesAndWrapsOnceOnlyStrictlyPastOneTile) {
    struct Case {
        float start, speed, elapsed;
        int shownAtColumn0; // tile column at screen column 0: the picture before the move
        float after;
    } cases[] = {
        {0.0f, 0.0f, 1.0f, 0, 0.0f},          // the sky stands still
        {-100.0f, 50.0f, 1.0f, 100, -150.0f}, // drawn at -100, then moved
        {-250.0f, 50.0f, 1.0f, 250, -300.0f}, // exactly one tile: no wrap
        {-250.0f, 51.0f, 1.0f, 250, -1.0f},   // past it: one tile back
        {0.0f, 1000.0f, 1.0f, 0, -700.0f},    // at most one wrap a frame
        {-300.0f, 0.0f, 1.0f, 0, -300.0f},    // -300 stays, and shows the second tile
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " at " << c.speed << " px/s");
        ParallaxLayer layer(context, tile, 0.0f, 0.0f, c.speed);
        layer.offsetX = c.start;
        drawAlone(layer, c.elapsed);
        EXPECT_EQ(rgbAt(screen, 0, 0), tileColour(c.shownAtColumn0));
        EXPECT_EQ(layer.offsetX, c.after);
    }
}

TEST_F(ParallaxTest, ALayerFarOffTheLeftAfterAnHourLongFrameDrawsNothing) {
    // An hour at 18.26 px/s takes the offset to about -65436, where a 16-bit wrap-around
    // would put the first tile at x = 100, on the screen. Saturated, it stays off to the left.
    ParallaxLayer layer(context, tile, 0.0f, 0.0f, 18.26f);
    drawAlone(layer, 3600.0f);
    ASSERT_LT(layer.offsetX, -65000.0f);
    ASSERT_GT(layer.offsetX, -65500.0f);
    drawAlone(layer, 0.0f);
    for (int x = 0; x < 640; ++x) {
        ASSERT_EQ(rgbAt(screen, x, 0), 0u) << "column " << x;
    }
}
