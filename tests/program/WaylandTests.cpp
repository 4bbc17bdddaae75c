// The program on a Wayland desktop (a headless sway, tests/support/WaylandDesktop.h): the
// picture full screen and in windows, natively and through XWayland, the cursor hidden,
// Escape through the compositor; a compositor that goes away is a lost display, not the
// viewer's quit; and no display at all is said in one line that names both ways to one.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/SoftwareGl.h"
#include "tests/support/FrameProbe.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WaylandDesktop.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// How SDL is to reach the desktop.
enum class Way {
    waylandOnly,  // only WAYLAND_DISPLAY: SDL's own choice, Wayland on SDL 2 and 3
    waylandAsked, // both displays, SDL_VIDEODRIVER=wayland
    xwayland,     // both displays, SDL_VIDEODRIVER=x11: an X window through XWayland
};

std::vector<std::string> environmentFor(const WaylandDesktop& desktop, Way way) {
    std::vector<std::string> environment = desktop.session(way != Way::waylandOnly);
    if (way == Way::waylandAsked) {
        environment.push_back("SDL_VIDEODRIVER=wayland");
    } else if (way == Way::xwayland) {
        environment.push_back("SDL_VIDEODRIVER=x11");
    }
    environment.push_back("SDL_AUDIODRIVER=dummy");
    // Sanitizer builds: no leak report, for the libraries SDL loads and unloads.
    environment.push_back("ASAN_OPTIONS=detect_leaks=0");
    return environment;
}

const char* wayName(Way way) {
    switch (way) {
    case Way::waylandOnly:
        return "Wayland only";
    case Way::waylandAsked:
        return "SDL_VIDEODRIVER=wayland";
    case Way::xwayland:
        return "XWayland";
    }
    return "";
}

// Pixels of the w x h rectangle at (x0, y0) that differ from both neighbours in a row or in a
// column and from all eight around them: a blend of picture pixels, which nearest-neighbour
// scaling by 2 or more never makes. There every pixel repeats the colour of one around it,
// even at a scale like 2.25 where a row's sampling points fall on the edge between two picture
// rows and a pixel may take the other row than its neighbours in the row (SDL 3, full screen
// 1440x1080: two or three such pixels a frame).
// `where` gets the first few, as "(x,y) #rrggbb between #rrggbb and #rrggbb", for the message.
int blendedPixels(const Screenshot& shot, int x0, int y0, int w, int h,
                  std::string* where = nullptr) {
    int blended = 0;
    for (int y = y0 + 1; y + 1 < y0 + h; ++y) {
        for (int x = x0 + 1; x + 1 < x0 + w; ++x) {
            const Uint32 p = shot.at(x, y);
            const bool row = p != shot.at(x - 1, y) && p != shot.at(x + 1, y);
            bool alone = row || (p != shot.at(x, y - 1) && p != shot.at(x, y + 1));
            for (int dy = -1; dy <= 1 && alone; ++dy) {
                for (int dx = -1; dx <= 1 && alone; ++dx) {
                    alone = (dx == 0 && dy == 0) || shot.at(x + dx, y + dy) != p;
                }
            }
            if (alone && where != nullptr && blended < 5) {
                char text[80];
                std::snprintf(text, sizeof text, " (%d,%d) #%06x between #%06x and #%06x", x, y,
                              p, row ? shot.at(x - 1, y) : shot.at(x, y - 1),
                              row ? shot.at(x + 1, y) : shot.at(x, y + 1));
                *where += text;
            }
            blended += alone ? 1 : 0;
        }
    }
    return blended;
}

// Pixels of the 24x24 square at (x, y) that are near white: the arrow cursor's outline. The
// burst's sparks and everything else the test looks at there are darker.
int cursorPixels(const Screenshot& shot, int x0, int y0) {
    int white = 0;
    for (int y = y0; y < y0 + 24 && y < shot.height; ++y) {
        for (int x = x0; x < x0 + 24 && x < shot.width; ++x) {
            const Uint32 p = shot.at(x, y);
            white += ((p >> 16) > 0xE0 && (p >> 8 & 0xFF) > 0xE0 && (p & 0xFF) > 0xE0) ? 1 : 0;
        }
    }
    return white;
}

std::string joined(const std::vector<std::string>& words) {
    std::string line;
    for (const std::string& word : words) {
        line += " " + word;
    }
    return line;
}

} // namespace

