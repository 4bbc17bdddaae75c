// The twelve images as the program carries them: the embedded PNG bytes, decoded from memory
// the way the demo decodes them, checked against what the scenes expect of their art.
// The art itself comes from tools/make_art.py.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <utility>
#include <vector>

#include "base/EmbeddedImages.h"

namespace {

// Checks the embedded art on two levels: the raw PNG header fields and the decoded pixels. A name
// is resolved to its embedded bytes, which go either through the header reader or through the
// decoder into a Picture, a grid that the tests walk pixel by pixel. The tables of formats and
// silhouettes hold the expected numbers, so a change to the art has to be matched there. The tests
// share only these constant tables; each decodes its own copies, so they can run in any order.
struct Rgba {
    int r, g, b, a;
    bool operator==(const Rgba&) const = default;
};

// Lets the assertions print a colour in their failure messages.
std::ostream& operator<<(std::ostream& out, const Rgba& c) {
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}

// Alpha is not compared, so callers check it separately where it matters.
bool sameColour(Rgba c, int r, int g, int b) {
    return c.r == r && c.g == g && c.b == b;
}

// One decoded image as plain RGBA pixels, row by row.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<Rgba> pixels;
    // Pixels lie row by row, so in a picture 4 wide (3, 1) is index 1 * 4 + 3 = 7. There is no
    // bounds check: x must be below width and y below height.
    Rgba at(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
};

// Returns a reference, so there is nothing to hand back for an unknown name. ADD_FAILURE only
// records the failure and carries on, hence the abort after it, which ends the whole test program.
const EmbeddedImage& embedded(const char* name) {
    const EmbeddedImage* image = findEmbeddedImage(name);
    if (image == nullptr) {
        ADD_FAILURE() << "no embedded image " << name;
        std::abort();
    }
    return *image;
}

// IMG_Load_RW over the embedded bytes, as at start; the pixels read back through the
// surface's own format.
Picture decodeRgba(const char* name) {
    const EmbeddedImage& image = embedded(name);
    // The stream reads the embedded bytes in place, without a copy.
    SDL_RWops* stream = SDL_RWFromConstMem(image.bytes, static_cast<int>(image.size));
    // The 1 hands the stream over to IMG_Load_RW, which closes it whether or not decoding
    // succeeds, so it is not freed here.
    SDL_Surface* surface = IMG_Load_RW(stream, 1);
    Picture picture;
    if (surface == nullptr) {
        ADD_FAILURE() << name << " does not decode: " << IMG_GetError();
        // The picture is still empty here, with width and height 0 and no pixels.
        return picture;
    }
    // The loop below steps four bytes a pixel and relies on this format.
    EXPECT_EQ(surface->format->BytesPerPixel, 4) << name;
    EXPECT_NE(surface->format->Amask, 0u) << name;
    picture.width = surface->w;
    picture.height = surface->h;
    // SDL wants a surface locked while its pixels are accessed directly; the unlock comes before
    // the surface is freed.
    SDL_LockSurface(surface);
    for (int y = 0; y < surface->h; ++y) {
        // pitch is the length of a row in bytes and may include padding, so rows are found by it
        // and not by 4 * width.
        const Uint8* row = static_cast<const Uint8*>(surface->pixels) + y * surface->pitch;
        for (int x = 0; x < surface->w; ++x) {
            Uint32 pixel = 0;
            // Copying the bytes avoids reading a Uint32 through a Uint8 pointer, with its
            // alignment and aliasing rules.
            std::memcpy(&pixel, row + 4 * x, 4);
            Uint8 r = 0, g = 0, b = 0, a = 0;
            // SDL_GetRGBA applies the surface's own masks, so the channel order in memory does not
            // matter.
            SDL_GetRGBA(pixel, surface->format, &r, &g, &b, &a);
            picture.pixels.push_back({r, g, b, a});
        }
    }
    SDL_UnlockSurface(surface);
    SDL_FreeSurface(surface);
    return picture;
}

// The fields of the PNG header chunk, read from the file's bytes.
struct PngHeader {
    Uint32 width, height;
    int bitDepth, colourType, compression, filter, interlace;
};

// PNG stores its integers most significant byte first: 00 00 02 80 gives 2 * 256 + 128 = 640. Each
// byte is widened to Uint32 before the shift, so a high first byte does not run into the sign bit
// of an int.
Uint32 bigEndian32(const unsigned char* p) {
    return (Uint32(p[0]) << 24) | (Uint32(p[1]) << 16) | (Uint32(p[2]) << 8) | Uint32(p[3]);
}

PngHeader readHeader(const EmbeddedImage& image) {
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // 33 bytes are the 8 of the signature and the whole header chunk: 4 of length, 4 of type, 13
    // of data and 4 of checksum.
    EXPECT_GE(image.size, 33u) << image.name;
    EXPECT_EQ(std::memcmp(image.bytes, signature, 8), 0) << image.name << " is not a PNG";
    EXPECT_EQ(bigEndian32(image.bytes + 8), 13u) << image.name;
    EXPECT_EQ(std::memcmp(image.bytes + 12, "IHDR", 4), 0) << image.name;
    // The chunk's data starts after signature, length and type: 8 + 4 + 4 = 16.
    const unsigned char* h = image.bytes + 16;
    return {bigEndian32(h), bigEndian32(h + 4), h[8], h[9], h[10], h[11], h[12]};
}

struct ImageFormat {
    const char* name;
    int width, height;
    std::size_t budget; // bytes at most: the whole embedded art stays small
};

// The names are the ones the images are embedded under. A file of exactly its budget still passes.
const ImageFormat formats[] = {
    {"spark", 4, 4, 127},
    {"dot", 2, 2, 105},
    {"purple_background", 640, 480, 13523},
    {"brown_background", 640, 480, 62550},
    {"yellow_font", 160, 48, 2525},
    {"blue_font", 160, 48, 2525},
    {"big_logo", 200, 210, 8430},
    {"small_logo", 40, 42, 1295},
    {"sky", 300, 480, 42825},
    {"hills", 300, 480, 1508},
    {"trees", 300, 480, 38777},
    {"grass", 300, 480, 39684},
};

// The header is read directly because decoding would hide some of this: an interlaced file gives
// the same pixels as a plain one. The decoded size is then compared with the same table row.
TEST(ImageArt, EveryImageIsAnUninterlacedEightBitRgbaPngOfItsSize) {
    for (const ImageFormat& format : formats) {
        SCOPED_TRACE(format.name);
        const EmbeddedImage& image = embedded(format.name);
        const PngHeader header = readHeader(image);
        EXPECT_EQ(header.width, Uint32(format.width));
        EXPECT_EQ(header.height, Uint32(format.height));
        EXPECT_EQ(header.bitDepth, 8);
        EXPECT_EQ(header.colourType, 6); // truecolour with alpha
        EXPECT_EQ(header.compression, 0);
        EXPECT_EQ(header.filter, 0);
        EXPECT_EQ(header.interlace, 0);
        EXPECT_LE(image.size, format.budget);
        const Picture picture = decodeRgba(format.name);
        EXPECT_EQ(picture.width, format.width);
        EXPECT_EQ(picture.height, format.height);
    }
}

TEST(ImageArt, SparkAndDotHaveTheirExactPixels) {
    // Indexed as [y][x], so each inner group is one row of the image.
    const int sparkAlpha[4][4] = {
        {98, 0, 0, 0}, {98, 190, 255, 0}, {98, 255, 190, 45}, {98, 190, 190, 45}};
    const Picture spark = decodeRgba("spark");
    // An image that did not decode has width 0, and this stops the test before at() reads from an
    // empty vector.
    ASSERT_EQ(spark.width, 4);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            const Rgba c = spark.at(x, y);
            EXPECT_EQ(c.a, sparkAlpha[y][x]) << x << "," << y;
            // The colour stored under a fully transparent pixel is left free.
            if (c.a > 0) {
                EXPECT_TRUE(sameColour(c, 255, 197, 42)) << x << "," << y << " " << c;
            }
        }
    }
    const Picture dot = decodeRgba("dot");
    ASSERT_EQ(dot.width, 2);
    EXPECT_EQ(dot.at(0, 0), (Rgba{96, 96, 96, 129}));
    EXPECT_EQ(dot.at(1, 0), (Rgba{90, 90, 90, 254}));
    EXPECT_EQ(dot.at(0, 1), (Rgba{65, 65, 65, 192}));
    EXPECT_EQ(dot.at(1, 1), (Rgba{60, 60, 60, 207}));
}

