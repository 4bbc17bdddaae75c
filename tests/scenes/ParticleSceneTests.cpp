// The burst, dissolve and starfield scenes on a headless screen: their first frames pixel by
// pixel, the random numbers they draw, and frames an hour long.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/Pixel.h"
#include "scenes/BurstScene.h"
#include "scenes/DissolveScene.h"
#include "scenes/StarfieldScene.h"
#include "tests/support/ParticleTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

const double twoPi = 6.283185307179586;

// Turns a random number into a direction in radians. The order of conversions counts, since the
// tests compare exact floats: first to float, where an integer above 2^24 may be rounded (16777217
// becomes 16777216), then the remainder in double, then back to float. For example, 7 gives 7 -
// 6.283185 = 0.716815.
float angleOf(int r) {
    return static_cast<float>(std::fmod(static_cast<double>(static_cast<float>(r)), twoPi));
}

// A square of the dissolve as its five random numbers make it.
struct ExpectedSquare {
    // Start position in pixels and start velocity, before any movement.
    float x, y, vx, vy;
};

// Replays the dissolve's draws from `r`, starting at `next`: r1, r2, r3 (left or right by r2),
// r4 for y, r5 for x.
ExpectedSquare replaySquare(const std::vector<int>& r, std::size_t& next) {
    // Each call moves `next` on by five, so calling it again with the same `next` replays the
    // following square. r1 is drawn first but used last, for the upward speed.
    const int r1 = r[next++];
    const int r2 = r[next++];
    const int r3 = r[next++];
    ExpectedSquare s{};
    // Remainders 0 to 5 go left and 6 to 9 go right, so six in ten go left.
    if (r2 % 10 <= 5) {
        // The left side has 64 possible speeds: r3 & 63 is 0 to 63, and 63 * 0.015873017 is about
        // 1, so vx runs from -0.3 to -1.3.
        const float q = static_cast<float>(r3 & 63) * 0.015873017f;
        s.vx = static_cast<float>(-0.3 - static_cast<double>(q));
    } else {
        // The right side uses eight bits instead of six: 255 * 0.003921569 is about 1, so vx runs
        // from 0.3 to 1.3 in 256 steps.
        const float q = static_cast<float>(r3 & 255) * 0.003921569f;
        s.vx = static_cast<float>(0.3 + static_cast<double>(q));
    }
    // y is drawn before x. Swapping the two lines would give both coordinates the wrong random
    // number.
    s.y = static_cast<float>(r[next++] % 480);
    s.x = static_cast<float>(r[next++] % 640);
    // 255 * 0.007843138 is about 2, so vy runs from -0.3 to -2.3; negative is up the screen.
    const float p = static_cast<float>(r1 & 255) * 0.007843138f;
    s.vy = static_cast<float>(-0.3 - static_cast<double>(p));
    return s;
}

// Every particle's blit position is its float position truncated and saturated.
void expectRectsFollowPositions(const std::vector<Particle>& particles, int& saturated) {
    // Adds to `saturated` without resetting it, so a caller can total several fields. A particle
    // counts once even when both coordinates are far off.
    for (const Particle& p : particles) {
        EXPECT_EQ(p.drawRect.x, toSint16(p.x));
        EXPECT_EQ(p.drawRect.y, toSint16(p.y));
        // 32768 is the first positive value a Sint16 cannot hold. The test is symmetric, so
        // exactly -32768, which would still fit, counts as far off too.
        const bool farOff = std::fabs(p.x) >= 32768.0f || std::fabs(p.y) >= 32768.0f;
        saturated += farOff ? 1 : 0;
    }
}

} // namespace

using ParticleSceneTest = HeadlessTest;

