// The glyph lookup, scroll letters and the scroller.
#include <cmath>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"
#include "base/DemoContext.h"
#include "effects/Oscillator.h"
#include "effects/ScrollLetter.h"
#include "effects/Scroller.h"

namespace {

const char glyphSet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ01,.";

// --- Glyph lookup -------------------------------------------------------------------------

TEST(FindGlyph, EveryCharacterOfTheSetHasItsCellTenToARow) {
    for (int i = 0; i < 30; ++i) {
        const SDL_Rect cell = findGlyph(glyphSet[i]);
        EXPECT_EQ(cell.x, 16 * (i % 10)) << glyphSet[i];
        EXPECT_EQ(cell.y, 16 * (i / 10)) << glyphSet[i];
        EXPECT_EQ(cell.w, 16);
        EXPECT_EQ(cell.h, 16);
    }
}

TEST(FindGlyph, AnyOtherCharacterGetsTheCellOfA) {
    const char others[] = {'a',
                           'z',
                           'k',
                           '2',
                           '9',
                           ' ',
                           '!',
                           '-',
                           '\'',
                           '\0',
                           '\n',
                           static_cast<char>(0xC1),
                           static_cast<char>(0xFF)};
    for (const char c : others) {
        const SDL_Rect cell = findGlyph(c);
        EXPECT_EQ(cell.x, 0) << int(c);
        EXPECT_EQ(cell.y, 0) << int(c);
        EXPECT_EQ(cell.w, 16);
        EXPECT_EQ(cell.h, 16);
    }
}

// --- Letters and lines on the headless screen ---------------------------------------------

// Each font cell is filled with its own opaque colour, so the screen shows exactly which cell
// of the sheet a letter blitted and every pixel of it.
Uint32 cellColour(int index) {
    return (Uint32(16 + 8 * index) << 16) | (Uint32(200) << 8) | Uint32(240 - 8 * index);
}

class TextTest : public HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        SDL_Surface* sheet = SDL_CreateRGBSurface(SDL_SWSURFACE, 160, 48, 32, 0x000000FF,
                                                  0x0000FF00, 0x00FF0000, 0xFF000000);
        ASSERT_NE(sheet, nullptr);
        for (int i = 0; i < 30; ++i) {
            SDL_Rect cell = findGlyph(glyphSet[i]);
            const Uint32 c = cellColour(i);
            SDL_FillRect(sheet, &cell,
                         SDL_MapRGBA(sheet->format, Uint8(c >> 16), Uint8(c >> 8), Uint8(c), 255));
        }
        font = SDL_DisplayFormatAlpha(sheet);
        SDL_FreeSurface(sheet);
        ASSERT_NE(font, nullptr);
        clearScreen();
    }
    void TearDown() override {
        SDL_FreeSurface(font);
        HeadlessTest::TearDown();
    }
    void clearScreen() { SDL_FillRect(screen, nullptr, SDL_MapRGB(screen->format, 0, 0, 0)); }

    // The painted (non-black) pixels of the screen.
    struct Painted {
        int count = 0;
        int left = 9999, top = 9999, right = -1, bottom = -1;
        Uint32 colour = 0; // of the last painted pixel found
    };
    Painted painted() const {
        Painted p;
        for (int y = 0; y < 480; ++y) {
            for (int x = 0; x < 640; ++x) {
                const Uint32 c = rgbAt(screen, x, y);
                if (c != 0) {
                    ++p.count;
                    p.left = std::min(p.left, x);
                    p.right = std::max(p.right, x);
                    p.top = std::min(p.top, y);
                    p.bottom = std::max(p.bottom, y);
                    p.colour = c;
                }
            }
        }
        return p;
    }

    ScrollLetter letter(char c, float x, float row, float speed = 150.0f, float phase = 0.0f,
                        float amplitude = 0.0f) {
        return ScrollLetter(context, font, c, x, row, speed, phase, 0.02f, amplitude, 40.0f);
    }

    SDL_Surface* font = nullptr;
};