// Each case on a desktop of its own with a 1920x1080 output, ending by Escape, sent through a
// virtual keyboard of the compositor's. A fresh desktop every time: the desktop floats every
// window as it comes (WaylandDesktop), and sway 1.12 then gives every second full-screen window
// of a session its own size, 640x480 at the corner, instead of the output's.
TEST(WaylandDesktop, ShowsThePictureWithoutCursorAndEndsOnEscape) {
    enum class Look { fullScreen, window };
    struct Case {
        std::vector<std::string> arguments;
        Way way;
        Look look;
        int width, height; // of the window; full screen: 1440x1080 between bars 240 wide
        bool sharp;
    } cases[] = {
        {{}, Way::waylandOnly, Look::fullScreen, 1440, 1080, false},
        {{"--sharp"}, Way::waylandAsked, Look::fullScreen, 1440, 1080, true},
        {{"--windowed"}, Way::waylandOnly, Look::window, 640, 480, false},
        {{"--windowed", "--scale", "2"}, Way::waylandAsked, Look::window, 1280, 960, false},
        {{"--windowed", "--scale", "2", "--sharp"}, Way::waylandOnly, Look::window, 1280, 960,
         true},
        {{}, Way::xwayland, Look::fullScreen, 1440, 1080, false},
        {{"--windowed", "--scale", "2", "--sharp"}, Way::xwayland, Look::window, 1280, 960,
         true},
    };
    ProgramStage stage;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(wayName(c.way)) + ":" + joined(c.arguments));
        WaylandDesktop desktop(1920, 1080);
        ASSERT_TRUE(desktop.user.found) << "no user " << waylandTestUser
                                        << " to run the compositor (scripts/install-deps.sh --test)";
        ASSERT_TRUE(desktop.started()) << "sway did not start (scripts/install-deps.sh --test)";
        VirtualInput input(desktop.socketPath(), desktop.width, desktop.height);
        ASSERT_TRUE(input.ready()) << "no virtual pointer and keyboard";
        input.moveTo(desktop.width - 50, desktop.height - 50);
        const std::unique_ptr<ProgramRun> demo = startCommand(desktop.user.command(
            stage.demo.string(), c.arguments, environmentFor(desktop, c.way), stage.path.string()));
        ASSERT_TRUE(desktop.waitForDemoWindow(*demo))
            << "no window; the demo " << (demo->ended() ? "ended" : "runs")
            << ", saying: " << demo->err;
        const Clock::time_point shown = Clock::now();
        const std::string tree = desktop.tree();
        EXPECT_EQ(tree.find("\"xwayland\"") != std::string::npos, c.way == Way::xwayland)
            << "the window came the wrong way";

        if (c.look == Look::window) {
            // Outside the window the compositor draws its cursor: what the test looks for.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            const Screenshot outside = desktop.screenshot(true, desktop.width - 60,
                                                          desktop.height - 60, 60, 60);
            ASSERT_EQ(outside.width, 60);
            EXPECT_GT(cursorPixels(outside, 10, 10), 10) << "no cursor drawn outside the window";
        }
        // Inside, over black: the corner of the burst, or a bar at full screen. A second in,
        // when the program has set its cursor: through XWayland (22.1, sway 1.7) a pointer
        // that enters the window before that keeps the desktop's arrow.
        std::this_thread::sleep_until(shown + std::chrono::milliseconds(1000));
        input.moveTo(c.look == Look::window ? 20 : 100, 20);

        // Full screen 5.5 s in: the credits, whose background leaves no black pixel on the even
        // rows of the picture. A window 1.5 s in: the burst, sparks on black.
        std::this_thread::sleep_until(shown + std::chrono::milliseconds(
                                                  c.look == Look::fullScreen ? 5500 : 1500));
        const Screenshot shot = desktop.screenshot(true);
        ASSERT_EQ(shot.width, desktop.width);
        ASSERT_EQ(shot.height, desktop.height);
        EXPECT_EQ(cursorPixels(shot, c.look == Look::window ? 20 : 100, 20), 0)
            << "the cursor shows over the demo";
        if (c.look == Look::fullScreen) {
            const int left = (desktop.width - c.width) / 2;
            for (int x = 0; x < desktop.width; ++x) {
                int lit = 0;
                for (int y = 0; y < desktop.height; ++y) {
                    lit += shot.at(x, y) != 0 ? 1 : 0;
                }
                if (x < left || x >= left + c.width) {
                    ASSERT_EQ(lit, 0) << "column " << x << " should be a black bar";
                } else {
                    ASSERT_GT(lit, desktop.height / 2) << "column " << x << " should be lit";
                }
            }
            std::string where;
            const int blended = blendedPixels(shot, left, 0, c.width, c.height, &where);
            std::printf("%s:%s: %d blended pixels\n", wayName(c.way), joined(c.arguments).c_str(),
                        blended);
            if (c.sharp) {
                EXPECT_EQ(blended, 0) << where;
            } else {
                EXPECT_GT(blended, 100);
            }
        } else {
            // The window's edges: its own black corners, the desktop beyond them.
            EXPECT_EQ(shot.at(c.width - 1, 5), 0u);
            EXPECT_NE(shot.at(c.width, 5), 0u) << "the window is wider than " << c.width;
            EXPECT_EQ(shot.at(5, c.height - 1), 0u);
            EXPECT_NE(shot.at(5, c.height), 0u) << "the window is taller than " << c.height;
            int sparks = 0;
            for (int y = 0; y < c.height; ++y) {
                for (int x = 0; x < c.width; ++x) {
                    sparks += (shot.at(x, y) >> 16) > 150 ? 1 : 0;
                }
            }
            EXPECT_GT(sparks, 400) << "no burst in the window";
            if (c.width > 640) {
                std::string where;
                const int blended = blendedPixels(shot, 0, 0, c.width, c.height, &where);
                const int broken = brokenBlocks(shot, c.width, c.height);
                std::printf("%s:%s: %d blended pixels, %d broken blocks\n", wayName(c.way),
                            joined(c.arguments).c_str(), blended, broken);
                if (c.sharp) {
                    EXPECT_EQ(blended, 0) << where;
                    EXPECT_EQ(broken, 0);
                } else {
                    EXPECT_GT(blended, 100);
                    EXPECT_GT(broken, 0);
                }
            }
        }

        input.pressEscape();
        const Clock::time_point pressed = Clock::now();
        ASSERT_TRUE(demo->endsWithin(std::chrono::seconds(10))) << "still running after Escape";
        std::printf("%s:%s: Escape to the end in %.2f s\n", wayName(c.way),
                    joined(c.arguments).c_str(), secondsSince(pressed));
        EXPECT_EQ(demo->exitCode, 0) << demo->err;
        EXPECT_EQ(demo->out, "");
        EXPECT_TRUE(demoMessages(demo->err).empty()) << demo->err;
        // Without a GPU nothing else either: no lines of Mesa's probing for one.
        if (!hasGpuRenderNode()) {
            EXPECT_EQ(demo->err, "");
        }
    }
}

