// What the look check is built from: the frame hash, the screen packed as R, G, B bytes, the
// tolerant rule, the pixel archive and the finding of the SDL stack.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"
#include "tests/look/FrameArchive.h"
#include "tests/look/FrameCompare.h"
#include "tests/look/LookRule.h"
#include "tests/look/SdlStack.h"

namespace {

// A frame of 100 x 10 pixels: 1 % of it is 10 pixels.
constexpr std::size_t fixturePixels = 1000;

// The ramp repeats every 50 bytes, which is no multiple of 3, so neighbouring channels and pixels
// hold different values and a mix-up between them shows in a comparison.
std::vector<std::uint8_t> gradient(std::size_t pixels) {
    std::vector<std::uint8_t> rgb(pixels * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i) {
        rgb[i] = static_cast<std::uint8_t>(100 + i % 50); // room for +-3 either way
    }
    return rgb;
}

} // namespace

TEST(FrameHash, IsSixtyFourBitFnv1a) {
    const struct {
        const char* bytes;
        std::uint64_t hash;
    } cases[] = {
        {"", 0xcbf29ce484222325ull},
        {"a", 0xaf63dc4c8601ec8cull},
        {"foobar", 0x85944171f73967e8ull},
    };
    for (const auto& c : cases) {
        // strlen leaves out the terminating zero. Hashing it as well would give other values than
        // the ones listed.
        EXPECT_EQ(fnv1a64(reinterpret_cast<const std::uint8_t*>(c.bytes), std::strlen(c.bytes)),
                  c.hash)
            << '"' << c.bytes << '"';
    }
}

TEST(FrameHash, IsFnv1aOfTheRowsFnv1aHashesInEveryRowCount) {
    // One to seven rows: four rows hashed side by side, and the rows left over.
    const std::vector<std::uint8_t> rgb = gradient(7 * 5);
    // Five pixels of 3 bytes. The seven rows start at the values 100, 115, 130, 145, 110, 125 and
    // 140, so no two are alike and taking them in the wrong order changes the hash.
    const std::size_t rowBytes = 15;
    // Heights 1 to 3 have only left-over rows, 4 is one full group, and 5 to 7 add one to three
    // left-over rows to that group.
    for (std::size_t height = 1; height <= 7; ++height) {
        std::vector<std::uint8_t> rowHashes;
        for (std::size_t y = 0; y < height; ++y) {
            const std::uint64_t row = fnv1a64(rgb.data() + y * rowBytes, rowBytes);
            for (int b = 0; b < 8; ++b) {
                // Lowest byte first by shifting, so the expected value does not depend on the
                // machine's byte order. Seven rows give 56 bytes, which are then hashed once more.
                rowHashes.push_back(static_cast<std::uint8_t>(row >> (8 * b)));
            }
        }
        EXPECT_EQ(frameHash(rgb.data(), rowBytes, height),
                  fnv1a64(rowHashes.data(), rowHashes.size()))
            << height << " rows";
    }
}