// The glyph is drawn exactly when at least one of its pixels lies on the 640x480 screen, and
// the blit clips it there.
TEST_F(TextTest, ALetterIsDrawnExactlyWhenSomeOfItIsOnTheScreen) {
    struct Case {
        float x, y;
        int columns, rows; // visible part; 0 when nothing is drawn
    };
    const Case cases[] = {
        {-16.0f, 100.0f, 0, 0},  {-15.9f, 100.0f, 1, 16},  {-15.0f, 100.0f, 1, 16},
        {-0.5f, 100.0f, 16, 16}, // truncates toward zero, to column 0
        {0.0f, 100.0f, 16, 16},  {624.0f, 100.0f, 16, 16}, {639.0f, 100.0f, 1, 16},
        {639.9f, 100.0f, 1, 16}, {640.0f, 100.0f, 0, 0},   {300.0f, -16.0f, 0, 0},
        {300.0f, -15.0f, 16, 1}, {300.0f, -0.5f, 16, 16},  {300.0f, 464.0f, 16, 16},
        {300.0f, 479.0f, 16, 1}, {300.0f, 480.0f, 0, 0},   {-15.0f, -15.0f, 1, 1},
        {639.0f, 479.0f, 1, 1},  {700.0f, 500.0f, 0, 0},
    };
    context->elapsedSeconds = 0.0f;
    for (const Case& c : cases) {
        clearScreen();
        ScrollLetter l = letter('B', c.x, c.y);
        l.update();
        const Painted p = painted();
        EXPECT_EQ(p.count, c.columns * c.rows) << c.x << ", " << c.y;
        if (c.columns > 0) {
            EXPECT_EQ(p.left, std::max(0, int(c.x)));
            EXPECT_EQ(p.top, std::max(0, int(c.y)));
            EXPECT_EQ(p.right - p.left + 1, c.columns);
            EXPECT_EQ(p.bottom - p.top + 1, c.rows);
            EXPECT_EQ(p.colour, cellColour(1));
        }
        EXPECT_EQ(l.glyphRect.x, 16); // a clipped blit leaves the cell alone
        EXPECT_EQ(l.glyphRect.w, 16);
    }
}

TEST_F(TextTest, ALetterDrawsTheCellOfItsCharacter) {
    struct Case {
        char c;
        int cell;
    };
    const Case cases[] = {{'A', 0},  {'K', 10}, {'T', 19}, {'U', 20}, {'0', 26},
                          {'1', 27}, {',', 28}, {'.', 29}, {'a', 0},  {'7', 0}};
    context->elapsedSeconds = 0.0f;
    for (const Case& c : cases) {
        clearScreen();
        ScrollLetter l = letter(c.c, 200.0f, 200.0f);
        l.update();
        const Painted p = painted();
        EXPECT_EQ(p.count, 256) << c.c;
        EXPECT_EQ(p.colour, cellColour(c.cell)) << c.c;
    }
}

TEST_F(TextTest, ALetterIsDrawnWhereItStoodAndMovesLeftAfterwards) {
    ScrollLetter l = letter('C', 300.0f, 200.0f, 150.0f);
    context->elapsedSeconds = 0.1f;
    l.update();
    EXPECT_EQ(painted().left, 300);
    EXPECT_EQ(l.posX, 300.0f - 150.0f * 0.1f);
    clearScreen();
    l.update();
    EXPECT_EQ(painted().left, 285);
    // A frame without elapsed time draws in the same place and moves nothing.
    context->elapsedSeconds = 0.0f;
    const float x = l.posX;
    clearScreen();
    l.update();
    EXPECT_EQ(painted().left, 270);
    EXPECT_EQ(l.posX, x);
}