TEST(ImageArt, SkyPassesThroughItsStopsSmoothlyAndEndsInSolidOrange) {
    const Picture sky = decodeRgba("sky");
    ASSERT_EQ(sky.height, 480);
    // Once each row is known to be one opaque colour, the checks below need to look at column 0
    // only.
    for (int y = 0; y < sky.height; ++y) {
        for (int x = 0; x < sky.width; ++x) {
            ASSERT_EQ(sky.at(x, y), sky.at(0, y)) << "row " << y << " is not one colour";
        }
        ASSERT_EQ(sky.at(0, y).a, 255) << "row " << y;
    }
    EXPECT_EQ(sky.at(0, 0), (Rgba{255, 246, 171, 255}));
    EXPECT_EQ(sky.at(0, 120), (Rgba{255, 200, 97, 255}));
    EXPECT_EQ(sky.at(0, 240), (Rgba{255, 152, 23, 255}));
    for (int y = 277; y < sky.height; ++y) {
        EXPECT_EQ(sky.at(0, y), (Rgba{255, 138, 0, 255})) << "row " << y;
    }
    for (int y = 1; y < 277; ++y) { // darkening row by row, no visible step
        const Rgba above = sky.at(0, y - 1), here = sky.at(0, y);
        EXPECT_EQ(here.r, 255) << "row " << y;
        EXPECT_LE(here.g, above.g) << "row " << y;
        EXPECT_LE(here.b, above.b) << "row " << y;
        // Blue falls from 171 to 97 over the first 120 rows, about 0.6 a row, so a limit of 2
        // leaves room for rounding but not for a visible band.
        EXPECT_LE(above.g - here.g, 2) << "row " << y;
        EXPECT_LE(above.b - here.b, 2) << "row " << y;
    }
}

