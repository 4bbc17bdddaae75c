// The logo and credits scene: background, hopping logo and the credits running across.
#include "base/DemoContext.h"
#include "scenes/CreditsScene.h"
#include "tests/support/ScreenPicture.h"
#include "tests/support/TestSupport.h"

namespace {

class CreditsSceneTest : public HeadlessTest {
  protected:
    // The background with the big logo at rest, as the first frame should look.
    void compose(Picture& picture, int logoY = 65) {
        SDL_UpperBlit(context->images.purpleBackground, nullptr, picture.surface, nullptr);
        picture.blit(context->images.bigLogo, 220, logoY);
    }
};

TEST_F(CreditsSceneTest, TheFirstFrameIsTheBackgroundAndTheRestingLogoWithoutLetters) {
    for (const float e : {0.0f, 0.016f}) {
        SDL_FillRect(screen, nullptr, SDL_MapRGB(screen->format, 255, 255, 255));
        CreditsScene scene(context, 18.0f);
        context->elapsedSeconds = e;
        EXPECT_FALSE(scene.update());
        Picture expected(screen);
        compose(expected);
        EXPECT_EQ(differences(screen, expected), 0) << e;
        EXPECT_EQ(rgbAt(screen, 320, 120), 0xE20021u); // the emblem's solid red
        EXPECT_EQ(scene.logo.position.x, 220);
        EXPECT_EQ(scene.logo.position.y, 65);
        EXPECT_EQ(scene.credits.text, &context->scrollTexts[1]);
        EXPECT_EQ(scene.credits.letters.front().drawRect.x, 640);
        EXPECT_EQ(scene.remaining, 18.0f - e);
    }
}

// The yellow letters run left along rows 360 to 375 and touch nothing else; the logo hops above.
TEST_F(CreditsSceneTest, LettersRunLeftAlongRow360InTheYellowFont) {
    CreditsScene scene(context, 18.0f);
    int minLogoY = 65;
    context->elapsedSeconds = 0.032f;
    for (int frame = 0; frame < 250; ++frame) { // 8 s
        scene.update();
        minLogoY = std::min(minLogoY, int(scene.logo.position.y));
        for (const ScrollLetter& l : scene.credits.letters) {
            ASSERT_EQ(l.posY, 360.0f) << frame;
            ASSERT_EQ(l.font, context->images.yellowFont);
        }
    }
    EXPECT_EQ(minLogoY, 45);
    Picture expected(screen);
    compose(expected, scene.logo.position.y);
    EXPECT_EQ(differences(screen, expected, 0, 360), 0);
    EXPECT_EQ(differences(screen, expected, 376, 480), 0);
    EXPECT_GT(differences(screen, expected, 360, 376), 1000);
    // The first letter, "V", has moved 250 times 4.8 pixels.
    EXPECT_NEAR(scene.credits.letters.front().posX, 640.0f - 1200.0f, 0.01f);
}

// (640 + 18 * 110 + 16) / 150 = 17.57 s: after that only the background and the logo remain.
// On 0.1 s frames the last letter, 15 pixels a frame from x = 2620, is drawn at -5 after 17.5 s
// of moves and would stand at -20 after 17.6 s.
TEST_F(CreditsSceneTest, TheLastLetterLeavesAbout17Point57SecondsIn) {
    CreditsScene scene(context, 18.0f);
    context->elapsedSeconds = 0.1f;
    Picture expected(screen);
    compose(expected);
    for (int frame = 0; frame < 176; ++frame) {
        scene.update();
    }
    EXPECT_NEAR(scene.credits.letters.back().posX, -20.0f, 0.01f);
    int shown = 0;
    for (int y = 360; y < 376; ++y) {
        for (int x = 0; x < 640; ++x) {
            if (rgbAt(screen, x, y) != rgbAt(expected.surface, x, y)) {
                ++shown;
                EXPECT_LT(x, 11) << y; // the last letter's 11 columns from -5
            }
        }
    }
    EXPECT_GT(shown, 0);
    scene.update();
    EXPECT_EQ(differences(screen, expected, 280, 480), 0);
}

// After an hour-long frame every letter is half a million pixels to the left: the columns
// saturate, nothing is drawn, the scene has ended and still draws its last frame in full.
TEST_F(CreditsSceneTest, AnHourLongFrameSaturatesTheLetters) {
    CreditsScene scene(context, 18.0f);
    context->elapsedSeconds = 0.016f;
    for (int frame = 0; frame < 300; ++frame) {
        scene.update();
    }
    context->elapsedSeconds = 3600.0f;
    EXPECT_TRUE(scene.update());
    context->elapsedSeconds = 0.016f;
    scene.update();
    for (const ScrollLetter& l : scene.credits.letters) {
        ASSERT_EQ(l.drawRect.x, -32768);
    }
    Picture expected(screen);
    compose(expected, scene.logo.position.y);
    EXPECT_EQ(differences(screen, expected), 0);
}

} // namespace