// A window moved to another workspace, where sway sends it no frame callbacks, never holds
// the frame loop: every frame, flip and all, stays under 100 ms, a SIGTERM ends it at once,
// and back on the workspace it shows the show again and ends on Escape at once. The frame
// probe, preloaded into the program, counts its flips and times its frames.
TEST(WaylandDesktop, AWindowOnAnotherWorkspaceNeverHoldsTheLoop) {
    struct Case {
        std::vector<std::string> arguments;
        Way way;
        bool sigtermAway; // end by SIGTERM while away; else Escape once back
    } cases[] = {
        {{"--windowed"}, Way::waylandOnly, false},
        {{}, Way::waylandAsked, true},
        {{"--windowed"}, Way::xwayland, false},
    };
    ProgramStage stage;
    const std::filesystem::path probeLibrary = stage.path / "libframe_probe.so";
    std::filesystem::copy_file(FRAME_PROBE_LIBRARY, probeLibrary);
    chmod(probeLibrary.c_str(), 0755);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(wayName(c.way)) + ":" + joined(c.arguments));
        WaylandDesktop desktop(1920, 1080);
        ASSERT_TRUE(desktop.user.found) << "no user " << waylandTestUser
                                        << " to run the compositor (scripts/install-deps.sh --test)";
        ASSERT_TRUE(desktop.started()) << "sway did not start (scripts/install-deps.sh --test)";
        VirtualInput input(desktop.socketPath(), desktop.width, desktop.height);
        ASSERT_TRUE(input.ready()) << "no virtual pointer and keyboard";
        const std::string probe = (desktop.runtimeDir / "probe.txt").string(); // the user's
        std::vector<std::string> environment = environmentFor(desktop, c.way);
        for (const std::string& setting : frameProbeEnvironment(probeLibrary.string(), probe)) {
            environment.push_back(setting);
        }
        const std::unique_ptr<ProgramRun> demo = startCommand(desktop.user.command(
            stage.demo.string(), c.arguments, environment, stage.path.string()));
        ASSERT_TRUE(desktop.waitForDemoWindow(*demo))
            << "no window; the demo " << (demo->ended() ? "ended" : "runs")
            << ", saying: " << demo->err;
        const auto reading = [&](double after) {
            FrameProbeReading r;
            for (int i = 0; i < 40 && !(r.read && r.wallSeconds > after); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                r = FrameProbeReading::of(probe);
            }
            return r;
        };
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const FrameProbeReading shown = reading(1.0);
        ASSERT_TRUE(shown.read) << "the probe wrote nothing: " << demo->err;
        // In step with the output's 60 Hz; free-running, 300 to 700 flips a second here.
        EXPECT_LT(static_cast<double>(shown.flips) / shown.wallSeconds, 66.0);

        desktop.command("[title=\"Demo time! :3\"] move container to workspace 2");
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const FrameProbeReading away = reading(shown.wallSeconds + 1.8);
        EXPECT_GT(away.flips, shown.flips + 60) << "the loop stood still while away";
        EXPECT_LT(away.longestFrameMs, 100.0);
        EXPECT_LT(away.longestFlipMs, 100.0);
        if (c.sigtermAway) {
            kill(demo->pid, SIGTERM);
            const Clock::time_point asked = Clock::now();
            ASSERT_TRUE(demo->endsWithin(std::chrono::seconds(10))) << "still running";
            // Visible or away, with or without the wait, SDL's Wayland driver takes about 1 s
            // to end after a SIGTERM (1.01-1.03 s measured); the bound is the other tests'.
            std::printf("%s: SIGTERM while away to the end in %.2f s\n", wayName(c.way),
                        secondsSince(asked));
            EXPECT_LE(secondsSince(asked), 2.0) << "SIGTERM while away";
            EXPECT_EQ(demo->exitCode, 0) << demo->err;
            continue;
        }

        desktop.command("workspace 2");
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const Screenshot first = desktop.screenshot(false, 0, 0, 640, 480);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const Screenshot later = desktop.screenshot(false, 0, 0, 640, 480);
        ASSERT_EQ(first.width, 640);
        EXPECT_NE(first.pixels, later.pixels) << "back on its workspace the window stands still";
        const FrameProbeReading back = reading(away.wallSeconds + 0.7);
        EXPECT_LT(back.longestFrameMs, 100.0);
        input.pressEscape();
        const Clock::time_point pressed = Clock::now();
        ASSERT_TRUE(demo->endsWithin(std::chrono::seconds(10))) << "still running after Escape";
        std::printf("%s:%s: Escape once back to the end in %.2f s\n", wayName(c.way),
                    joined(c.arguments).c_str(), secondsSince(pressed));
        EXPECT_LE(secondsSince(pressed), 2.0) << "Escape once back";
        EXPECT_EQ(demo->exitCode, 0) << demo->err;
    }
}