// The first opaque row of a column, or the height when the column is clear.
int topOf(const Picture& p, int x) {
    for (int y = 0; y < p.height; ++y) {
        if (p.at(x, y).a != 0) {
            return y;
        }
    }
    // The height, 480 for these layers, lies outside the range the hills test allows, so a clear
    // column fails there.
    return p.height;
}

// Rows in which column x and column x2 differ in alpha.
int columnDifference(const Picture& p, int x, int x2) {
    int n = 0;
    for (int y = 0; y < p.height; ++y) {
        // For two columns that are solid below their tops, this count is the difference in height:
        // tops at rows 210 and 212 give 2.
        n += p.at(x, y).a != p.at(x2, y).a ? 1 : 0;
    }
    return n;
}

struct Silhouette {
    const char* name;
    int r, g, b;
    int topFrom, topTo; // the highest opaque pixel lies in these rows
    int solidFrom;      // every row from here down is opaque across the tile
};

// The grass has equal limits, so its highest pixel must lie exactly in row 392.
const Silhouette silhouettes[] = {
    {"hills", 0, 0, 0, 200, 240, 240},
    {"trees", 72, 72, 72, 170, 178, 319},
    {"grass", 145, 205, 145, 392, 392, 427},
};

TEST(ImageArt, LandscapeLayersAreSolidSilhouettesThatTileWithoutASeam) {
    for (const Silhouette& layer : silhouettes) {
        SCOPED_TRACE(layer.name);
        const Picture p = decodeRgba(layer.name);
        ASSERT_EQ(p.width, 300);
        int top = p.height;
        for (int y = 0; y < p.height; ++y) {
            for (int x = 0; x < p.width; ++x) {
                const Rgba c = p.at(x, y);
                ASSERT_TRUE(c.a == 0 || c.a == 255) << x << "," << y << " alpha " << c.a;
                if (c.a == 255) {
                    ASSERT_TRUE(sameColour(c, layer.r, layer.g, layer.b)) << x << "," << y << c;
                    top = std::min(top, y);
                }
                if (y >= layer.solidFrom) {
                    ASSERT_EQ(c.a, 255) << x << "," << y;
                }
            }
        }
        EXPECT_GE(top, layer.topFrom);
        EXPECT_LE(top, layer.topTo);
        // Column 0 continues column 299: the join is no rougher than any inside the tile.
        int roughest = 0;
        for (int x = 0; x + 1 < p.width; ++x) {
            roughest = std::max(roughest, columnDifference(p, x, x + 1));
        }
        // Measuring the join against the layer's own roughness lets one rule serve both smooth
        // hills and jagged trees.
        EXPECT_LE(columnDifference(p, p.width - 1, 0), roughest);
    }
}

