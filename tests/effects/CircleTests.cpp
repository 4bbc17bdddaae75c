// The filled circle and the orbiting circle: the disc's pixels, its swing and its swell.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/DemoContext.h"
#include "effects/FillCircle.h"
#include "effects/OrbitingCircle.h"
#include "scenes/CirclesScene.h"
#include "tests/support/TestSupport.h"

namespace {

const Uint32 discGreen = 0x146414; // (20, 100, 20)
const double pi = 3.141592653589793;

// A 24-bit software surface with the given channel masks; 21 pixels wide, so each row ends
// in one byte of padding (63 bytes of pixels, pitch 64).
SDL_Surface* makeSurface(Uint32 rmask, Uint32 gmask, Uint32 bmask) {
    return SDL_CreateRGBSurface(SDL_SWSURFACE, 21, 15, 24, rmask, gmask, bmask, 0);
}

} // namespace

TEST(FillCircle, PaintsTheDiscRowByRowAndNoOtherByte) {
    // Half widths of the rows at distance 0, 1, 2, ... from the centre row, worked out by
    // hand from floor(sqrt(r^2 - d^2)); the rows at distance r stay unpainted.
    struct Case {
        int radius;
        std::vector<int> halfWidths;
    } cases[] = {
        {0, {}}, {1, {1}}, {2, {2, 1}}, {5, {5, 4, 4, 4, 3}}, {7, {7, 6, 6, 6, 5, 4, 3}},
    };
    SDL_Surface* surface = makeSurface(0xFF0000, 0x00FF00, 0x0000FF);
    ASSERT_NE(surface, nullptr);
    ASSERT_EQ(surface->pitch, 64);
    const int cx = 10, cy = 7;
    const Uint32 colour = SDL_MapRGB(surface->format, 0x12, 0x34, 0x56);
    const Uint8 painted[3] = {0x56, 0x34, 0x12}; // B, G, R in memory
    const Uint8 untouched = 0x5A;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.radius);
        std::memset(surface->pixels, untouched, std::size_t(surface->pitch) * 15);
        fillCircle(surface, cx, cy, c.radius, colour);
        const Uint8* bytes = static_cast<const Uint8*>(surface->pixels);
        for (int row = 0; row < 15; ++row) {
            const int d = std::abs(row - cy);
            const int halfWidth = d < int(c.halfWidths.size()) ? c.halfWidths[std::size_t(d)] : -1;
            for (int b = 0; b < surface->pitch; ++b) {
                const int column = b / 3;
                const bool inDisc = b < 63 && std::abs(column - cx) <= halfWidth;
                const Uint8 expected = inDisc ? painted[b % 3] : untouched;
                ASSERT_EQ(bytes[row * surface->pitch + b], expected)
                    << "row " << row << " byte " << b;
            }
        }
    }
    SDL_FreeSurface(surface);
}

TEST(FillCircle, LaysOutTheColourInTheSurfacesOwnByteOrder) {
    struct Case {
        const char* what;
        Uint32 rmask, gmask, bmask;
        Uint8 memory[3]; // the pixel's bytes at increasing addresses
    } cases[] = {
#if SDL_BYTEORDER == SDL_LIL_ENDIAN
        {"B,G,R", 0xFF0000, 0x00FF00, 0x0000FF, {0x56, 0x34, 0x12}},
        {"R,G,B", 0x0000FF, 0x00FF00, 0xFF0000, {0x12, 0x34, 0x56}},
#else
        {"B,G,R", 0x0000FF, 0x00FF00, 0xFF0000, {0x56, 0x34, 0x12}},
        {"R,G,B", 0xFF0000, 0x00FF00, 0x0000FF, {0x12, 0x34, 0x56}},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SDL_Surface* surface = makeSurface(c.rmask, c.gmask, c.bmask);
        ASSERT_NE(surface, nullptr);
        ASSERT_EQ(surface->format->Rmask, c.rmask);
        SDL_FillRect(surface, nullptr, 0);
        fillCircle(surface, 10, 7, 3, SDL_MapRGB(surface->format, 0x12, 0x34, 0x56));
        const Uint8* p = static_cast<const Uint8*>(surface->pixels) + 7 * surface->pitch + 3 * 10;
        EXPECT_EQ(p[0], c.memory[0]);
        EXPECT_EQ(p[1], c.memory[1]);
        EXPECT_EQ(p[2], c.memory[2]);
        EXPECT_EQ(rgbAt(surface, 10, 7), 0x123456u);
        SDL_FreeSurface(surface);
    }
}

using OrbitingCircleTest = HeadlessTest;