TEST_F(TextTest, ALetterBobsOnItsWaveAroundTheRow) {
    // Row 120, amplitude 20, starting phase 7.7: the first sample belongs to phase 7.7.
    ScrollLetter l = letter('D', 300.0f, 120.0f, 120.0f, 7.7f, 20.0f);
    context->elapsedSeconds = 0.25f;
    l.update();
    EXPECT_EQ(l.posY, 0x1.10f0fap+7f); // 136.47
    EXPECT_EQ(painted().top, 136);
    EXPECT_EQ(l.wave.phase, 7.7f + 40.0f * 0.25f);
    EXPECT_EQ(l.wave.offset, 120.0f);
    for (int i = 0; i < 200; ++i) {
        l.update();
        EXPECT_GE(l.posY, 100.0f);
        EXPECT_LE(l.posY, 140.0f);
    }
}

// After a suspended machine resumes: the letter flies 540 000 pixels to the left. Its column
// saturates at the low end of the 16-bit range and nothing is drawn.
TEST_F(TextTest, AnHourLongFrameSaturatesTheColumnAndDrawsNothing) {
    ScrollLetter l = letter('E', 300.0f, 200.0f, 150.0f, 3.0f, 20.0f);
    context->elapsedSeconds = 3600.0f;
    l.update();
    EXPECT_EQ(l.posX, 300.0f - 540000.0f);
    clearScreen();
    l.update();
    EXPECT_EQ(l.drawRect.x, -32768);
    EXPECT_EQ(painted().count, 0);
    // And one moving right as fast.
    ScrollLetter r = letter('E', 300.0f, 200.0f, -150.0f);
    r.update();
    clearScreen();
    r.update();
    EXPECT_EQ(r.drawRect.x, 32767);
    EXPECT_EQ(painted().count, 0);
}

TEST_F(TextTest, AScrollerGivesEachCharacterItsSlotAndPhase) {
    const std::string text = "AB  C1 .";
    const Scroller line(context, font, &text, 240, 90.0f, 0.01f, 40.0f, 2);
    EXPECT_EQ(line.spaceCount, 3u);
    ASSERT_EQ(line.letters.size(), text.size() - line.spaceCount);
    struct Slot {
        char c;
        int slot;
    };
    const Slot slots[] = {{'A', 0}, {'B', 1}, {'C', 4}, {'1', 5}, {'.', 7}};
    for (std::size_t i = 0; i < 5; ++i) {
        const ScrollLetter& l = line.letters[i];
        const Slot& s = slots[i];
        EXPECT_EQ(l.posX, float(640 + 18 * s.slot)) << s.c;
        EXPECT_EQ(l.posY, 240.0f);
        EXPECT_EQ(l.wave.phase, float(2 * s.slot)) << s.c;
        EXPECT_EQ(l.wave.offset, 240.0f);
        EXPECT_EQ(l.wave.amplitude, 40.0f);
        EXPECT_EQ(l.wave.frequency, 0.01f);
        EXPECT_EQ(l.wave.wrapsPerCycle, 1);
        EXPECT_EQ(l.speed, 90.0f);
        EXPECT_EQ(l.phaseRate, 40.0f);
        EXPECT_EQ(l.glyphRect.x, findGlyph(s.c).x);
        EXPECT_EQ(l.glyphRect.y, findGlyph(s.c).y);
        EXPECT_EQ(l.context, context);
        EXPECT_EQ(l.font, font);
    }
    EXPECT_EQ(line.text, &text);
}

TEST_F(TextTest, TheProgramsTextsBecomeOneLetterPerNonSpace) {
    struct Case {
        int index;
        std::size_t length, spaces;
    };
    const Case cases[] = {{0, 59, 9}, {1, 111, 20}, {2, 192, 36}};
    for (const Case& c : cases) {
        const std::string& text = context->scrollTexts[std::size_t(c.index)];
        const Scroller line(context, font, &text, 120, 120.0f, 0.02f, 20.0f, 1);
        EXPECT_EQ(text.size(), c.length);
        EXPECT_EQ(line.spaceCount, c.spaces) << c.index;
        EXPECT_EQ(line.letters.size(), c.length - c.spaces);
        // The last letter stands in the slot of the last character.
        EXPECT_EQ(line.letters.back().posX, float(640 + 18 * (c.length - 1)));
        EXPECT_EQ(line.letters.back().wave.phase, float(c.length - 1));
    }
}

