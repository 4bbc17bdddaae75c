// Sprite particles, particle fields, the dot field and the fountain: motion, rounding,
// visibility, and the random numbers each one draws.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "base/Pixel.h"
#include "effects/DotField.h"
#include "effects/FountainEmitter.h"
#include "effects/Particle.h"
#include "effects/ParticleField.h"
#include "tests/support/ParticleTestSupport.h"
#include "tests/support/TestSupport.h"

// A headless screen painted black and an opaque white 4x4 sprite, easy to find on it.
class ParticleTest : public HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        const SDL_PixelFormat* f = screen->format;
        // The sprite takes the screen's own pixel format, so a blit copies its white unchanged and
        // the tests can count pixels of exactly 0xFFFFFF.
        white = SDL_CreateRGBSurface(SDL_SWSURFACE, 4, 4, f->BitsPerPixel, f->Rmask, f->Gmask,
                                     f->Bmask, f->Amask);
        SDL_FillRect(white, nullptr, SDL_MapRGB(white->format, 255, 255, 255));
        fillScreen(screen, 0x000000);
    }
    void TearDown() override {
        // The fixture owns the sprite, and every particle built by whiteAt points to it, so it is
        // freed once the test body is over and before the base class tears down.
        SDL_FreeSurface(white);
        HeadlessTest::TearDown();
    }
    // By default the particle is at rest, without acceleration, and has life -1, a value that does
    // not count down.
    Particle whiteAt(float x, float y, float vx = 0.0f, float vy = 0.0f, float ax = 0.0f,
                     float ay = 0.0f, int life = -1) {
        return Particle(context, white, life, x, y, vx, vy, ax, ay, 4, 4);
    }
    SDL_Surface* white = nullptr;
};

// The float position is kept apart from the 16-bit rectangle used for drawing. Converting an
// out-of-range float to an integer is undefined in C++, so 1.0e6 has to be clamped to 32767 first.
TEST_F(ParticleTest, ConstructionTruncatesThePositionTowardZeroAndSaturates) {
    struct Case {
        float x, y;
        Sint16 rectX, rectY;
    } cases[] = {
        {10.9f, 20.2f, 10, 20},
        {-0.5f, -1.7f, 0, -1}, // toward zero, not down
        {639.99f, 479.99f, 639, 479},
        {1.0e6f, -1.0e6f, 32767, -32768},
    };
    for (const Case& c : cases) {
        const Particle p = whiteAt(c.x, c.y);
        EXPECT_EQ(p.drawRect.x, c.rectX) << c.x;
        EXPECT_EQ(p.drawRect.y, c.rectY) << c.y;
        EXPECT_EQ(p.drawRect.w, 4);
        EXPECT_EQ(p.drawRect.h, 4);
        EXPECT_EQ(p.life, -1);
    }
}

TEST_F(ParticleTest, DrawsWhereTheFramesBeforeLeftItThenMoves) {
    // A step adds (velocity * elapsed) * 100, so at 0.01 s a velocity reads as pixels per frame:
    // 10.9 + 5 gives 15.9, and 20.2 + 3 gives 23.2.
    context->elapsedSeconds = 0.01f;
    Particle p = whiteAt(10.9f, 20.2f, 5.0f, 3.0f);
    p.moveAndDraw();
    // 16 is the whole 4x4 sprite. It covers columns 10 to 13, which makes column 14 the first one
    // that must stay black.
    EXPECT_EQ(countPixels(screen, 0xFFFFFF), 16);
    EXPECT_EQ(rgbAt(screen, 10, 20), 0xFFFFFFu);
    EXPECT_EQ(rgbAt(screen, 13, 23), 0xFFFFFFu);
    EXPECT_EQ(rgbAt(screen, 14, 20), 0x000000u);
    EXPECT_EQ(p.drawRect.x, 15); // 15.9
    EXPECT_EQ(p.drawRect.y, 23); // 23.2
    // A particle does not erase its old picture. Without this fill the count below would be 32,
    // since the two squares do not overlap.
    fillScreen(screen, 0x000000);
    p.moveAndDraw();
    EXPECT_EQ(countPixels(screen, 0xFFFFFF), 16);
    EXPECT_EQ(rgbAt(screen, 15, 23), 0xFFFFFFu);
    EXPECT_EQ(rgbAt(screen, 18, 26), 0xFFFFFFu);
}

