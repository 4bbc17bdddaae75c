// The hopping logo: its rest, its hop along the half-sine arch, and its drawing.
#include "base/DemoContext.h"
#include "effects/HoppingLogo.h"
#include "tests/support/ScreenPicture.h"
#include "tests/support/TestSupport.h"

namespace {

class HoppingLogoTest : public HeadlessTest {
  protected:
    // The credits scene's logo: the big logo at (220, 65), hopping 20 pixels.
    HoppingLogo bigLogo() {
        return HoppingLogo(context, context->images.bigLogo, 220, 65, 0.45454547f, 0.0018f, 20.0f);
    }
};

TEST_F(HoppingLogoTest, StartsRestingOnItsBaseRow) {
    const HoppingLogo logo = bigLogo();
    // 0.45454547 - 2 * 0.0018 - 0.002: the first two terms in single precision, the 0.002 taken
    // off in double.
    EXPECT_EQ(logo.restSeconds, 0x1.cbb85cp-2f); // 0.44894546
    EXPECT_EQ(logo.restLeft, logo.restSeconds);
    EXPECT_EQ(logo.position.x, 220);
    EXPECT_EQ(logo.position.y, 65);
    EXPECT_EQ(logo.baseY, 65.0f);
    EXPECT_EQ(logo.hop.phase, 0.0f);
    EXPECT_EQ(logo.hop.wrapsPerCycle, 2);
    EXPECT_EQ(logo.hop.amplitude, 20.0f);
    EXPECT_EQ(logo.hop.offset, 0.0f);
    EXPECT_EQ(logo.image, context->images.bigLogo);
}

// On 16 ms frames the logo rests 29 frames (the 29th takes the rest below zero and still draws
// at rest), samples phase 0 on its first hopping frame, rises 16 ms of phase a frame to 20
// pixels above its row, and lands on the first frame whose phase reaches 277.78 ms.
TEST_F(HoppingLogoTest, RestsHopsPeaksAndLandsOn16msFrames) {
    // Rows of the hop frames, worked out independently (65 - 20 sin(pi 0.0018 2 phase)).
    const int hopRows[] = {65, 61, 57, 54, 51, 49, 47, 45, 45, 45, 45, 46, 48, 50, 53, 56, 60, 63};
    HoppingLogo logo = bigLogo();
    context->elapsedSeconds = 0.016f;
    for (int cycle = 0; cycle < 2; ++cycle) {
        for (int frame = 0; frame < 29; ++frame) {
            EXPECT_GT(logo.restLeft, 0.0f) << cycle << " " << frame;
            logo.update();
            EXPECT_EQ(logo.position.y, 65) << cycle << " " << frame;
        }
        EXPECT_LE(logo.restLeft, 0.0f);
        for (int k = 0; k < 18; ++k) {
            logo.update();
            EXPECT_EQ(logo.position.y, hopRows[k]) << cycle << " hop frame " << k;
            EXPECT_EQ(logo.hop.phase, 16.0f * float(k + 1));
        }
        // Phase 288: the landing frame drops its sample and reloads the rest uncounted.
        logo.update();
        EXPECT_EQ(logo.position.y, 65);
        EXPECT_EQ(logo.restLeft, logo.restSeconds);
        EXPECT_EQ(logo.hop.phase, 0.0f);
        EXPECT_FALSE(logo.hop.completed);
        EXPECT_EQ(logo.position.x, 220);
    }
}

TEST_F(HoppingLogoTest, ARestOfExactlyZeroHops) {
    HoppingLogo logo = bigLogo();
    logo.restLeft = 0.0f;
    context->elapsedSeconds = 0.02f;
    logo.update();
    EXPECT_EQ(logo.restLeft, 0.0f);
    EXPECT_EQ(logo.position.y, 65); // phase 0 sampled
    EXPECT_EQ(logo.hop.phase, 20.0f);
    logo.update();
    EXPECT_LT(logo.position.y, 65);
}

// However far one frame carries the phase past the arch (an hour here), the next frame lands.
TEST_F(HoppingLogoTest, AnOvershootOfAnyLengthLandsOnTheNextFrame) {
    HoppingLogo logo = bigLogo();
    logo.restLeft = 0.0f;
    context->elapsedSeconds = 0.05f;
    logo.update();
    logo.update(); // phase 50 sampled, up in the air
    EXPECT_LT(logo.position.y, 65);
    context->elapsedSeconds = 3600.0f;
    logo.update(); // samples phase 100, then the phase jumps by 3.6 million ms
    EXPECT_LT(logo.position.y, 65);
    EXPECT_GE(logo.position.y, 45);
    context->elapsedSeconds = 0.016f;
    logo.update();
    EXPECT_EQ(logo.position.y, 65);
    EXPECT_EQ(logo.hop.phase, 0.0f);
    EXPECT_EQ(logo.restLeft, logo.restSeconds);
    // An hour-long frame at rest only ends the rest.
    context->elapsedSeconds = 3600.0f;
    logo.update();
    EXPECT_EQ(logo.position.y, 65);
    EXPECT_LT(logo.restLeft, 0.0f);
    logo.update();
    EXPECT_EQ(logo.position.y, 65); // first hop frame, phase 0
    EXPECT_EQ(logo.position.x, 220);
}

TEST_F(HoppingLogoTest, DrawsTheWholeImageAtItsPositionEveryFrame) {
    HoppingLogo logo = bigLogo();
    logo.restLeft = 0.0f;
    context->elapsedSeconds = 0.08f;
    Picture expected(screen);
    for (int frame = 0; frame < 5; ++frame) {
        SDL_FillRect(screen, nullptr, SDL_MapRGB(screen->format, 0, 0, 0));
        logo.update();
        SDL_FillRect(expected.surface, nullptr, SDL_MapRGB(screen->format, 0, 0, 0));
        expected.blit(context->images.bigLogo, 220, logo.position.y);
        EXPECT_EQ(differences(screen, expected), 0) << frame;
    }
}

// Partly beyond the left and top edges the blit clips, but the logo keeps its own position.
TEST_F(HoppingLogoTest, AClippedBlitNeverMovesTheLogo) {
    HoppingLogo logo(context, context->images.smallLogo, -30, -20, 0.45454547f, 0.0018f, 10.0f);
    context->elapsedSeconds = 0.016f;
    Picture expected(screen);
    SDL_FillRect(expected.surface, nullptr, SDL_MapRGB(screen->format, 0, 0, 0));
    expected.blit(context->images.smallLogo, -30, -20);
    for (int frame = 0; frame < 60; ++frame) {
        SDL_FillRect(screen, nullptr, SDL_MapRGB(screen->format, 0, 0, 0));
        logo.update();
        EXPECT_EQ(logo.position.x, -30) << frame;
        if (logo.restLeft > 0.0f) {
            EXPECT_EQ(logo.position.y, -20) << frame;
            EXPECT_EQ(differences(screen, expected, 0, 40), 0) << frame;
        }
    }
}

} // namespace