TEST(ImageArt, HillsRiseFromOneRidgeLineThatJoinsAcrossTheSeam) {
    const Picture hills = decodeRgba("hills");
    ASSERT_EQ(hills.width, 300);
    for (int x = 0; x < hills.width; ++x) {
        const int ridge = topOf(hills, x);
        EXPECT_GE(ridge, 200) << "column " << x;
        EXPECT_LE(ridge, 240) << "column " << x;
        // With no holes below it, the ridge row alone describes the whole column.
        for (int y = ridge; y < hills.height; ++y) {
            ASSERT_EQ(hills.at(x, y).a, 255) << "hole below the ridge at " << x << "," << y;
        }
        const int next = topOf(hills, (x + 1) % hills.width); // wraps from 299 to 0
        EXPECT_LE(std::abs(next - ridge), 2) << "step in the ridge after column " << x;
    }
}

TEST(ImageArt, PurpleBackgroundHasFlatBandsUnderABlackGrain) {
    const Picture p = decodeRgba("purple_background");
    ASSERT_EQ(p.width, 640);
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            const Rgba c = p.at(x, y);
            ASSERT_EQ(c.a, 255) << x << "," << y;
            // The grain is one pixel in four, where both coordinates are odd. Row 0 is even and so
            // free of grain, which makes it the reference for its columns.
            if ((x & 1) != 0 && (y & 1) != 0) {
                ASSERT_TRUE(sameColour(c, 0, 0, 0)) << x << "," << y << c;
            } else {
                ASSERT_EQ(c, p.at(x, 0)) << "the colour changes down column " << x;
            }
        }
    }
    EXPECT_TRUE(sameColour(p.at(0, 0), 58, 2, 71)) << p.at(0, 0);
    EXPECT_TRUE(sameColour(p.at(320, 0), 16, 28, 84)) << p.at(320, 0);
    // A few flat bands, each of them wide; purple turns steadily to blue up to the middle.
    std::vector<int> bandWidths{1};
    // Measures runs of equal colour along row 0. Column 0 is already counted in the first band, so
    // colours A, A, B give widths 2 and 1.
    for (int x = 1; x < p.width; ++x) {
        const Rgba c = p.at(x, 0), before = p.at(x - 1, 0);
        if (c == before) {
            ++bandWidths.back();
        } else {
            bandWidths.push_back(1);
        }
        if (x <= 320) {
            EXPECT_LE(c.r, before.r) << x;
            EXPECT_GE(c.g, before.g) << x;
            EXPECT_GE(c.b, before.b) << x;
        }
    }
    EXPECT_GE(bandWidths.size(), 3u);
    EXPECT_LE(bandWidths.size(), 24u);
    for (std::size_t i = 0; i < bandWidths.size(); ++i) {
        // Bands of 16 columns alone would allow 640 / 16 = 40 of them, so the limit of 24 above is
        // a rule of its own.
        EXPECT_GE(bandWidths[i], 16) << "band " << i;
    }
}

TEST(ImageArt, BrownBackgroundIsADarkDiagonalGradientWithDarkerOddRows) {
    const Picture p = decodeRgba("brown_background");
    ASSERT_EQ(p.width, 640);
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            const Rgba c = p.at(x, y);
            ASSERT_EQ(c.a, 255) << x << "," << y;
            ASSERT_LE(std::max({c.r, c.g, c.b}), 110) << "too bright at " << x << "," << y;
            if ((y & 1) != 0) {
                const Rgba even = p.at(x, y - 1);
                for (const auto& [odd, above] :
                     {std::pair{c.r, even.r}, {c.g, even.g}, {c.b, even.b}}) {
                    // An odd row is 7/8 as bright as the row above it, within one level. For 80
                    // above, 7 * 80 = 560, so 69, 70 and 71 pass (552, 560 and 568).
                    ASSERT_NEAR(odd * 8.0, above * 7.0, 8.0) << x << "," << y;
                }
            }
        }
    }
    // Both samples are taken from even rows, which are not darkened.
    const Rgba lowerLeft = p.at(0, 478), upperRight = p.at(639, 0);
    EXPECT_TRUE(lowerLeft.r >= lowerLeft.g && lowerLeft.g > lowerLeft.b) << "olive" << lowerLeft;
    EXPECT_TRUE(upperRight.r > upperRight.g && upperRight.b > upperRight.g) << "plum" << upperRight;
}