// The scenes are updated past their end on purpose; the results of update() are ignored, as what
// matters is where the particles land.
TEST_F(ParticleSceneTest, AnHourLongFrameLeavesEveryParticleSaturatedNotOverflowed) {
    context->elapsedSeconds = 3600.0f;
    {
        BurstScene burst(context, 3.6f);
        // One frame is not enough for the sparks: at speed 0.005 the first moves them 0.005 * 3600
        // * 100 = 1800 pixels. It also adds 0.28 * 0.005 * 3600 * 100 = 504 to their velocity, so
        // the second frame throws them millions of pixels out.
        for (int i = 0; i < 3; ++i) {
            burst.update();
        }
        int saturated = 0;
        expectRectsFollowPositions(burst.burst.particles, saturated);
        EXPECT_GE(saturated, 4);
    }
    {
        DissolveScene dissolve(context, 4.0f);
        for (int i = 0; i < 3; ++i) {
            dissolve.update();
        }
        int saturated = 0;
        expectRectsFollowPositions(dissolve.squares.particles, saturated);
        EXPECT_GE(saturated, 4);
    }
    {
        StarfieldScene starfield(context, 25.0f);
        starfield.remaining = 1.0f; // with the fountain
        // Remaining goes from 1 to about -3599 here, still below the fountain's threshold, so the
        // second update runs the fountain too. Each call adds one dot however long the frame is,
        // hence the count of 2 below.
        starfield.update();
        starfield.update();
        int saturated = 0;
        expectRectsFollowPositions(starfield.dots.particles, saturated);
        expectRectsFollowPositions(starfield.fountain.field.particles, saturated);
        // Out of 1002 particles, the 1000 dots and the fountain's two, so a few slow ones may stay
        // in range.
        EXPECT_GE(saturated, 990);
        EXPECT_EQ(starfield.fountain.field.count, 2u);
    }
}

// ---- Burst ----

TEST_F(ParticleSceneTest, TheBurstOpensOnBlackWithOneSparkImageAtTheCentre) {
    // Starting from white proves that the scene clears the screen itself.
    fillScreen(screen, 0xFFFFFF);
    // Four numbers for the four sparks and a fifth to recognise the next one. The comparison works
    // because the scene draws from the start of this same sequence.
    const std::vector<int> r = randSequence(showSeed, 5);
    const float e = 0.016f;
    context->elapsedSeconds = e;
    BurstScene scene(context, 3.6f);
    EXPECT_EQ(scene.burst.speed, 0.005f);
    EXPECT_EQ(scene.burst.sprite, context->images.spark);
    EXPECT_FALSE(scene.update());
    EXPECT_EQ(std::rand(), r[4]); // four random numbers a frame

    // The four sparks overlap at (320, 240): the spark blended four times over black.
    const SDL_PixelFormat* f = screen->format;
    // The reference has the screen's own depth and masks, so that four blends round to the same
    // pixel values as on the screen.
    SDL_Surface* reference = SDL_CreateRGBSurface(SDL_SWSURFACE, 4, 4, f->BitsPerPixel, f->Rmask,
                                                  f->Gmask, f->Bmask, f->Amask);
    fillScreen(reference, 0x000000);
    for (int i = 0; i < 4; ++i) {
        SDL_UpperBlit(context->images.spark, nullptr, reference, nullptr);
    }
    // Counts the visible pixels of the spark. With a blank image the comparison would pass on an
    // all-black screen and prove nothing.
    int lit = 0;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            const bool inSpark = x >= 320 && x < 324 && y >= 240 && y < 244;
            const Uint32 expected = inSpark ? rgbAt(reference, x - 320, y - 240) : 0u;
            ASSERT_EQ(rgbAt(screen, x, y), expected) << x << ", " << y;
            lit += (inSpark && expected != 0) ? 1 : 0;
        }
    }
    SDL_FreeSurface(reference);
    EXPECT_GT(lit, 0);

    // Each spark has moved once by its start velocity, straight out along its direction.
    ASSERT_EQ(scene.burst.count, 4u);
    // The sparks were drawn before they moved. A move is at most 0.005 * 0.016 * 100 = 0.008
    // pixels, yet a spark going left now stands at about 319.99, which truncates to 319, outside
    // the square checked above.
    for (int i = 0; i < 4; ++i) {
        const double theta = angleOf(r[static_cast<std::size_t>(i)]);
        const double s = static_cast<double>(0.005f);
        const float vx = static_cast<float>(s * std::cos(theta));
        const float vy = static_cast<float>(s * std::sin(theta));
        const Particle& p = scene.burst.particles[static_cast<std::size_t>(i)];
        // The grouping (v * e) * 100 is part of the expectation: float products round at each
        // step, so another order could miss the exact comparison.
        EXPECT_EQ(p.x, 320.0f + (vx * e) * 100.0f);
        EXPECT_EQ(p.y, 240.0f + (vy * e) * 100.0f);
        // Screen y grows downwards: a direction near 0 goes right, near pi/2 down.
        EXPECT_EQ(p.x > 320.0f, std::cos(theta) > 0.0) << "theta " << theta;
        EXPECT_EQ(p.y > 240.0f, std::sin(theta) > 0.0) << "theta " << theta;
        EXPECT_EQ(p.drawRect.w, 4);
    }
}

