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

#include "tests/ProgramRun.h"
#include "tests/TestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

// A private X server on a display number it picks itself.
struct VirtualDisplay {
    pid_t pid = -1;
    std::string name; // ":N"

    VirtualDisplay() {
        int numberPipe[2];
        if (pipe(numberPipe) != 0) {
            return;
        }
        pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM); // goes with the test, even if the test crashes
            close(numberPipe[0]);
            const int nullFd = open("/dev/null", O_WRONLY);
            dup2(nullFd, 1);
            dup2(nullFd, 2);
            const std::string fd = std::to_string(numberPipe[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24",
                   "-nolisten", "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(numberPipe[1]);
        char digits[16] = {};
        std::size_t got = 0;
        ssize_t n = 0;
        while (got < sizeof digits - 1 &&
               (n = read(numberPipe[0], digits + got, sizeof digits - 1 - got)) > 0) {
            got += static_cast<std::size_t>(n);
            if (digits[got - 1] == '\n') {
                break;
            }
        }
        close(numberPipe[0]);
        if (got > 0) {
            name.assign(digits, got - (digits[got - 1] == '\n' ? 1 : 0));
            name.insert(name.begin(), ':');
        }
    }
    ~VirtualDisplay() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

// Windows come and go while the demo starts: a query about one that has just gone is no error.
int ignoreXErrors(Display*, XErrorEvent*) {
    return 0;
}

// The top-level window with this title, or 0.
Window findWindow(Display* display, Window root, const char* title) {
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (XQueryTree(display, root, &root, &parent, &children, &count) == 0) {
        return 0;
    }
    for (unsigned i = 0; i < count && found == 0; ++i) {
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) != 0 && name != nullptr) {
            if (std::string(name) == title) {
                found = children[i];
            }
            XFree(name);
        }
        if (found == 0) {
            found = findWindow(display, children[i], title);
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
    return found;
}

// A screenshot of one window with ImageMagick's import, as 0xRRGGBB pixels.
struct Screenshot {
    int width = 0;
    int height = 0;
    std::vector<Uint32> pixels;

    Uint32 at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

Screenshot takeScreenshot(const std::string& displayName, Window window, const fs::path& file) {
    char id[32];
    std::snprintf(id, sizeof id, "0x%lx", window);
    ProgramRun run("import",
                   {"-display", displayName, "-window", id, "-depth", "8", file.string()});
    EXPECT_EQ(run.finish(), 0) << run.err;
    // Binary PPM: "P6\n<w> <h>\n255\n" and then R, G, B bytes.
    std::ifstream in(file, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    Screenshot shot;
    in >> magic >> shot.width >> shot.height >> maxValue;
    in.get();
    EXPECT_EQ(magic, "P6");
    EXPECT_EQ(maxValue, 255);
    std::vector<unsigned char> bytes(static_cast<std::size_t>(shot.width * shot.height * 3));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    for (std::size_t i = 0; i + 2 < bytes.size(); i += 3) {
        shot.pixels.push_back(Uint32(bytes[i]) << 16 | Uint32(bytes[i + 1]) << 8 | bytes[i + 2]);
    }
    return shot;
}

// Asks the window to close, as a window manager does when its close button is clicked.
void closeWindow(Display* display, Window window) {
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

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
    Window window = 0;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(20);
    while ((window = findWindow(display, DefaultRootWindow(display), "Demo time! :3")) == 0 &&
           Clock::now() < deadline && !demo.ended()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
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
    const Clock::time_point closed = Clock::now();
    while (!demo.ended() && Clock::now() < closed + std::chrono::seconds(10)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(demo.ended()) << "still running 10 s after the close";
    EXPECT_EQ(demo.exitCode, 0) << demo.err;
    XCloseDisplay(display);
}

INSTANTIATE_TEST_SUITE_P(Play, WindowTest,
                         ::testing::Values(std::vector<std::string>{"--windowed"},
                                           std::vector<std::string>{"--windowed", "--vsync"}));