TEST(ImageArt, LogosAreTheGroupRedOnAClearGroundAndTheSmallOneIsCrisp) {
    for (const char* name : {"big_logo", "small_logo"}) {
        SCOPED_TRACE(name);
        const Picture p = decodeRgba(name);
        int visible = 0, opaque = 0;
        for (int y = 0; y < p.height; ++y) {
            for (int x = 0; x < p.width; ++x) {
                const Rgba c = p.at(x, y);
                if (c.a > 0) {
                    ASSERT_TRUE(sameColour(c, 226, 0, 33)) << x << "," << y << c;
                    ++visible;
                    opaque += c.a == 255 ? 1 : 0;
                }
            }
        }
        const int area = p.width * p.height;
        // For the big logo the area is 200 * 210 = 42000, so more than 14000 pixels must be
        // visible.
        EXPECT_GT(visible, area / 3) << "a bold emblem, not a thin drawing";
        EXPECT_LT(visible, area) << "a clear ground around it";
        // Soft edges only: a blurred downscale would leave many half-covered pixels.
        EXPECT_GE(opaque * 3, visible * 2);
        EXPECT_EQ(p.at(0, p.height - 1).a, 0); // the shield's foot leaves the corners clear
        EXPECT_EQ(p.at(p.width - 1, p.height - 1).a, 0);
    }
}

TEST(ImageArt, FontSheetsHoldThirtyGlyphsInsideTheirCells) {
    const Picture yellow = decodeRgba("yellow_font");
    const Picture blue = decodeRgba("blue_font");
    for (const Picture* sheet : {&yellow, &blue}) {
        ASSERT_EQ(sheet->width, 160);
        ASSERT_EQ(sheet->height, 48);
        for (int cell = 0; cell < 30; ++cell) {
            SCOPED_TRACE(cell);
            // The sheet has ten cells to a row: cell 27 starts at x = 16 * 7 = 112, y = 16 * 2 =
            // 32.
            const int cx = 16 * (cell % 10), cy = 16 * (cell / 10);
            int inked = 0;
            for (int y = 0; y < 16; ++y) {
                for (int x = 0; x < 16; ++x) {
                    // A clear border of one pixel leaves 14 by 14 for the glyph and keeps
                    // neighbouring glyphs apart.
                    const bool margin = x == 0 || y == 0 || x == 15 || y == 15;
                    const int a = sheet->at(cx + x, cy + y).a;
                    inked += a != 0 ? 1 : 0;
                    EXPECT_FALSE(margin && a != 0) << "ink in the margin at " << x << "," << y;
                }
            }
            EXPECT_GE(inked, 12) << "an empty cell";
        }
    }
    // The heart (cell 26) and the star (cell 27) are the same in both sheets.
    for (int cell : {26, 27}) {
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                const int px = 16 * (cell % 10) + x, py = 16 * (cell / 10) + y;
                ASSERT_EQ(yellow.at(px, py), blue.at(px, py)) << cell << ": " << x << "," << y;
            }
        }
    }
}

// Average colour of the inked pixels of one cell.
Rgba cellTone(const Picture& sheet, int cell) {
    long r = 0, g = 0, b = 0, n = 0;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const Rgba c = sheet.at(16 * (cell % 10) + x, 16 * (cell / 10) + y);
            // Inked pixels count equally, however faint; their alpha does not weight the average.
            if (c.a > 0) {
                r += c.r, g += c.g, b += c.b, ++n;
            }
        }
    }
    // An empty cell would divide by zero; with n at 1 it comes out black, which fails the tone
    // checks below.
    n = std::max(n, 1L);
    return {int(r / n), int(g / n), int(b / n), 255};
}

TEST(ImageArt, FontSheetsAreGoldAndBlueWithARedHeartAndABlueGreenStar) {
    const Picture yellow = decodeRgba("yellow_font");
    const Picture blue = decodeRgba("blue_font");
    for (int cell = 0; cell < 30; ++cell) {
        SCOPED_TRACE(cell);
        const Rgba gold = cellTone(yellow, cell), navy = cellTone(blue, cell);
        // Only the yellow sheet is examined for the heart and the star, since the test above holds
        // both sheets equal in these cells.
        if (cell == 26) {
            EXPECT_GT(gold.r, 2 * std::max(gold.g, gold.b)) << "a red heart " << gold;
        } else if (cell == 27) {
            EXPECT_GT(std::min(gold.g, gold.b), 2 * gold.r) << "a blue-green star " << gold;
        } else {
            EXPECT_TRUE(gold.r >= gold.g && gold.g > gold.b && gold.r - gold.b >= 96)
                << "gold " << gold;
            EXPECT_TRUE(navy.b > 2 * navy.r && navy.b > navy.g) << "dark blue " << navy;
            // The sum stays below 384, an average under 128 a channel: (30, 60, 140) adds up to
            // 230 and passes.
            EXPECT_LT(navy.r + navy.g + navy.b, 3 * 128) << "dark blue " << navy;
        }
    }
}

} // namespace