TEST(FrameCompare, TwoLevelsOnOnePercentPassMoreOfEitherFails) {
    // Each change: `count` pixels from `first` on, `levels` added to one channel (negative:
    // taken off), every fourth pixel from there so that they are not neighbours.
    struct Change {
        std::size_t first, count, channel;
        int levels;
    };
    const struct {
        const char* name;
        std::vector<Change> changes;
        // Counts pixels, not channels: the case that changes red and green of the same ten pixels
        // expects 10, not 20.
        std::size_t pixelsDiffering;
        // The largest change of a single channel, without its sign: -3 counts as 3, and +2 in one
        // channel with -1 in another gives 2, not their sum.
        int maxLevels;
        bool passes;
    } cases[] = {
        {"equal", {}, 0, 0, true},
        {"2 levels up on 1 %", {{0, 10, 0, 2}}, 10, 2, true},
        {"2 levels down, blue, on 1 %", {{1, 10, 2, -2}}, 10, 2, true},
        {"two channels of the same pixels", {{0, 10, 0, 2}, {0, 10, 1, -1}}, 10, 2, true},
        {"3 levels on one pixel", {{5, 1, 1, 3}}, 1, 3, false},
        {"3 levels down on one pixel", {{5, 1, 1, -3}}, 1, 3, false},
        {"1 level on 11 pixels", {{0, 11, 0, 1}}, 11, 1, false},
        {"2 levels on 1 %, 1 level on one more", {{0, 10, 0, 2}, {200, 1, 2, 1}}, 11, 2, false},
    };
    const std::vector<std::uint8_t> reference = gradient(fixturePixels);
    for (const auto& c : cases) {
        std::vector<std::uint8_t> frame = reference;
        for (const Change& change : c.changes) {
            for (std::size_t n = 0; n < change.count; ++n) {
                // For {1, 10, 2, -2} the last step, n = 9, lands on pixel 1 + 36 = 37 and byte 3 *
                // 37 + 2 = 113, which goes from 113 to 111. The lone pixel 200 of the last case
                // lies outside the run 0 to 36, so it adds an eleventh.
                std::uint8_t& byte = frame[3 * (change.first + 4 * n) + change.channel];
                byte = static_cast<std::uint8_t>(byte + change.levels);
            }
        }
        const FrameDifference difference =
            compareRgb(frame.data(), reference.data(), fixturePixels);
        EXPECT_EQ(difference.pixelsDiffering, c.pixelsDiffering) << c.name;
        EXPECT_EQ(difference.maxLevels, c.maxLevels) << c.name;
        // The total is passed along because the limit is a share of the frame: 10 of 1000 pixels
        // is still allowed, 11 is not, even at 1 level.
        EXPECT_EQ(withinTolerance(difference, fixturePixels), c.passes) << c.name;
    }
}

TEST(FrameCompare, PacksAnyByteOrderWithoutRowPaddingAndRefusesOtherFormats) {
    // 3 x 2 pixels: a 24-bit row is 9 bytes, padded to a pitch of 12.
    const std::vector<std::uint8_t> expected = {10,  20,  30,  40,  50,  60,  70,  80,  90,
                                                100, 110, 120, 130, 140, 150, 160, 170, 180};
    const struct {
        int bits;
        Uint32 r, g, b;
    } formats[] = {
        {24, 0xFF0000, 0x00FF00, 0x0000FF},
        {24, 0x0000FF, 0x00FF00, 0xFF0000},
        {32, 0x00FF0000, 0x0000FF00, 0x000000FF},
        {32, 0x000000FF, 0x0000FF00, 0x00FF0000},
    };
    for (const auto& f : formats) {
        // The masks move red, green and blue to other bytes of the pixel, and the 32-bit formats
        // leave one byte unused. The packed result must be the same for all four.
        SDL_Surface* surface = SDL_CreateRGBSurface(SDL_SWSURFACE, 3, 2, f.bits, f.r, f.g, f.b, 0);
        ASSERT_NE(surface, nullptr);
        for (int i = 0; i < 6; ++i) {
            const std::size_t at = static_cast<std::size_t>(3 * i);
            SDL_Rect pixel = {static_cast<Sint16>(i % 3), static_cast<Sint16>(i / 3), 1, 1};
            // Drawing through SDL keeps masks and pitch out of the test's own arithmetic. Pixel i
            // = 4, for example, is column 1 of row 1 and takes expected[12] to expected[14]: 130,
            // 140, 150.
            SDL_FillRect(
                surface, &pixel,
                SDL_MapRGB(surface->format, expected[at], expected[at + 1], expected[at + 2]));
        }
        std::vector<std::uint8_t> rgb;
        EXPECT_TRUE(packRgb(surface, rgb)) << f.bits << " bits";
        EXPECT_EQ(rgb, expected) << f.bits << " bits, red mask " << std::hex << f.r;
        SDL_FreeSurface(surface);
    }
    // These masks give red 5 bits, green 6 and blue 5, so no channel fills a byte and packRgb has
    // to refuse the surface.
    SDL_Surface* sixteen = SDL_CreateRGBSurface(SDL_SWSURFACE, 3, 2, 16, 0xF800, 0x07E0, 0x1F, 0);
    ASSERT_NE(sixteen, nullptr);
    // Filled beforehand, so that the check below shows a refusal leaves the caller's buffer as it
    // was.
    std::vector<std::uint8_t> rgb = {1, 2, 3};
    EXPECT_FALSE(packRgb(sixteen, rgb));
    EXPECT_EQ(rgb, (std::vector<std::uint8_t>{1, 2, 3}));
    SDL_FreeSurface(sixteen);
}