TEST_F(ParticleSceneTest, TheBurstSpeedGrowsWithSceneTimeAndNewSparksTakeTheOldSpeed) {
    // A 133 ms first frame: its growth formed in double gives another speed than in float.
    const float ms133 = 133.0f * 0.001f;
    // Guards the choice of the first step: if both ways of working gave the same float, the exact
    // speed checks below could not tell them apart.
    ASSERT_NE(0.005f + static_cast<float>(static_cast<double>(ms133) * 0.035),
              0.005f + ms133 * 0.035f);
    // The mix includes a frame without time and one of half a second, so growth is checked at zero
    // and in a large jump.
    const float steps[] = {ms133, 0.016f, 0.017f, 0.0f, 0.1f, 0.033f, 0.5f, 0.016f};
    const std::size_t frames = sizeof steps / sizeof steps[0];
    const std::vector<int> r = randSequence(31337, 4 * frames + 1);
    BurstScene scene(context, 3.6f);
    float speed = 0.005f;
    double total = 0.0;
    for (std::size_t k = 0; k < frames; ++k) {
        const float e = steps[k];
        context->elapsedSeconds = e;
        // Sparks are appended and each takes one random number, so index i finds both the spark
        // and the number it was made from.
        const std::size_t before = scene.burst.count;
        scene.update();
        EXPECT_EQ(scene.burst.count, before + 4);
        // The newest sparks were made with the speed from before this frame's growth, then
        // moved once.
        for (std::size_t i = before; i < before + 4; ++i) {
            const double theta = angleOf(r[i]);
            // Still the speed before this frame's growth, which is added after the loop. The first
            // four sparks use 0.005, the next four about 0.009655.
            const double s = speed;
            const float vx = static_cast<float>(s * std::cos(theta));
            const float ax = static_cast<float>(0.28 * s * std::cos(theta));
            const float ay = static_cast<float>(0.28 * s * std::sin(theta));
            const Particle& p = scene.burst.particles[i];
            EXPECT_EQ(p.ax, ax) << i;
            EXPECT_EQ(p.ay, ay) << i;
            EXPECT_EQ(p.vx, vx + (ax * e) * 100.0f) << i;
            // Position uses the start velocity, not the one checked in the line above: a particle
            // moves first and accelerates afterwards.
            EXPECT_EQ(p.x, 320.0f + (vx * e) * 100.0f) << i;
        }
        // Repeats the scene's rounding: the product in double, cut to float, then added in float.
        // Any other order may differ in the last bit.
        speed = speed + static_cast<float>(static_cast<double>(e) * 0.035);
        total += e;
        EXPECT_EQ(scene.burst.speed, speed) << "frame " << k;
    }
    // The closed form as a cross-check: the steps add up to 0.815 s, so the speed ends near 0.005
    // + 0.035 * 0.815 = 0.033525. The tolerance covers the rounding of eight additions.
    EXPECT_NEAR(scene.burst.speed, 0.005 + 0.035 * total, 1e-6);
    EXPECT_EQ(std::rand(), r[4 * frames]);
}

TEST_F(ParticleSceneTest, ABurstFrameWithoutTimeStillAddsSparksButNothingMoves) {
    context->elapsedSeconds = 0.0f;
    BurstScene scene(context, 3.6f);
    // Three frames of four sparks give 12. Spawning goes by frames, while movement, growth and the
    // count-down scale with time and stay exactly at their start.
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(scene.update());
    }
    EXPECT_EQ(scene.burst.count, 12u);
    EXPECT_EQ(scene.burst.speed, 0.005f);
    EXPECT_EQ(scene.remaining, 3.6f);
    for (const Particle& p : scene.burst.particles) {
        EXPECT_EQ(p.x, 320.0f);
        EXPECT_EQ(p.y, 240.0f);
    }
}

// ---- Dissolve ----

