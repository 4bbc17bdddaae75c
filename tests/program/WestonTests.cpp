// The program under weston, the reference Wayland compositor: as a desktop (nested in an Xvfb
// through its X11 back end, with the keyboard and pointer that back end gives it), and
// headless, where it offers no seat. SDL 2.26 crashes on a compositor without a seat:
// the program goes round it through XWayland, or ends with one line and status 1. It never
// crashes.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/SeatlessWayland.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XDisplay.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// weston on a runtime directory of its own, with the pixman renderer: headless (1024x768, no
// input devices, so no seat) or nested in an Xvfb of its own, whose screen shows weston's one
// output at the top-left. weston 12 and later name the renderer with --renderer, 10 with
// --use-pixman.
struct Weston {
    static constexpr const char* socketName = "weston-test";
    std::unique_ptr<VirtualDisplay> host; // the nested weston's X server
    fs::path runtimeDir;
    std::unique_ptr<ProgramRun> compositor;
    std::string xwaylandDisplay; // ":N" once its XWayland listens; empty without
    std::string problem;         // why it did not start

    Weston(bool nested, bool xwayland) {
        char pattern[] = "/tmp/weston-test-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            problem = "no runtime directory";
            return;
        }
        runtimeDir = pattern; // mkdtemp makes it 0700, as libwayland wants it
        std::vector<std::string> environment = {"XDG_RUNTIME_DIR=" + runtimeDir.string()};
        std::vector<std::string> arguments = {"--no-config", "--socket=" + std::string(socketName),
                                              "--idle-time=0", "--width=1024", "--height=768"};
        ProgramRun help("weston", {"--help"});
        help.finish();
        arguments.push_back(help.out.find("--renderer") != std::string::npos ||
                                    help.err.find("--renderer") != std::string::npos
                                ? "--renderer=pixman"
                                : "--use-pixman");
        if (nested) {
            host = std::make_unique<VirtualDisplay>("1024x768x24");
            if (host->name.empty()) {
                problem = "Xvfb did not start";
                return;
            }
            environment.push_back("DISPLAY=" + host->name);
            arguments.push_back("--backend=x11-backend.so");
        } else {
            arguments.push_back("--backend=headless-backend.so");
        }
        if (xwayland) {
            // Where XWayland's socket files go. A desktop system makes the directory at boot;
            // a fresh chroot's /tmp has none, and weston 14 then gives up on XWayland.
            std::error_code ignored;
            if (fs::create_directory("/tmp/.X11-unix", ignored)) {
                fs::permissions("/tmp/.X11-unix", fs::perms::all | fs::perms::sticky_bit, ignored);
            }
            arguments.push_back("--xwayland");
        }
        compositor = std::make_unique<ProgramRun>("weston", arguments, environment);
        // The socket is there once weston listens; its XWayland names its display in the log.
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        const std::string listening = "xserver listening on display ";
        bool ready = false;
        while (!ready && !compositor->ended() && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            const std::string log = readFile(compositor->errPath);
            const std::size_t at = log.find(listening);
            if (at != std::string::npos) {
                const std::size_t from = at + listening.size();
                xwaylandDisplay = log.substr(from, log.find_first_of("\r\n", from) - from);
            }
            ready = fs::exists(runtimeDir / socketName) && (!xwayland || !xwaylandDisplay.empty());
        }
        if (!ready) {
            compositor->finish();
            const std::string log = readFile(compositor->errPath);
            problem =
                "weston did not start: " + log.substr(log.size() > 800 ? log.size() - 800 : 0);
        }
    }
    ~Weston() {
        if (compositor) {
            compositor->send(SIGTERM);
            if (!compositor->endsWithin(std::chrono::seconds(5))) {
                compositor->send(SIGKILL);
            }
            compositor->finish();
        }
        std::error_code ignored;
        fs::remove_all(runtimeDir, ignored);
    }
    Weston(const Weston&) = delete;
    Weston& operator=(const Weston&) = delete;

    // The demo's environment on this weston: its socket, XWayland's display or none.
    std::vector<std::string> session() const {
        return {"XDG_RUNTIME_DIR=" + runtimeDir.string(),
                "WAYLAND_DISPLAY=" + std::string(socketName), "DISPLAY=" + xwaylandDisplay,
                "SDL_AUDIODRIVER=dummy", "ASAN_OPTIONS=detect_leaks=0"};
    }
};

struct WestonCase {
    const char* name;
    bool nested;       // weston as a desktop, with a seat; else headless, without one
    bool xwayland;     // weston runs XWayland, and DISPLAY names it
    const char* asked; // SDL_VIDEODRIVER, or "" for SDL's own choice
};

void PrintTo(const WestonCase& c, std::ostream* out) {
    *out << c.name;
}

class WestonTest : public ::testing::TestWithParam<WestonCase> {};