// The visibility test uses the float position, with x in [0, 640) and y in [0, 480). Testing the
// truncated rectangle instead would draw the particle at -0.5, because that truncates to column 0.
TEST_F(ParticleTest, VisibleOnlyWhileTheFloatPositionIsOnTheScreen) {
    // With no elapsed time the particle stays at its start, so the rectangle can still be compared
    // with the case's coordinates after the call.
    context->elapsedSeconds = 0.0f;
    struct Case {
        float x, y;
        int whitePixels; // 16 whole, 4 clipped to one row or column, 0 not drawn
    } cases[] = {
        {0.0f, 0.0f, 16},    {-0.5f, 10.0f, 0}, // truncates to 0, still not drawn
        {10.0f, -0.01f, 0},  {-3.0f, 10.0f, 0}, // one column would show, still not drawn
        {639.99f, 10.0f, 4}, {640.0f, 10.0f, 0},   {10.0f, 479.99f, 4},
        {10.0f, 480.0f, 0},  {636.0f, 476.0f, 16},
    };
    for (const Case& c : cases) {
        fillScreen(screen, 0x000000);
        Particle p = whiteAt(c.x, c.y);
        p.moveAndDraw();
        EXPECT_EQ(countPixels(screen, 0xFFFFFF), c.whitePixels) << c.x << ", " << c.y;
        // Drawing never moves the particle.
        EXPECT_EQ(p.drawRect.x, toSint16(c.x));
        // Rows that are not drawn are checked as well: a y of -0.01 leaves 0 in the rectangle, and
        // 480 leaves 480.
        EXPECT_EQ(p.drawRect.y, toSint16(c.y));
    }
}

TEST_F(ParticleTest, EulerStepsMoveThePositionFirstAndRoundEveryStepToFloat) {
    // A hundredth of a second at 1 pixel per hundredth: exactly one pixel a frame.
    context->elapsedSeconds = 0.01f;
    Particle steady = whiteAt(0.0f, 0.0f, 1.0f);
    for (float expected : {1.0f, 2.0f, 3.0f}) {
        steady.moveAndDraw();
        EXPECT_EQ(steady.x, expected);
        EXPECT_EQ(steady.drawRect.x, static_cast<Sint16>(expected));
    }

    // Starting at rest: no move in the first frame, the speed gained there in the second.
    Particle falling = whiteAt(5.0f, 100.0f, 0.0f, 0.0f, 0.0f, 0.08f);
    falling.moveAndDraw();
    EXPECT_EQ(falling.y, 100.0f);
    // The brackets repeat the order in which the step is evaluated. Float multiplication is not
    // associative, so a regrouped product could round to a neighbouring float and fail the exact
    // comparison.
    const float gained = (0.08f * 0.01f) * 100.0f;
    EXPECT_EQ(falling.vy, gained);
    falling.moveAndDraw();
    // The second frame moves by the speed gained in the first. If the velocity were updated before
    // the position, the particle would already have moved in the first frame.
    EXPECT_EQ(falling.y, 100.0f + (gained * 0.01f) * 100.0f);
    // Neighbouring floats near 100 lie about 7.6e-6 apart, so the difference can match 0.08 only
    // to within that spacing.
    EXPECT_NEAR(falling.y - 100.0f, 0.08f, 1e-5f); // 0.08 * (e * 100)^2

    // A case where rounding only once, in double, lands on another float.
    const float x0 = 100.1f, v = 2.028f, e = 0.016f;
    const float single = x0 + (v * e) * 100.0f;
    const float once = static_cast<float>(static_cast<double>(x0) +
                                          static_cast<double>(v) * static_cast<double>(e) * 100.0);
    // This guards the test itself: if both ways of rounding gave the same float, the checks below
    // could not tell them apart.
    ASSERT_NE(single, once);
    context->elapsedSeconds = e;
    // Both axes share the start and the velocity, so one expected position serves for x and y. The
    // accelerations differ, so mixing up the axes would show in the velocities.
    Particle p = whiteAt(x0, x0, v, v, 0.5f, -0.25f);
    p.moveAndDraw();
    EXPECT_EQ(p.x, single);
    EXPECT_EQ(p.y, single);
    EXPECT_EQ(p.vx, v + (0.5f * e) * 100.0f);
    EXPECT_EQ(p.vy, v + (-0.25f * e) * 100.0f);

    // A frame without time draws again in the same place and changes nothing.
    context->elapsedSeconds = 0.0f;
    const Particle before = p;
    p.moveAndDraw();
    EXPECT_EQ(p.x, before.x);
    EXPECT_EQ(p.y, before.y);
    EXPECT_EQ(p.vx, before.vx);
    EXPECT_EQ(p.vy, before.vy);
}

