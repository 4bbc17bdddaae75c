// Windowed play in a real X server (Xvfb): the window, what it shows a few seconds in, and
// that closing it ends the program normally.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <sys/prctl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ProgramRun.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XDisplay.h"

namespace {

using Clock = std::chrono::steady_clock;

void sleepUntil(Clock::time_point when) {
    std::this_thread::sleep_until(when);
}

} // namespace

class WindowTest : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(WindowTest, ShowsTheBurstThenTheCreditsAndEndsWhenClosed) {
    ScratchDir scratch;
    VirtualDisplay server;
    ASSERT_FALSE(server.name.empty()) << "Xvfb did not start (scripts/install-deps.sh --test)";
    Display* display = XOpenDisplay(server.name.c_str());
    ASSERT_NE(display, nullptr);
    XSetErrorHandler(ignoreXErrors);

    // Sanitizer builds: memory errors are still caught, but not leaks, since the X11 and GL
    // libraries that SDL2 loads and unloads leave blocks that no suppression can name.
    ProgramRun demo(DEMO_BINARY, GetParam(),
                    {"DISPLAY=" + server.name, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
                     "ASAN_OPTIONS=detect_leaks=0"});
    const Window window = waitForDemoWindow(display, demo);
    const Clock::time_point shown = Clock::now();
    ASSERT_NE(window, 0u) << "no window; the demo said: " << demo.err;
    XWindowAttributes attributes = {};
    XGetWindowAttributes(display, window, &attributes);
    EXPECT_EQ(attributes.width, 640);
    EXPECT_EQ(attributes.height, 480);

    // 1.5 s in: the burst, orange sparks around the centre of a black screen.
    sleepUntil(shown + std::chrono::milliseconds(1500));
    const Screenshot burst = takeScreenshot(server.name, window, scratch.path / "burst.ppm");
    ASSERT_EQ(burst.width, 640);
    ASSERT_EQ(burst.height, 480);
    int black = 0;
    int orangeNearCentre = 0;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            const Uint32 p = burst.at(x, y);
            const int r = int(p >> 16), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
            black += p == 0 ? 1 : 0;
            const bool orange = r > 150 && g > 60 && g < r && b < g;
            if (orange && std::abs(x - 320) < 200 && std::abs(y - 240) < 200) {
                ++orangeNearCentre;
            }
        }
    }
    EXPECT_GT(black, 640 * 480 * 9 / 10);
    EXPECT_GT(orangeNearCentre, 50);
    for (const auto& [x, y] : {std::pair{0, 0}, {639, 0}, {0, 479}, {639, 479}}) {
        EXPECT_EQ(burst.at(x, y), 0u) << x << "," << y;
    }

    // 8 s in: the credits, the big red logo on the dark purple-blue background.
    sleepUntil(shown + std::chrono::milliseconds(8000));
    const Screenshot credits = takeScreenshot(server.name, window, scratch.path / "credits.ppm");
    int bluish = 0;
    int red = 0;
    for (int y = 0; y < 480; y += 2) { // the even rows, which have no black dots
        for (int x = 0; x < 640; ++x) {
            const Uint32 p = credits.at(x, y);
            const int r = int(p >> 16), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
            bluish += (b > 40 && b > g + 20 && r < 100) ? 1 : 0;
            red += (r > 180 && g < 40 && b < 80) ? 1 : 0;
        }
    }
    EXPECT_GT(bluish, 640 * 240 / 2);
    EXPECT_GT(red, 2000);

    // Closing the window ends the show at once, with exit code 0.
    closeWindow(display, window);
    ASSERT_TRUE(demo.endsWithin(std::chrono::seconds(10))) << "still running 10 s after the close";
    EXPECT_EQ(demo.exitCode, 0) << demo.err;
    XCloseDisplay(display);
}

INSTANTIATE_TEST_SUITE_P(Play, WindowTest,
                         ::testing::Values(std::vector<std::string>{"--windowed"},
                                           std::vector<std::string>{"--windowed", "--vsync"}));