TEST(FrameArchive, GivesBackEveryFrameAndNoticesACutOffFile) {
    ScratchDir scratch;
    // Three frames of 100 x 10: a gradient, the same with a patch changed, then all new.
    std::vector<std::vector<std::uint8_t>> frames(3, gradient(fixturePixels));
    // Bytes 300 to 329 are the first ten pixels of the second row. The gradient never holds a 7,
    // so each of these bytes really changes.
    std::fill(frames[1].begin() + 300, frames[1].begin() + 330, std::uint8_t{7});
    // 255 is odd, so no byte equals its own complement and the third frame differs from the first
    // in every byte.
    for (std::uint8_t& byte : frames[2]) {
        byte = static_cast<std::uint8_t>(255 - byte);
    }
    {
        std::string error;
        FrameArchiveWriter writer;
        ASSERT_TRUE(writer.open("look.archive", 100, 10, error)) << error;
        for (const auto& frame : frames) {
            ASSERT_TRUE(writer.add(frame, error)) << error;
        }
        EXPECT_FALSE(fs::exists("look.archive")) << "only once it is complete";
        ASSERT_TRUE(writer.commit(error)) << error;
    }
    // A default-made iterator is the end, so the distance is the number of entries. The count
    // includes whatever lies in the current directory, so it holds only if that was empty before
    // the archive was written.
    EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1)
        << "the partial file is gone";

    std::string error;
    FrameArchiveReader reader;
    ASSERT_TRUE(reader.open("look.archive", error)) << error;
    EXPECT_EQ(reader.width, 100);
    EXPECT_EQ(reader.height, 10);
    for (std::size_t k = 0; k < frames.size(); ++k) {
        ASSERT_TRUE(reader.next(error)) << k << ": " << error;
        EXPECT_EQ(reader.frame, frames[k]) << "frame " << k;
    }
    // False alone does not tell an end from a failure. A complete archive also sets ended and
    // leaves error empty, and show_look relies on the empty error to tell the two apart.
    EXPECT_FALSE(reader.next(error));
    EXPECT_TRUE(reader.ended);
    EXPECT_EQ(error, "");

    // Cut off inside the last frame (two frames whole), and right before the end mark.
    const auto size = fs::file_size("look.archive");
    const struct {
        std::uintmax_t bytes;
        std::uint32_t framesWhole;
    } cuts[] = {{size - 20, 2}, {size - 8, 3}};
    for (const auto& cut : cuts) {
        // The second cut finds the first one's copy in place, and without overwrite_existing the
        // copy would throw.
        fs::copy_file("look.archive", "cut.archive", fs::copy_options::overwrite_existing);
        fs::resize_file("cut.archive", cut.bytes);
        FrameArchiveReader cutReader;
        // Fresh for each cut: a message left from the first would satisfy the check for the
        // second.
        std::string cutError;
        ASSERT_TRUE(cutReader.open("cut.archive", cutError)) << cutError;
        while (cutReader.next(cutError)) {
        }
        EXPECT_EQ(cutReader.framesRead, cut.framesWhole) << "cut to " << cut.bytes << " bytes";
        EXPECT_NE(cutError, "") << "cut to " << cut.bytes << " bytes";
        EXPECT_FALSE(cutReader.ended) << "cut to " << cut.bytes << " bytes";
    }
}

