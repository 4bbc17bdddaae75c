// The frame loop against the display's refresh under X with a window manager (Xvfb and
// openbox), watched by the frame probe preloaded into the program: by default it shows about
// as many frames as the screen refreshes; a minimized window shows none and the loop goes on
// at the same pace; restored, the window shows every frame again, and Escape ends it as ever.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/FrameProbe.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XDisplay.h"

namespace {

using Clock = std::chrono::steady_clock;

// xdotool's commands on the window, to their end.
void xdotool(const std::string& display, const std::vector<std::string>& arguments) {
    ProgramRun tool("xdotool", arguments, {"DISPLAY=" + display});
    EXPECT_EQ(tool.finish(), 0) << tool.err;
}

// The probe's figures once it has written after `at`.
FrameProbeReading readingAfter(const std::string& path, double wallSeconds) {
    FrameProbeReading reading;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(2);
    while (Clock::now() < deadline) {
        reading = FrameProbeReading::of(path);
        if (reading.read && reading.wallSeconds > wallSeconds) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return reading;
}

} // namespace

// The refresh of Xvfb is SDL's 60 Hz; a frame of the loop is never much longer than one.
TEST(Pacing, AMinimizedWindowShowsNoFrameAndTheLoopKeepsItsPace) {
    for (const bool windowed : {true, false}) {
        SCOPED_TRACE(windowed ? "windowed" : "full screen");
        ScratchDir scratch;
        VirtualDisplay server("1920x1080x24", true);
        ASSERT_FALSE(server.name.empty()) << "Xvfb did not start (scripts/install-deps.sh --test)";
        ASSERT_TRUE(server.windowManagerMaps);
        Display* display = XOpenDisplay(server.name.c_str());
        ASSERT_NE(display, nullptr);
        const std::string probe = (scratch.path / "probe.txt").string();
        std::vector<std::string> environment = {"DISPLAY=" + server.name, "SDL_VIDEODRIVER=x11",
                                                "SDL_AUDIODRIVER=dummy"};
        for (const std::string& setting : frameProbeEnvironment(FRAME_PROBE_LIBRARY, probe)) {
            environment.push_back(setting);
        }
        ProgramRun demo(DEMO_BINARY,
                        windowed ? std::vector<std::string>{"--windowed"}
                                 : std::vector<std::string>{},
                        environment);
        const Window window = waitForDemoWindow(display, demo);
        ASSERT_NE(window, 0u) << demo.err;
        char id[32];
        std::snprintf(id, sizeof id, "%lu", window);

        std::this_thread::sleep_for(std::chrono::seconds(2));
        const FrameProbeReading shown = readingAfter(probe, 1.0);
        ASSERT_TRUE(shown.read) << "the probe wrote nothing: " << demo.err;
        // Free-running, the same window flips some 300 to 600 times a second here.
        EXPECT_LT(static_cast<double>(shown.flips) / shown.wallSeconds, 66.0);
        EXPECT_GT(static_cast<double>(shown.flips) / shown.wallSeconds, 30.0);

        xdotool(server.name, {"windowminimize", "--sync", id});
        std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the last flips land
        const FrameProbeReading minimizedFrom = readingAfter(probe, shown.wallSeconds);
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const FrameProbeReading minimized = readingAfter(probe, minimizedFrom.wallSeconds + 1.5);
        EXPECT_EQ(minimized.flips, minimizedFrom.flips) << "flips of a minimized window";
        // Nothing drawn to the screen: a small share of a core, against some 0.7 shown.
        EXPECT_LT((minimized.cpuSeconds - minimizedFrom.cpuSeconds) /
                      (minimized.wallSeconds - minimizedFrom.wallSeconds),
                  0.5);

        xdotool(server.name, {"windowmap", "--sync", id});
        xdotool(server.name, {"windowactivate", "--sync", id});
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const FrameProbeReading restored = readingAfter(probe, minimized.wallSeconds + 0.9);
        EXPECT_GT(restored.flips, minimized.flips + 30) << "restored, it shows the show again";
        // The longest frame of the whole run, minimized and restored included. Restoring a
        // full-screen window, SDL's event poll itself waits some 100 ms for the window manager.
        EXPECT_LT(restored.longestFrameMs - restored.longestPollMs, 100.0);
        EXPECT_LT(restored.longestFlipMs, 100.0);

        xdotool(server.name, {"key", "Escape"});
        const Clock::time_point asked = Clock::now();
        while (!demo.ended() && Clock::now() - asked < std::chrono::seconds(5)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // The desktop tests' bound: SDL's audio thread drains for about a second.
        EXPECT_LE(Clock::now() - asked, std::chrono::seconds(2)) << "Escape after a restore";
        EXPECT_EQ(demo.finish(), 0) << demo.err;
        XCloseDisplay(display);
    }
}