TEST_F(TextTest, ATextWithoutLettersDrawsNothing) {
    for (const std::string& text : {std::string(), std::string("     ")}) {
        Scroller line(context, font, &text, 240, 90.0f, 0.01f, 40.0f, 2);
        EXPECT_TRUE(line.letters.empty());
        EXPECT_EQ(line.spaceCount, text.size());
        context->elapsedSeconds = 1.0f;
        for (int i = 0; i < 10; ++i) {
            line.update();
        }
        EXPECT_EQ(painted().count, 0);
    }
}

// The first letter starts at x = 640, off the screen; it shows from the second frame on.
TEST_F(TextTest, TheFirstLetterShowsFromTheSecondFrame) {
    const std::string text = "A B";
    Scroller line(context, font, &text, 360, 150.0f, 0.02f, 0.0f, 1);
    context->elapsedSeconds = 0.016f;
    line.update();
    EXPECT_EQ(painted().count, 0);
    line.update(); // 640 - 2.4 = 637.6
    const Painted p = painted();
    EXPECT_EQ(p.left, 637);
    EXPECT_EQ(p.top, 360);
    EXPECT_EQ(p.count, 3 * 16);
    EXPECT_EQ(p.colour, cellColour(0));
}

// Spaces and letters move together, drawn before they move: on the 100th frame at 4.6875
// pixels a frame (exact in binary) every glyph stands 464.0625 pixels left of its slot, on row
// 360, and the two spaces leave an empty gap of two slots.
TEST_F(TextTest, TheLineMovesAsOneAndAmplitudeZeroKeepsItOnItsRow) {
    const std::string text = "HI  THERE";
    Scroller line(context, font, &text, 360, 150.0f, 0.02f, 0.0f, 1);
    context->elapsedSeconds = 0.03125f;
    for (int frame = 0; frame < 100; ++frame) {
        clearScreen();
        line.update();
        for (const ScrollLetter& l : line.letters) {
            ASSERT_EQ(l.posY, 360.0f) << frame;
        }
    }
    const int slots[] = {0, 1, 4, 5, 6, 7, 8};
    for (int s : slots) {
        const int x = 175 + 18 * s; // 640 + 18 s - 464.0625, truncated
        EXPECT_NE(rgbAt(screen, x, 360), 0u) << s;
        EXPECT_NE(rgbAt(screen, x + 15, 375), 0u) << s;
        EXPECT_EQ(rgbAt(screen, x - 1, 367), 0u) << s;
        EXPECT_EQ(rgbAt(screen, x + 16, 367), 0u) << s;
    }
    for (int x = 175 + 18 * 2; x < 175 + 18 * 4; ++x) {
        EXPECT_EQ(rgbAt(screen, x, 367), 0u) << x;
    }
    const Painted p = painted();
    EXPECT_EQ(p.count, 7 * 256);
    EXPECT_EQ(p.top, 360);
    EXPECT_EQ(p.bottom, 375);
}

// A 192-character line at frequency 0.02 (wrap length 50): starting phases past 50 lose one wrap
// length per frame and then give exactly the heights of the reduced phase.
TEST_F(TextTest, StartingPhasesBeyondTheWrapLengthGiveTheHeightsOfTheReducedPhase) {
    const std::string text(192, 'A');
    Scroller line(context, font, &text, 120, 120.0f, 0.02f, 20.0f, 1);
    context->elapsedSeconds = 0.0f;
    line.update();
    for (std::size_t i = 0; i < line.letters.size(); ++i) {
        const double expected = 120.0 + 20.0 * std::sin(2.0 * M_PI * 0.02 * double(i));
        EXPECT_NEAR(line.letters[i].posY, expected, 1e-3) << i;
    }
    for (int frame = 0; frame < 3; ++frame) {
        line.update();
    }
    EXPECT_EQ(line.letters[191].wave.phase, 41.0f);
    EXPECT_EQ(line.letters[191].posY, line.letters[41].posY);
    EXPECT_EQ(line.letters[141].posY, line.letters[41].posY);
}

} // namespace