// Life drops by one per call in these frames and stops at 0. Going one further would give -1, the
// value that stands for no countdown.
TEST_F(ParticleTest, LifeCountsDownToZeroAndTheParticleGoesOn) {
    context->elapsedSeconds = 0.01f;
    struct Case {
        int life;
        int after[5];
    } cases[] = {
        {-1, {-1, -1, -1, -1, -1}},
        {3, {2, 1, 0, 0, 0}},
        {0, {0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Particle p = whiteAt(0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, c.life);
        for (int frame = 0; frame < 5; ++frame) {
            p.moveAndDraw();
            EXPECT_EQ(p.life, c.after[frame]) << "life " << c.life << ", frame " << frame;
        }
        // Five frames at one pixel each add up to 5 in every case, so reaching life 0 does not
        // stop the motion.
        EXPECT_EQ(p.x, 5.0f);
    }
}

TEST_F(ParticleTest, AnHourLongFrameSaturatesTheScreenCoordinates) {
    context->elapsedSeconds = 3600.0f;
    Particle p = whiteAt(320.0f, 240.0f, 1.0f, -1.0f, 0.01f, -0.01f);
    p.moveAndDraw();
    // 320 + 1 * 3600 * 100 is 360320, which a float holds exactly. The float position keeps the
    // true value while the rectangle is clamped.
    EXPECT_EQ(p.x, 360320.0f);
    EXPECT_EQ(p.drawRect.x, 32767);
    EXPECT_EQ(p.drawRect.y, -32768);
    fillScreen(screen, 0x000000);
    p.moveAndDraw(); // far off the screen: moved, not drawn
    // The first frame raised vx to 1 + 0.01 * 3600 * 100 = 3601, so the second moves the particle
    // by about 1.3e9 pixels.
    EXPECT_GT(p.x, 1.0e9f);
    EXPECT_EQ(p.drawRect.x, 32767);
    EXPECT_EQ(p.drawRect.y, -32768);
    EXPECT_EQ(countPixels(screen, 0xFFFFFF), 0);
}

TEST_F(ParticleTest, AFieldMovesAndDrawsEveryParticleItHolds) {
    context->elapsedSeconds = 0.01f;
    ParticleField empty(context, white);
    EXPECT_EQ(empty.count, 0u);
    empty.moveAndDrawAll();
    EXPECT_EQ(countPixels(screen, 0x000000), 640 * 480);

    ParticleField field(context, white, 0.5f);
    EXPECT_EQ(field.speed, 0.5f);
    field.append(whiteAt(0.0f, 0.0f, 1.0f));
    field.append(whiteAt(100.0f, 0.0f, 0.0f, 2.0f));
    field.append(whiteAt(-50.0f, 0.0f, 3.0f)); // off the screen: moved all the same
    EXPECT_EQ(field.count, 3u);
    EXPECT_EQ(field.particles.size(), 3u);
    field.moveAndDrawAll();
    // Two sprites of 16 pixels each, drawn at columns 0 and 100 before they move. The third stands
    // at -50 and is not drawn.
    EXPECT_EQ(countPixels(screen, 0xFFFFFF), 32);
    // The field's speed of 0.5 does not scale these steps: the particle moves by its own velocity,
    // exactly one pixel.
    EXPECT_EQ(field.particles[0].x, 1.0f);
    EXPECT_EQ(field.particles[1].y, 2.0f);
    EXPECT_EQ(field.particles[2].x, -47.0f);
    field.addSpeed(0.25f);
    EXPECT_EQ(field.speed, 0.75f);
}

// ---- The dot field ----

TEST_F(ParticleTest, ADotFieldWithoutDotsOnlyPaintsTheScreenBlack) {
    // The fixture leaves the screen black, so it is turned white first. Otherwise the final count
    // would pass even if nothing were painted.
    fillScreen(screen, 0xFFFFFF);
    const std::vector<int> expected = randSequence(77, 1);
    std::srand(77);
    DotField none(context, context->images.dot, 0, 0.001f);
    EXPECT_EQ(std::rand(), expected[0]); // drew no random number
    none.clearAndDraw();
    EXPECT_EQ(countPixels(screen, 0x000000), 640 * 480);
}

TEST_F(ParticleTest, EachDotTakesFiveRandomNumbersInItsOrder) {
    const unsigned seed = showSeed;
    const Uint32 n = 200;
    // The extra number at index 5 * n = 1000 is the one that rand() must return next if the
    // constructor took exactly five per dot.
    const std::vector<int> r = randSequence(seed, 5 * n + 1);
    std::srand(seed);
    const float speed = 0.001f;
    DotField field(context, context->images.dot, n, speed);
    EXPECT_EQ(std::rand(), r[5 * n]);
    ASSERT_EQ(field.particles.size(), n);
    EXPECT_EQ(field.count, n);

    const double twoPi = 6.283185307179586;
    for (Uint32 i = 0; i < n; ++i) {
        const int* d = &r[5 * i];
        // The random integer becomes a float before the remainder is taken. Above 2^24 a float
        // drops low bits, so skipping that conversion would give another angle.
        const float theta =
            static_cast<float>(std::fmod(static_cast<double>(static_cast<float>(d[0])), twoPi));
        const double t = theta;
        // The remainder runs from 0 to 254 and the factor is about 1/255, so a strength goes from
        // 0 to about 0.996 and does not reach 1.
        const float f1 = static_cast<float>(d[1] % 255) * 0.003921569f;
        const float f2 = static_cast<float>(d[2] % 255) * 0.003921569f;
        const Particle& p = field.particles[i];
        // The order of the draws matters: the second number scales the vertical pull and the third
        // the horizontal one. Swapping them would change every field built from a given seed.
        EXPECT_EQ(p.ay, static_cast<float>(-0.0008 * std::sin(t) * f1)) << i;
        EXPECT_EQ(p.ax, static_cast<float>(-0.0008 * std::cos(t) * f2)) << i;
        EXPECT_EQ(p.vx, static_cast<float>(4.0 * std::cos(t) * speed)) << i;
        EXPECT_EQ(p.vy, static_cast<float>(4.0 * std::sin(t) * speed)) << i;
        // The row is drawn before the column, so the fourth number gives y and the fifth gives x.
        EXPECT_EQ(p.y, static_cast<float>(d[3] % 480)) << i;
        EXPECT_EQ(p.x, static_cast<float>(d[4] % 640)) << i;
        EXPECT_EQ(p.life, -1);
        EXPECT_EQ(p.sprite, context->images.dot);
        EXPECT_EQ(p.drawRect.w, context->images.dot->w);
        EXPECT_EQ(p.drawRect.h, context->images.dot->h);
    }
}

TEST_F(ParticleTest, DotsStartOnWholePixelsAndPullAgainstTheirStartVelocity) {
    DotField field(context, context->images.dot, 1000, 0.001f);
    int pulledBack = 0;
    for (const Particle& p : field.particles) {
        EXPECT_EQ(p.x, std::floor(p.x));
        EXPECT_EQ(p.y, std::floor(p.y));
        EXPECT_TRUE(p.x >= 0.0f && p.x < 640.0f && p.y >= 0.0f && p.y < 480.0f);
        EXPECT_EQ(p.drawRect.x, static_cast<Sint16>(p.x));
        EXPECT_EQ(p.drawRect.y, static_cast<Sint16>(p.y));
        // The pull has the opposite sign to the velocity, so the product is negative, or zero when
        // the random strength is 0.
        EXPECT_LE(p.vx * p.ax, 0.0f);
        EXPECT_LE(p.vy * p.ay, 0.0f);
        // Cosine and sine of one angle, scaled by 4 * 0.001, give a vector of length 0.004. The
        // factor 1.0001 leaves room for rounding.
        EXPECT_LE(std::hypot(p.vx, p.vy), 0.004f * 1.0001f);
        // Only the x axis is counted. About 996 of 1000 dots should be pulled, so the bound of 900
        // leaves a wide margin for chance.
        pulledBack += (p.vx * p.ax < 0.0f) ? 1 : 0;
    }
    EXPECT_GT(pulledBack, 900); // only a zero strength (1 in 255) leaves an axis unpulled

    // Without speed the dots start at rest and move only through their pull.
    DotField still(context, context->images.dot, 50, 0.0f);
    context->elapsedSeconds = 0.02f;
    for (Particle& p : still.particles) {
        EXPECT_EQ(p.vx, 0.0f);
        EXPECT_EQ(p.vy, 0.0f);
    }
    // The copy is needed because clearAndDraw changes the particles in place, and both later
    // comparisons refer to the starting values.
    const std::vector<Particle> start = still.particles;
    still.clearAndDraw();
    for (std::size_t i = 0; i < start.size(); ++i) {
        EXPECT_EQ(still.particles[i].x, start[i].x); // no move in the first frame from rest
        EXPECT_EQ(still.particles[i].y, start[i].y);
    }
    still.clearAndDraw();
    for (std::size_t i = 0; i < start.size(); ++i) {
        const float gainedX = (start[i].ax * 0.02f) * 100.0f;
        const float gainedY = (start[i].ay * 0.02f) * 100.0f;
        EXPECT_EQ(still.particles[i].x, start[i].x + (gainedX * 0.02f) * 100.0f);
        EXPECT_EQ(still.particles[i].y, start[i].y + (gainedY * 0.02f) * 100.0f);
        // After two frames the velocity holds two gains, while the position has moved by just the
        // first one.
        EXPECT_EQ(still.particles[i].vy, gainedY + gainedY);
    }
}

TEST_F(ParticleTest, ClearAndDrawShowsOnlyBlackAndTheGreyDots) {
    fillScreen(screen, 0xFFFFFF);
    context->elapsedSeconds = 0.016f;
    DotField field(context, context->images.dot, 300, 0.001f);
    // The rectangles are collected before the call, because the dots are drawn where they stand
    // and move afterwards.
    std::vector<SDL_Rect> rects;
    for (const Particle& p : field.particles) {
        rects.push_back({p.drawRect.x, p.drawRect.y, 2, 2});
    }
    field.clearAndDraw();
    int dotPixels = 0;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            const Uint32 rgb = rgbAt(screen, x, y);
            if (rgb == 0) {
                continue;
            }
            ++dotPixels;
            ASSERT_TRUE(insideAny(rects, x, y)) << x << ", " << y;
            EXPECT_TRUE(isGrey(rgb)) << std::hex << rgb;
        }
    }
    for (const SDL_Rect& r : rects) {
        EXPECT_NE(rgbAt(screen, r.x, r.y), 0u) << r.x << ", " << r.y;
    }
    // Overlapping dots share pixels and dots at the edge are clipped, so the total is not fixed.
    // It cannot exceed 4 * 300 = 1200.
    EXPECT_GE(dotPixels, 300);
}