// The compositor killed in the middle of the show ends the program within 2 s with status 1
// and its line about the display; SDL's Wayland driver reports it only as a quit request.
// A quit while the compositor is there (SIGTERM, which SDL turns into one) stays the viewer's.
TEST(WaylandDesktop, ALostCompositorIsALostDisplay) {
    struct Case {
        std::vector<std::string> arguments;
        Way way;
        bool killCompositor; // or SIGTERM to the program
    } cases[] = {
        {{}, Way::waylandOnly, true},
        {{"--windowed"}, Way::waylandOnly, true},
        {{}, Way::xwayland, true},
        {{"--windowed"}, Way::xwayland, true},
        {{}, Way::waylandOnly, false},
    };
    ProgramStage stage;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(wayName(c.way)) + ":" + joined(c.arguments) +
                     (c.killCompositor ? ", compositor killed" : ", SIGTERM"));
        WaylandDesktop desktop(1280, 720);
        ASSERT_TRUE(desktop.user.found)
            << "no user " << waylandTestUser << " (scripts/install-deps.sh --test)";
        ASSERT_TRUE(desktop.started()) << "sway did not start (scripts/install-deps.sh --test)";
        const std::unique_ptr<ProgramRun> demo = startCommand(desktop.user.command(
            stage.demo.string(), c.arguments, environmentFor(desktop, c.way), stage.path.string()));
        ASSERT_TRUE(desktop.waitForDemoWindow(*demo)) << "no window: " << demo->err;
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        ASSERT_FALSE(demo->ended()) << demo->err;

        const Clock::time_point failed = Clock::now();
        if (c.killCompositor) {
            desktop.stop(SIGKILL);
        } else {
            demo->send(SIGTERM);
        }
        ASSERT_TRUE(demo->endsWithin(std::chrono::seconds(10))) << "still running after 10 s";
        const double seconds = secondsSince(failed);
        std::printf("%s:%s: %s to the end in %.3f s\n", wayName(c.way), joined(c.arguments).c_str(),
                    c.killCompositor ? "compositor killed" : "SIGTERM", seconds);
        const std::vector<std::string> lines = demoMessages(demo->err);
        if (c.killCompositor) {
            EXPECT_LE(seconds, 2.0);
            EXPECT_EQ(demo->exitCode, 1) << demo->err;
            ASSERT_EQ(lines.size(), 1u) << demo->err;
            EXPECT_EQ(lines[0], "demo: lost the connection to the display " +
                                    (c.way == Way::xwayland ? desktop.xDisplay
                                                            : desktop.waylandDisplay));
        } else {
            EXPECT_EQ(demo->exitCode, 0) << demo->err;
            EXPECT_TRUE(lines.empty()) << demo->err;
        }
    }
}