TEST_F(OrbitingCircleTest, FirstUpdatePaintsTheMiddleRadiusAtTheScreenCentre) {
    struct Case {
        Uint16 minRadius, maxRadius;
        int radiusPeriod, xPeriod, yPeriod;
        int radius;
    } cases[] = {
        {10, 40, 12, 35, 13, 25},
        {20, 80, 10, 20, 17, 50},
        {10, 50, 14, 34, 13, 30},
        {5, 100, 11, 40, 10, 52},
    };
    context->elapsedSeconds = 0.016f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxRadius);
        SDL_FillRect(screen, nullptr, 0);
        OrbitingCircle circle(context, c.minRadius, c.maxRadius, c.radiusPeriod, c.xPeriod,
                              c.yPeriod);
        EXPECT_EQ(circle.radius, 0);
        circle.update();
        EXPECT_EQ(circle.x, 320);
        EXPECT_EQ(circle.y, 240);
        EXPECT_EQ(circle.radius, c.radius);
        const int r = c.radius;
        // The centre row spans cx +- r; the rows cy +- r themselves stay unpainted.
        EXPECT_EQ(rgbAt(screen, 320 - r, 240), discGreen);
        EXPECT_EQ(rgbAt(screen, 320 + r, 240), discGreen);
        EXPECT_EQ(rgbAt(screen, 320 - r - 1, 240), 0u);
        EXPECT_EQ(rgbAt(screen, 320 + r + 1, 240), 0u);
        EXPECT_EQ(rgbAt(screen, 320, 240 - r + 1), discGreen);
        EXPECT_EQ(rgbAt(screen, 320, 240 + r - 1), discGreen);
        EXPECT_EQ(rgbAt(screen, 320, 240 - r), 0u);
        EXPECT_EQ(rgbAt(screen, 320, 240 + r), 0u);
    }
}

TEST_F(OrbitingCircleTest, TakesEachPositionFromThePhaseBeforeTheAdvance) {
    // 20 phase units per second: after a one-second frame every phase stands at 20.
    OrbitingCircle circle(context, 10, 40, 12, 35, 13);
    context->elapsedSeconds = 1.0f;
    circle.update();
    EXPECT_EQ(circle.xPhase, 20.0);
    EXPECT_EQ(circle.x, 320); // still the phase-0 position
    context->elapsedSeconds = 0.0f;
    circle.update();
    EXPECT_EQ(circle.x, 470);       // 279 sin(20 / 35) + 320 = 470.89
    EXPECT_EQ(circle.y, 438);       // 199 sin(20 / 13) + 240 = 438.90
    EXPECT_EQ(circle.radius, 39);   // 15 sin(20 / 12) + 25 = 39.93
    EXPECT_EQ(circle.xPhase, 20.0); // a frame of no time moves nothing
}

TEST_F(OrbitingCircleTest, SwingsReachTheirExtremesAndAnOddRadiusDifferenceLosesAPixel) {
    struct Case {
        Uint16 minRadius, maxRadius;
        int radiusPeriod, xPeriod, yPeriod;
        double quarter; // all phases at this many quarter periods: 1 top, 3 bottom
        int x, y, radius;
    } cases[] = {
        {10, 40, 12, 35, 13, 1, 599, 439, 40},
        {10, 40, 12, 35, 13, 3, 41, 41, 10},
        {5, 100, 11, 40, 10, 1, 539, 379, 99}, // (100 - 5) / 2 = 47 around 52: never 100
        {5, 100, 11, 40, 10, 3, 101, 101, 5},
    };
    context->elapsedSeconds = 0.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.maxRadius << " at " << c.quarter);
        OrbitingCircle circle(context, c.minRadius, c.maxRadius, c.radiusPeriod, c.xPeriod,
                              c.yPeriod);
        circle.xPhase = c.xPeriod * c.quarter * pi / 2;
        circle.yPhase = c.yPeriod * c.quarter * pi / 2;
        circle.radiusPhase = c.radiusPeriod * c.quarter * pi / 2;
        circle.update();
        EXPECT_EQ(circle.x, c.x);
        EXPECT_EQ(circle.y, c.y);
        EXPECT_EQ(circle.radius, c.radius);
    }
}

TEST_F(OrbitingCircleTest, TheDiscStaysOnTheScreenThroughAnyFrames) {
    // Ordinary elapsed times in turn and one hour-long frame; phases wrap once per frame at
    // most, so after the hour they stay far beyond their wraps for many frames.
    const float steps[] = {0.016f, 0.033f, 0.001f, 0.25f, 0.016f, 0.5f};
    struct Params {
        Uint16 minRadius, maxRadius;
        int radiusPeriod, xPeriod, yPeriod;
    } params[] = {
        {10, 40, 12, 35, 13}, {20, 80, 10, 20, 17}, {10, 50, 14, 34, 13}, {5, 100, 11, 40, 10}};
    for (const Params& p : params) {
        SCOPED_TRACE(p.maxRadius);
        OrbitingCircle circle(context, p.minRadius, p.maxRadius, p.radiusPeriod, p.xPeriod,
                              p.yPeriod);
        int low = 1000, high = 0;
        for (int frame = 0; frame < 20000; ++frame) {
            context->elapsedSeconds = frame == 100 ? 3600.0f : steps[frame % 6];
            circle.update();
            const int x = circle.x, y = circle.y, r = circle.radius;
            ASSERT_GE(x, 1 + p.maxRadius);
            ASSERT_LE(x, 639 - p.maxRadius);
            ASSERT_GE(y, 1 + p.maxRadius);
            ASSERT_LE(y, 479 - p.maxRadius);
            ASSERT_GE(r, p.minRadius);
            ASSERT_LE(r, p.maxRadius);
            ASSERT_GE(x - r, 0);
            ASSERT_LT(x + r, 640);
            ASSERT_GE(y - r + 1, 0);
            ASSERT_LT(y + r - 1, 480);
            low = std::min(low, r);
            high = std::max(high, r);
        }
        // The swing is actually exercised, not stuck at its middle.
        EXPECT_LT(low, p.minRadius + 3);
        EXPECT_GT(high, p.maxRadius - 4);
        EXPECT_LT(circle.radiusPhase, circle.radiusWrap); // the hour has been worked off
    }
}