TEST_F(ParticleSceneTest, TheDissolveMakesItsOwnBlackSquareInTheScreenFormat) {
    DissolveScene scene(context, 4.0f);
    SDL_Surface* square = scene.squareSprite;
    ASSERT_NE(square, nullptr);
    EXPECT_EQ(square->w, 4);
    EXPECT_EQ(square->h, 4);
    EXPECT_EQ(square->format->BitsPerPixel, screen->format->BitsPerPixel);
    EXPECT_EQ(square->format->Rmask, screen->format->Rmask);
    EXPECT_EQ(square->format->Gmask, screen->format->Gmask);
    EXPECT_EQ(square->format->Bmask, screen->format->Bmask);
    EXPECT_EQ(countPixels(square, 0x000000), 16);
    // The particle field holds the same surface pointer, not a copy, so the square must exist for
    // as long as the field draws.
    EXPECT_EQ(scene.squares.sprite, square);
    EXPECT_EQ(scene.squares.count, 0u);
    EXPECT_EQ(scene.remaining, 4.0f);
}

TEST_F(ParticleSceneTest, TheDissolvesFirstFrameAddsFourBlackSquaresAndLeavesTheRest) {
    // Unlike the burst, the dissolve does not clear the screen: every pixel outside its squares
    // must still be white after the frame.
    fillScreen(screen, 0xFFFFFF);
    const std::vector<int> r = randSequence(showSeed, 21);
    context->elapsedSeconds = 0.016f;
    DissolveScene scene(context, 4.0f);
    EXPECT_FALSE(scene.update());
    EXPECT_EQ(std::rand(), r[20]); // five random numbers a square
    std::vector<SDL_Rect> squares;
    std::size_t next = 0;
    for (int i = 0; i < 4; ++i) {
        const ExpectedSquare s = replaySquare(r, next);
        // The start coordinates are whole numbers, so the casts lose nothing, and the squares are
        // expected where they started, before their first move.
        squares.push_back({static_cast<Sint16>(s.x), static_cast<Sint16>(s.y), 4, 4});
    }
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            const Uint32 expected = insideAny(squares, x, y) ? 0x000000u : 0xFFFFFFu;
            ASSERT_EQ(rgbAt(screen, x, y), expected) << x << ", " << y;
        }
    }
}

TEST_F(ParticleSceneTest, DissolveSquaresJumpLeftOrRightAndAlwaysUp) {
    // Frames without time keep every square at its start, so the start values can be read.
    const int frames = 250;
    // Four squares of five numbers in each of 250 frames make 5000, plus one to check that nothing
    // more was drawn.
    const std::vector<int> r = randSequence(showSeed, 4 * 5 * frames + 1);
    fillScreen(screen, 0xFFFFFF);
    context->elapsedSeconds = 0.0f;
    DissolveScene scene(context, 4.0f);
    for (int i = 0; i < frames; ++i) {
        scene.update();
    }
    EXPECT_EQ(std::rand(), r[4 * 5 * frames]);
    ASSERT_EQ(scene.squares.count, 4u * frames);

    std::size_t next = 0;
    int left = 0, right = 0, slowest = 0, fastest = 0;
    // Particles lie in the order they were made, so one walk through the random numbers matches
    // them all.
    for (const Particle& p : scene.squares.particles) {
        // Read before replaySquare moves `next` on; afterwards these indices would belong to the
        // following square.
        const int r1 = r[next], r2 = r[next + 1];
        const ExpectedSquare s = replaySquare(r, next);
        EXPECT_EQ(p.x, s.x);
        EXPECT_EQ(p.y, s.y);
        EXPECT_EQ(p.vx, s.vx);
        EXPECT_EQ(p.vy, s.vy);
        EXPECT_EQ(p.ax, 0.0f);
        EXPECT_EQ(p.ay, 0.08f);
        EXPECT_EQ(p.life, -1);
        if (r2 % 10 <= 5) {
            ++left;
            EXPECT_TRUE(p.vx >= -1.3f && p.vx <= -0.3f) << p.vx;
        } else {
            ++right;
            EXPECT_TRUE(p.vx >= 0.3f && p.vx <= 1.3f) << p.vx;
        }
        EXPECT_TRUE(p.vy >= -2.3f && p.vy <= -0.3f) << p.vy;
        if ((r1 & 255) == 0) {
            ++slowest;
            EXPECT_EQ(p.vy, -0.3f);
        }
        if ((r1 & 255) == 255) {
            ++fastest;
            EXPECT_EQ(p.vy, -2.3f);
        }
    }
    // Six in ten go left; the seed reaches both ends of the upward speed.
    EXPECT_NEAR(static_cast<double>(left) / (left + right), 0.6, 0.05);
    // Without these two checks the exact comparisons at the ends of the range might never have
    // run.
    EXPECT_GT(slowest, 0);
    EXPECT_GT(fastest, 0);
}