namespace {

// Pixels of a screenshot that differ from both neighbours in a row or in a column: a blend
// of two picture pixels, which nearest-neighbour scaling by 2 or more never makes.
int blendedPixels(const Screenshot& shot) {
    int blended = 0;
    for (int y = 1; y + 1 < shot.height; ++y) {
        for (int x = 1; x + 1 < shot.width; ++x) {
            const Uint32 p = shot.at(x, y);
            const bool alone = (p != shot.at(x - 1, y) && p != shot.at(x + 1, y)) ||
                               (p != shot.at(x, y - 1) && p != shot.at(x, y + 1));
            blended += alone ? 1 : 0;
        }
    }
    return blended;
}

} // namespace

// Scaled play on a desktop with a window manager: the window's size, and smooth or hard pixel
// edges in what it shows a second and a half into the burst. A scale whose window would not
// fit the display is the largest that fits, and one line says so.
TEST(ScaledWindow, IsTheScaleTimesTheScreenWithHardEdgesOnlyWhenSharp) {
    struct Case {
        std::vector<std::string> arguments;
        const char* screen; // Xvfb's
        int width, height;  // of the window
        bool sharp;
        const char* said; // all of standard error
    } cases[] = {
        {{"--windowed", "--scale", "2", "--sharp"}, "1920x1080x24", 1280, 960, true, ""},
        {{"--windowed", "--scale", "2"}, "1920x1080x24", 1280, 960, false, ""},
        // full screen: 2.25 times, pixels 2 or 3 wide
        {{"--sharp"}, "1920x1080x24", 1920, 1080, true, ""},
        {{"--windowed", "--scale", "4", "--sharp"},
         "1600x1000x24",
         1280,
         960,
         true,
         "demo: a 2560x1920 window does not fit the 1600x1000 display: --scale 2 (1280x960) "
         "instead\n"},
        {{"--windowed", "--scale", "2", "--sharp"},
         "1280x720x24",
         640,
         480,
         true,
         "demo: a 1280x960 window does not fit the 1280x720 display: --scale 1 (640x480) "
         "instead\n"},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& argument : c.arguments) {
            line += " " + argument;
        }
        SCOPED_TRACE(line);
        ScratchDir scratch;
        VirtualDisplay server(c.screen, true);
        ASSERT_FALSE(server.name.empty()) << "Xvfb did not start";
        ASSERT_TRUE(server.windowManagerMaps);
        Display* display = XOpenDisplay(server.name.c_str());
        ASSERT_NE(display, nullptr);
        XSetErrorHandler(ignoreXErrors);
        ProgramRun demo(DEMO_BINARY, c.arguments,
                        {"DISPLAY=" + server.name, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
                         "ASAN_OPTIONS=detect_leaks=0"});
        const Window window = waitForDemoWindow(display, demo);
        const Clock::time_point shown = Clock::now();
        ASSERT_NE(window, 0u) << "no window; the demo said: " << demo.err;

        sleepUntil(shown + std::chrono::milliseconds(1500));
        const Screenshot shot = takeScreenshot(server.name, window, scratch.path / "shot.ppm");
        EXPECT_EQ(shot.width, c.width);
        EXPECT_EQ(shot.height, c.height);
        int sparks = 0;
        for (const Uint32 p : shot.pixels) {
            sparks += (p >> 16) > 150 ? 1 : 0;
        }
        EXPECT_GT(sparks, 400) << "no burst on the screen";
        // At 640x480 nothing is scaled: the picture's own lone pixels are no blends.
        if (c.sharp && c.width > 640) {
            EXPECT_EQ(blendedPixels(shot), 0);
        } else if (!c.sharp) {
            EXPECT_GT(blendedPixels(shot), 100);
        }
        if (c.width == 1280) {
            const int broken = brokenBlocks(shot, shot.width, shot.height);
            EXPECT_EQ(broken == 0, c.sharp) << broken << " blocks";
        }

        closeWindow(display, window);
        ASSERT_TRUE(demo.endsWithin(std::chrono::seconds(10)))
            << "still running 10 s after the close";
        EXPECT_EQ(demo.exitCode, 0) << demo.err;
        EXPECT_EQ(demo.err, c.said);
        XCloseDisplay(display);
    }
}