// ---- The fountain ----

TEST_F(ParticleTest, TheFountainEmitsOnceItsTimerFallsBelowZero) {
    // At 0.02 s the timer goes 0.05, 0.03, 0.01 and then -0.01, which emits a dot and sets the
    // timer back to the full 0.05. The overshoot is not carried over, so after a 1 s frame one dot
    // appears, not twenty.
    struct Case {
        float e;
        int updates;
        Uint32 countAfter[3];
        // The expected values repeat the subtractions one by one, as the timer makes them, because
        // the comparison is exact and each subtraction rounds.
        float timerAfter[3];
    } cases[] = {
        {0.02f, 3, {0, 0, 1}, {0.05f - 0.02f, 0.05f - 0.02f - 0.02f, 0.05f}},
        {0.05f, 3, {0, 1, 1}, {0.0f, 0.05f, 0.0f}},  // zero is not below zero
        {1.0f, 3, {1, 2, 3}, {0.05f, 0.05f, 0.05f}}, // a long frame still emits one dot
        {0.0f, 2, {0, 0}, {0.05f, 0.05f}},
    };
    for (const Case& c : cases) {
        // Four numbers are enough for the three dots of the longest case plus the one that rand()
        // returns afterwards.
        const std::vector<int> r = randSequence(99, 4);
        std::srand(99);
        context->elapsedSeconds = c.e;
        FountainEmitter fountain(context, context->images.dot, 0.04f);
        EXPECT_EQ(fountain.timer, 0.05f);
        for (int i = 0; i < c.updates; ++i) {
            fountain.update();
            EXPECT_EQ(fountain.field.count, c.countAfter[i]) << "e " << c.e << ", update " << i;
            EXPECT_EQ(fountain.timer, c.timerAfter[i]) << "e " << c.e << ", update " << i;
        }
        // One random number per dot emitted.
        EXPECT_EQ(std::rand(), r[fountain.field.count]) << "e " << c.e;
    }
}