TEST_F(ParticleSceneTest, WhatTheDissolvePaintsBlackStaysBlack) {
    fillScreen(screen, 0xFFFFFF);
    context->elapsedSeconds = 0.016f;
    DissolveScene scene(context, 4.0f);
    scene.update();
    // One flag for each pixel, row by row: pixel (x, y) is at y * 640 + x.
    std::vector<bool> blackAfterFirst(640 * 480);
    int firstBlack = 0;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            blackAfterFirst[static_cast<std::size_t>(y * 640 + x)] = rgbAt(screen, x, y) == 0;
        }
    }
    for (bool b : blackAfterFirst) {
        firstBlack += b ? 1 : 0;
    }
    for (int i = 0; i < 60; ++i) {
        scene.update();
    }
    int lost = 0;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            const bool black = rgbAt(screen, x, y) == 0;
            lost += (blackAfterFirst[static_cast<std::size_t>(y * 640 + x)] && !black) ? 1 : 0;
            // Squares are opaque, so no blended shade may appear between black and white.
            EXPECT_TRUE(black || rgbAt(screen, x, y) == 0xFFFFFFu);
        }
    }
    EXPECT_EQ(lost, 0);
    // The first frame blackens at most 4 * 16 = 64 pixels; growing past ten times that shows that
    // later squares keep spreading.
    EXPECT_GT(countPixels(screen, 0x000000), 10 * firstBlack);
}

// ---- Starfield ----

TEST_F(ParticleSceneTest, TheStarfieldIsBuiltFromFiveThousandRandomNumbers) {
    const std::vector<int> r = randSequence(showSeed, 5001);
    StarfieldScene scene(context, 25.0f);
    // All the drawing of random numbers happens in the constructor: five for each of the 1000
    // dots.
    EXPECT_EQ(std::rand(), r[5000]);
    EXPECT_EQ(scene.dots.count, 1000u);
    EXPECT_EQ(scene.dots.particles.size(), 1000u);
    EXPECT_EQ(scene.dots.speed, 0.001f);
    EXPECT_EQ(scene.dots.particles[0].sprite, context->images.dot);
    EXPECT_EQ(scene.fountain.field.count, 0u);
    EXPECT_EQ(scene.fountain.field.speed, 0.04f);
    EXPECT_EQ(scene.fountain.field.sprite, context->images.dot);
    EXPECT_EQ(scene.fountain.timer, 0.05f);
    // Compared by address: the scene refers to the context's own text, so that text must outlive
    // the scene.
    EXPECT_EQ(scene.greetings.text, &context->scrollTexts[0]);
    ASSERT_FALSE(scene.greetings.letters.empty());
    EXPECT_EQ(scene.greetings.letters[0].posX, 640.0f);
    EXPECT_EQ(scene.greetings.letters[0].font, context->images.yellowFont);
    EXPECT_EQ(scene.remaining, 25.0f);
    EXPECT_EQ(scene.duration, 25.0f);
}

TEST_F(ParticleSceneTest, TheStarfieldsFirstFrameIsBlackWithGreyDotsAndNoLetters) {
    fillScreen(screen, 0xFFFFFF);
    context->elapsedSeconds = 0.016f;
    StarfieldScene scene(context, 25.0f);
    // Collected before update(), because a frame draws the dots where they stand and then moves
    // them.
    std::vector<SDL_Rect> dots;
    for (const Particle& p : scene.dots.particles) {
        dots.push_back({p.drawRect.x, p.drawRect.y, 2, 2});
    }
    EXPECT_FALSE(scene.update());
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            const Uint32 rgb = rgbAt(screen, x, y);
            if (rgb != 0) {
                ASSERT_TRUE(insideAny(dots, x, y)) << x << ", " << y;
                ASSERT_TRUE(isGrey(rgb)) << std::hex << rgb;
            }
        }
    }
    // The loop above shows that nothing is lit outside the dots; this one shows the reverse, that
    // no dot is missing.
    for (const SDL_Rect& d : dots) {
        EXPECT_NE(rgbAt(screen, d.x, d.y), 0u) << d.x << ", " << d.y;
    }
    EXPECT_EQ(scene.fountain.timer, 0.05f);
    EXPECT_EQ(scene.fountain.field.count, 0u);
    EXPECT_EQ(scene.greetings.letters[0].posX, 640.0f - 90.0f * 0.016f);
}