// Neither an X server nor a Wayland compositor: one line that says what is missing on each
// way, status 1, within a second. SDL 2 starts its off-screen
// driver there, SDL 3 refuses to start; the line is the same.
TEST(WaylandDesktop, NoDisplayNamesBothWays) {
    ProgramStage stage;
    const DesktopUser user = DesktopUser::find();
    ASSERT_TRUE(user.found) << "no user " << waylandTestUser << " (scripts/install-deps.sh --test)";
    // A socket file nobody listens on, as a killed compositor leaves it.
    const std::string runtime = stage.path.string();
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s/wayland-7", runtime.c_str());
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(listener);
    chmod(address.sun_path, 0777); // refused for its silence, not for the test user's rights

    struct Case {
        std::vector<std::string> environment;
        const char* line;
    } cases[] = {
        {{},
         "demo: no display: DISPLAY is not set and WAYLAND_DISPLAY is not set; run it on a "
         "desktop or set DISPLAY or WAYLAND_DISPLAY to a running one (e.g. DISPLAY=:0), or make "
         "a video with --render show.mp4"},
        {{"WAYLAND_DISPLAY=wayland-7"},
         "demo: no display: DISPLAY is not set and no Wayland compositor answers at "
         "WAYLAND_DISPLAY=wayland-7; "},
        {{"DISPLAY=:4711", "WAYLAND_DISPLAY=wayland-7"},
         "demo: no display: no X server answers at DISPLAY=:4711 and no Wayland compositor "
         "answers at WAYLAND_DISPLAY=wayland-7; "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.environment));
        std::vector<std::string> environment = c.environment;
        environment.insert(environment.end(), {"XDG_RUNTIME_DIR=" + runtime, "SDL_AUDIODRIVER=dummy"});
        const Clock::time_point started = Clock::now();
        const std::unique_ptr<ProgramRun> demo =
            startCommand(user.command(stage.demo.string(), {}, environment, runtime));
        ASSERT_TRUE(demo->endsWithin(std::chrono::seconds(10))) << "still running after 10 s";
        EXPECT_LE(secondsSince(started), 1.0);
        EXPECT_EQ(demo->exitCode, 1) << demo->err;
        EXPECT_EQ(demo->out, "");
        const std::vector<std::string> lines = demoMessages(demo->err);
        ASSERT_EQ(lines.size(), 1u) << demo->err;
        EXPECT_TRUE(lines[0].starts_with(c.line)) << lines[0];
    }
}
