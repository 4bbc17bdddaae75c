// The hopping logo, the logo and credits scene, and the overlay logo of the main loop.
#include <algorithm>
#include <cstring>
#include <vector>

#include "TestSupport.h"
#include "base/DemoContext.h"
#include "effects/HoppingLogo.h"
#include "scenes/CreditsScene.h"

namespace {

// A surface in the screen's own format, for pictures composed the way the scene should compose
// them.
struct Picture {
    SDL_Surface* surface;
    explicit Picture(SDL_Surface* screen) {
        const SDL_PixelFormat* f = screen->format;
        surface = SDL_CreateRGBSurface(SDL_SWSURFACE, screen->w, screen->h, f->BitsPerPixel,
                                       f->Rmask, f->Gmask, f->Bmask, f->Amask);
    }
    ~Picture() { SDL_FreeSurface(surface); }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    void blit(SDL_Surface* image, int x, int y) {
        SDL_Rect at{static_cast<Sint16>(x), static_cast<Sint16>(y), 0, 0};
        SDL_UpperBlit(image, nullptr, surface, &at);
    }
};

// Pixels that differ between the screen and a picture, within rows [top, bottom).
int differences(SDL_Surface* screen, const Picture& picture, int top = 0, int bottom = 480) {
    int n = 0;
    for (int y = top; y < bottom; ++y) {
        for (int x = 0; x < 640; ++x) {
            n += rgbAt(screen, x, y) != rgbAt(picture.surface, x, y) ? 1 : 0;
        }
    }
    return n;
}

// --- Hopping logo -------------------------------------------------------------------------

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

// --- Logo and credits scene ---------------------------------------------------------------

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

// --- The overlay logo in the real main loop -----------------------------------------------

// The topmost screen row in the small logo's corner (15..54, 5..56) that shows the emblem's
// red, or -1: the scenes under it never paint that exact colour there.
int topRedRow(SDL_Surface* screen) {
    for (int y = 5; y < 57; ++y) {
        for (int x = 15; x < 55; ++x) {
            if (rgbAt(screen, x, y) == 0xE20021u) {
                return y;
            }
        }
    }
    return -1;
}

// The first row of the small logo image that holds the emblem's red.
int firstRedRowOf(SDL_Surface* image) {
    for (int y = 0; y < image->h; ++y) {
        for (int x = 0; x < image->w; ++x) {
            const Uint8* p = static_cast<const Uint8*>(image->pixels) + y * image->pitch +
                             x * image->format->BytesPerPixel;
            Uint32 pixel = 0;
            std::memcpy(&pixel, p, 4);
            Uint8 r = 0, g = 0, b = 0, a = 0;
            SDL_GetRGBA(pixel, image->format, &r, &g, &b, &a);
            if (r == 226 && g == 0 && b == 33 && a == 255) {
                return y;
            }
        }
    }
    return -1;
}

// Absent while the burst, the credits and the dissolve run; first drawn in the frame that ends
// the dissolve, at rest at (15, 15), its rest counted down from that frame on: on 16 ms frames
// the first row change shows 30 frames later.
TEST(OverlayLogo, AppearsInTheFrameThatEndsTheDissolveAndRestsFromThere) {
    struct Seen {
        unsigned state;
        int topRed;
    };
    std::vector<Seen> seen;
    int logoRedRow = -1;
    int framesInState3 = 0;
    runScripted({16}, 5000, [&](const FrameInfo& frame) {
        if (logoRedRow < 0) {
            logoRedRow = firstRedRowOf(frame.context->images.smallLogo);
        }
        seen.push_back({frame.sequenceState, topRedRow(frame.context->screen)});
        if (frame.sequenceState >= 3 && ++framesInState3 == 50) {
            frame.context->running = false;
        }
    });
    ASSERT_GE(logoRedRow, 0);
    const auto first3 =
        std::find_if(seen.begin(), seen.end(), [](const Seen& s) { return s.state >= 3; });
    ASSERT_NE(first3, seen.end());
    // The states before: 0, 1 and 2 all ran, none shows the logo.
    for (auto it = seen.begin(); it != first3; ++it) {
        ASSERT_EQ(it->topRed, -1) << "frame " << (it - seen.begin()) << " state " << it->state;
    }
    EXPECT_EQ((first3 - 1)->state, 2u);
    EXPECT_GT(first3 - seen.begin(), 1500); // 3.6 + 18 + 4 s of 16 ms frames
    const int rest = 15 + logoRedRow;
    for (int k = 0; k < 30; ++k) {
        EXPECT_EQ(first3[k].topRed, rest) << "frame " << k << " of the overlay";
    }
    EXPECT_EQ(first3[30].topRed, rest - 2);  // phase 16 ms: 15 - 1.8 truncates to 13
    EXPECT_EQ(first3[36].topRed, rest - 10); // the top of the hop, row 5
}

} // namespace