TEST_F(ParticleSceneTest, TheFountainStartsBelowSixTenthsOfTheDurationAsAFloat) {
    const float threshold = 0.6f * 25.0f;
    // 0.6f is slightly more than 0.6, and the product rounds up to the next float after 15. Hence
    // exactly 15 seconds remaining already counts as below.
    EXPECT_EQ(threshold, std::nextafter(15.0f, 16.0f)); // 15.000001
    struct Case {
        float remaining;
        bool runs;
    } cases[] = {
        {25.0f, false}, {15.01f, false}, {std::nextafter(15.0f, 16.0f), false}, // strictly below
        {15.0f, true},  {0.5f, true},
    };
    context->elapsedSeconds = 0.016f;
    for (const Case& c : cases) {
        StarfieldScene scene(context, 25.0f);
        // Jumps to the moment under test. The duration stays 25, so the threshold does not move.
        scene.remaining = c.remaining;
        scene.update();
        // The timer moves only when the fountain runs; the test reads `remaining` before
        // this frame's count-down.
        EXPECT_EQ(scene.fountain.timer != 0.05f, c.runs) << c.remaining;
        EXPECT_EQ(scene.remaining, c.remaining - 0.016f);
    }

    // Fountain dots are drawn over the cleared field: a dot born this frame shows at the centre.
    context->elapsedSeconds = 0.06f;
    // A frame of 0.06 s takes the timer from 0.05 below zero at once, so the first dot is born in
    // a single update.
    StarfieldScene late(context, 25.0f);
    late.remaining = 0.5f;
    late.update();
    ASSERT_EQ(late.fountain.field.count, 1u);
    EXPECT_NE(rgbAt(screen, 320, 240), 0u);

    // A scene too short for the fountain: 0.05 is not below 0.6 * 0.05.
    context->elapsedSeconds = 0.05f;
    StarfieldScene brief(context, 0.05f);
    // Remaining lands on exactly 0 here, and that already ends the scene.
    EXPECT_TRUE(brief.update());
    EXPECT_EQ(brief.fountain.timer, 0.05f);
}

TEST_F(ParticleSceneTest, AWholeStarfieldRunsTheFountainForItsLastFifteenSeconds) {
    const float e = 0.02f;
    context->elapsedSeconds = e;
    StarfieldScene scene(context, 25.0f);
    int frame = 0;
    int fountainStart = -1, firstDot = -1;
    // Followed frame by frame in float, so it gathers the same rounding as the scene; a single
    // multiplication by the frame count could drift from it.
    float letterX = scene.greetings.letters[0].posX;
    bool done = false;
    float previousRemaining = scene.remaining;
    // The frame limit stops the test from hanging if the scene does not end.
    while (!done && frame < 2000) {
        const float remainingBefore = scene.remaining;
        const float timerBefore = scene.fountain.timer;
        const Uint32 dotsBefore = scene.fountain.field.count;
        done = scene.update();
        letterX = letterX - 90.0f * e;
        EXPECT_EQ(scene.greetings.letters[0].posX, letterX) << frame;
        if (fountainStart < 0 && scene.fountain.timer != timerBefore) {
            // Remaining was below the threshold on this frame and not yet on the one before, so
            // the fountain began on the first frame it could.
            fountainStart = frame;
            EXPECT_LT(remainingBefore, 0.6f * 25.0f);
            EXPECT_GE(previousRemaining, 0.6f * 25.0f);
        }
        previousRemaining = remainingBefore;
        if (firstDot < 0 && scene.fountain.field.count > 0) {
            firstDot = frame;
        }
        EXPECT_LE(scene.fountain.field.count, dotsBefore + 1);
        ++frame;
    }
    EXPECT_TRUE(done);
    EXPECT_LE(scene.remaining, 0.0f);
    // 25 / 0.02 = 1250; repeated float subtraction may shift the end by a frame.
    EXPECT_NEAR(frame, 1250, 1);
    EXPECT_NEAR(fountainStart, 500, 1);     // ten seconds in
    EXPECT_EQ(firstDot, fountainStart + 2); // 0.03, 0.01, then below zero
    // About 750 frames at one dot in three give some 250. The timer restarts from the full 0.05
    // after each dot; carrying over the overshoot would make a dot every 2.5 frames.
    EXPECT_LE(scene.fountain.field.count, 300u);
    // At 0.02 s a frame the fountain emits on every third frame.
    EXPECT_NEAR(scene.fountain.field.count, (frame - fountainStart) / 3, 1);
    EXPECT_EQ(scene.dots.particles.size(), 1000u);
}