TEST_F(ParticleTest, AFountainDotLeavesTheCentreAlongItsDirection) {
    FountainEmitter fountain(context, context->images.dot, 0.04f);
    // At angle 0 the cosine is 1 and the sine 0, so the vertical values show the constant parts
    // alone: 0.0006 in the velocity and -0.0003 in the acceleration.
    fountain.emit(0.0f);
    // This reference is read only before the next emit, since adding a particle may move the
    // stored ones as the list grows.
    const Particle& right = fountain.field.particles[0];
    EXPECT_EQ(right.x, 320.0f);
    EXPECT_EQ(right.y, 240.0f);
    EXPECT_EQ(right.vx, static_cast<float>(2.0 * static_cast<double>(0.04f)));
    EXPECT_FLOAT_EQ(right.vx, 0.08f);
    EXPECT_EQ(right.vy, 0.0006f);
    EXPECT_EQ(right.ax, static_cast<float>(0.01 * static_cast<double>(0.04f)));
    EXPECT_EQ(right.ay, -0.0003f);
    EXPECT_EQ(right.life, -1);
    EXPECT_EQ(right.drawRect.w, context->images.dot->w);

    fountain.emit(static_cast<float>(3.141592653589793 / 2.0)); // straight down the screen
    const Particle& down = fountain.field.particles[1];
    // The float nearest to half of pi is slightly off, so its cosine is about -4e-8 instead of 0.
    // Times 0.08 that stays within the tolerance.
    EXPECT_NEAR(down.vx, 0.0f, 1e-8f);
    EXPECT_FLOAT_EQ(down.vy, 0.08f + 0.0006f);
    // Downwards the directional part is 0.01 * 0.04 = 0.0004, and the constant -0.0003 leaves
    // 0.0001.
    EXPECT_NEAR(down.ay, 0.0001f, 1e-9f);
    EXPECT_EQ(fountain.field.count, 2u);

    // Each direction comes from one rand() result; a new dot is drawn at the centre first.
    const std::vector<int> r = randSequence(5, 20);
    // The timer restarts at 0.05 after each emission, and 0.05 - 0.06 is below zero again.
    const float e = 0.06f; // every update emits
    context->elapsedSeconds = e;
    FountainEmitter fresh(context, context->images.dot, 0.04f);
    for (std::size_t i = 0; i < r.size(); ++i) {
        fillScreen(screen, 0x000000);
        fresh.update();
        ASSERT_EQ(fresh.field.count, i + 1);
        EXPECT_NE(rgbAt(screen, 320, 240), 0u);
        const double theta = static_cast<float>(
            std::fmod(static_cast<double>(static_cast<float>(r[i])), 6.283185307179586));
        const double s = static_cast<double>(0.04f);
        const float vx = static_cast<float>(2.0 * s * std::cos(theta));
        // The constant is added in double, before the single rounding to float. Adding it after
        // the cast would round twice and could miss the exact value.
        const float vy = static_cast<float>(2.0 * s * std::sin(theta) + 0.0006);
        const float ax = static_cast<float>(0.01 * s * std::cos(theta));
        const float ay = static_cast<float>(0.01 * s * std::sin(theta) - 0.0003);
        const Particle& p = fresh.field.particles[i]; // moved once
        EXPECT_EQ(p.ax, ax) << i;
        EXPECT_EQ(p.ay, ay) << i;
        // A new dot takes its first step in the update that emits it, so its velocity already
        // holds one gain, while its position moved by the starting velocity. Older dots have moved
        // more often, so just the newest is compared.
        EXPECT_EQ(p.vx, vx + (ax * e) * 100.0f) << i;
        EXPECT_EQ(p.vy, vy + (ay * e) * 100.0f) << i;
        EXPECT_EQ(p.x, 320.0f + (vx * e) * 100.0f) << i;
        EXPECT_EQ(p.y, 240.0f + (vy * e) * 100.0f) << i;
    }
}
