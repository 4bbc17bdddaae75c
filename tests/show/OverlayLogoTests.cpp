// The small overlay logo of the main loop: when it first shows and how it rests from there.
#include <cstring>
#include <vector>

#include "base/DemoContext.h"
#include "show/Demo.h"
#include "show/SceneSequence.h"
#include "tests/support/TestSupport.h"

namespace {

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