// The full-screen show, 1.5 s on: it runs (and SIGTERM, or Escape on the desktop, ends it with
// status 0), or, only where SDL would crash and nothing else can show it, it has ended with
// one line and status 1. Where XWayland is there, the way round it shows the window there.
TEST_P(WestonTest, RunsOrEndsWithOneLineButNeverCrashes) {
    const WestonCase c = GetParam();
    // The SDL 1.2 the program runs on, loaded as the program loads it: sdl12-compat loads
    // its SDL 2 as it is loaded.
    void* sdl12 = dlopen("libSDL-1.2.so.0", RTLD_LAZY);
    ASSERT_NE(sdl12, nullptr) << dlerror();
    const int sdl2 = loadedSdl2Version();
    const bool crashingSdl = sdl2 > 0 && sdl2 < 23000;
    ScratchDir scratch;
    Weston weston(c.nested, c.xwayland);
    ASSERT_EQ(weston.problem, "") << "(scripts/install-deps.sh --test)";
    std::vector<std::string> environment = weston.session();
    environment.push_back(std::string("SDL_VIDEODRIVER=") + c.asked);
    ProgramRun demo(DEMO_BINARY, {}, environment);
    const Clock::time_point started = Clock::now();
    // SDL 2.26 crashes within 0.1 s of the start.
    demo.endsWithin(std::chrono::milliseconds(1500));
    const bool seatless = !c.nested;
    if (crashingSdl && seatless && !c.xwayland) {
        ASSERT_TRUE(demo.ended()) << "still running without a seat on SDL " << sdl2;
        EXPECT_EQ(demo.finish(), 1) << demo.err;
        EXPECT_LT(secondsSince(started), 1.5);
        EXPECT_EQ(demoLines(demo.err), 1) << demo.err;
        EXPECT_NE(demo.err.find("offers no keyboard or pointer (no seat)"), std::string::npos)
            << demo.err;
        return;
    }
    ASSERT_FALSE(demo.ended()) << "ended with status " << demo.finish() << ": " << demo.err;
    if (crashingSdl && seatless) {
        // Through XWayland: its window is there.
        Display* display = XOpenDisplay(weston.xwaylandDisplay.c_str());
        ASSERT_NE(display, nullptr) << "no connection to " << weston.xwaylandDisplay;
        XSetErrorHandler(ignoreXErrors);
        EXPECT_NE(waitForDemoWindow(display, demo, std::chrono::seconds(5)), 0u);
        XCloseDisplay(display);
    }
    if (c.nested) {
        // 5.5 s in, the credits, whose background leaves no black pixel on the even rows: the
        // picture fills weston's output, which fills the Xvfb's screen. Escape through weston.
        std::this_thread::sleep_until(started + std::chrono::milliseconds(5500));
        Display* display = XOpenDisplay(weston.host->name.c_str());
        ASSERT_NE(display, nullptr);
        const Screenshot shot = takeScreenshot(weston.host->name, DefaultRootWindow(display),
                                               scratch.path / "screen.ppm");
        XCloseDisplay(display);
        int black = 0;
        for (int y = 0; y < shot.height; y += 2) {
            for (int x = 0; x < shot.width; ++x) {
                black += shot.at(x, y) == 0 ? 1 : 0;
            }
        }
        EXPECT_LT(black, shot.width * shot.height / 200)
            << "the picture does not fill weston's output";
        ProgramRun key("xdotool", {"key", "Escape"}, {"DISPLAY=" + weston.host->name});
        EXPECT_EQ(key.finish(), 0) << key.err;
    } else {
        demo.send(SIGTERM);
    }
    ASSERT_TRUE(demo.endsWithin(std::chrono::seconds(3))) << "still running after the quit";
    EXPECT_EQ(demo.finish(), 0) << demo.err;
    const bool wentRound = crashingSdl && seatless;
    EXPECT_EQ(demoLines(demo.err), wentRound ? 1 : 0) << demo.err;
    if (wentRound) {
        EXPECT_NE(
            demo.err.find("showing it through the X server at DISPLAY=" + weston.xwaylandDisplay),
            std::string::npos)
            << demo.err;
    }
    std::printf("%s on SDL %d: %s\n", c.name, sdl2,
                demo.err.empty() ? "ran, no line" : demo.err.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Weston, WestonTest,
    ::testing::Values(WestonCase{"HeadlessWaylandOnly", false, false, ""},
                      WestonCase{"HeadlessWaylandAsked", false, false, "wayland"},
                      WestonCase{"HeadlessWaylandAskedWithXWayland", false, true, "wayland"},
                      WestonCase{"DesktopWaylandOnly", true, false, ""}),
    [](const ::testing::TestParamInfo<WestonCase>& param) { return param.param.name; });

} // namespace