TEST(FrameArchive, AnUnfinishedArchiveLeavesNothingAndAWrongFrameIsRefused) {
    ScratchDir scratch;
    std::string error;
    {
        FrameArchiveWriter writer;
        ASSERT_TRUE(writer.open("look.archive", 100, 10, error)) << error;
        ASSERT_TRUE(writer.add(gradient(fixturePixels), error)) << error;
        // One pixel short: 999 * 3 = 2997 bytes against 100 * 10 * 3 = 3000.
        EXPECT_FALSE(writer.add(gradient(fixturePixels - 1), error));
        EXPECT_EQ(error, "a frame of 2997 bytes, not 3000");
    } // never committed
    EXPECT_TRUE(fs::is_empty(".")) << "no partial file";

    // The temporary stream is closed at the end of this statement, so the text is in the file
    // before the reader opens it.
    std::ofstream("other.file") << "BWZ-LOOX and more";
    FrameArchiveReader reader;
    EXPECT_FALSE(reader.open("other.file", error));
    EXPECT_EQ(error, "other.file is not a look archive (made by show_look --write-reference)");
}

TEST(SdlStack, FindsTheSdl2LibraryUnderSdl12CompatWhileSdlRuns) {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    // Must come between SDL_Init and SDL_Quit, since it looks at the libraries loaded at that
    // moment. The result holds its own strings and can be read after the quit.
    const SdlStack stack = detectSdlStack();
    SDL_Quit();
    EXPECT_TRUE(stack.sdl12Version.starts_with("1.2.")) << stack.sdl12Version;
    // sdl12-compat runs on libSDL2-2.0, real SDL 2 or sdl2-compat, which reports 2.x.
    EXPECT_NE(stack.sdl2Library.find("libSDL2-2.0.so"), std::string::npos) << stack.describe();
    EXPECT_TRUE(stack.sdl2Version.starts_with("2.")) << stack.describe();
}

TEST(LookRule, ExactOnSdl2TolerantOnlyOnSdl3WithAnArchive) {
    SdlStack sdl2;
    sdl2.sdl12Version = "1.2.60";
    sdl2.sdl2Library = "/lib/x86_64-linux-gnu/libSDL2-2.0.so.0";
    sdl2.sdl2Version = "2.26.5";
    // The copy keeps the SDL 2 library's path, as sdl2-compat is loaded under that name too. What
    // sets the two stacks apart is sdl3Library, which blendIsSdl3 tests.
    SdlStack sdl3 = sdl2;
    sdl3.sdl2Version = "2.32.74";
    sdl3.sdl3Library = "/lib/x86_64-linux-gnu/libSDL3.so.0";
    const struct {
        const SdlStack* stack;
        LookMode mode;
        bool tolerant;
        const char* refusalSays; // empty: the mode runs
    } cases[] = {
        {&sdl2, LookMode::compare, false, ""},
        {&sdl2, LookMode::reference, false, ""}, // an archive never makes SDL 2 tolerant
        {&sdl2, LookMode::update, false, ""},
        {&sdl2, LookMode::writeReference, false, ""},
        {&sdl3, LookMode::reference, true, ""},
        {&sdl3, LookMode::compare, false, "a reference archive is needed"},
        {&sdl3, LookMode::update, false, "made only where sdl12-compat draws on SDL 2"},
        {&sdl3, LookMode::writeReference, false, "made only where sdl12-compat draws on SDL 2"},
    };
    for (const auto& c : cases) {
        const LookRule rule = chooseLookRule(*c.stack, c.mode);
        // Indexed by the mode's numeric value, so the names must stand in the order of LookMode's
        // enumerators, or a failing case is reported under the wrong mode.
        const char* modes[] = {"compare", "--update", "--write-reference", "--reference"};
        const std::string name =
            std::string(c.stack == &sdl3 ? "SDL 3, " : "SDL 2, ") + modes[static_cast<int>(c.mode)];
        EXPECT_EQ(rule.tolerant, c.tolerant) << name;
        // A mode that runs has no refusal and a reason that opens with the rule's name. A refused
        // one must say why and name the SDL 3 library found.
        if (*c.refusalSays == '\0') {
            EXPECT_EQ(rule.refusal, "") << name;
            EXPECT_TRUE(rule.reason.starts_with(c.tolerant ? "tolerant" : "exact")) << name;
        } else {
            EXPECT_NE(rule.refusal.find(c.refusalSays), std::string::npos) << rule.refusal;
            EXPECT_NE(rule.refusal.find("libSDL3.so.0"), std::string::npos) << rule.refusal;
        }
    }
}
