// A private X server for window tests (Xvfb, optionally with a window manager), and the
// few X requests the tests make of it: find a window by title, screenshot it, close it.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ProgramRun.h"

// A private X server on a display number it picks itself.
struct VirtualDisplay {
    pid_t pid = -1;
    pid_t windowManagerPid = -1;
    bool windowManagerMaps = false; // openbox runs and has mapped a window of ours
    std::string name;               // ":N"

    // `screen` as Xvfb takes it, "WIDTHxHEIGHTxDEPTH". With `windowManager` an openbox runs
    // on it, as on every desktop: it is what resizes a full-screen window to the screen.
    explicit VirtualDisplay(const std::string& screen = "1024x768x24", bool windowManager = false) {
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
            // -noreset: the demo's display probe connects and goes before SDL connects. Were
            // it the server's last client, the server would reset as it goes, and a connection
            // opened during the reset fails: SDL_Init fails (in a trial here 39 times in 300,
            // more often the busier the machine).
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
                   "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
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
        if (windowManager && !name.empty()) {
            startWindowManager();
        }
    }
    ~VirtualDisplay() {
        if (windowManagerPid > 0) {
            kill(windowManagerPid, SIGTERM);
            waitpid(windowManagerPid, nullptr, 0);
        }
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }

    // Starts openbox and waits (up to 20 s) until it maps new windows. Naming itself on the
    // root window (_NET_SUPPORTING_WM_CHECK) is not enough: openbox can still drop a map
    // request it receives while starting up, and SDL waits for the map of its window without a
    // time limit. So a probe window asks again every 250 ms until it is mapped.
    void startWindowManager() {
        windowManagerPid = fork();
        if (windowManagerPid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            const int nullFd = open("/dev/null", O_WRONLY);
            dup2(nullFd, 1);
            dup2(nullFd, 2);
            setenv("DISPLAY", name.c_str(), 1);
            execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
            _exit(127);
        }
        Display* display = XOpenDisplay(name.c_str());
        if (display == nullptr) {
            return;
        }
        // First openbox names itself; a window mapped before that is mapped without it.
        const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        bool named = false;
        while (!named && std::chrono::steady_clock::now() < deadline) {
            Atom type = None;
            int format = 0;
            unsigned long count = 0;
            unsigned long after = 0;
            unsigned char* data = nullptr;
            named =
                XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False,
                                   XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
                type == XA_WINDOW && count == 1;
            if (data != nullptr) {
                XFree(data);
            }
            if (!named) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        const Window probe =
            XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 16, 16, 0, 0, 0);
        XSelectInput(display, probe, StructureNotifyMask);
        for (int tick = 0;
             named && !windowManagerMaps && std::chrono::steady_clock::now() < deadline; ++tick) {
            if (tick % 25 == 0) {
                XMapWindow(display, probe);
            }
            while (!windowManagerMaps && XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
                windowManagerMaps = event.type == MapNotify;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        XDestroyWindow(display, probe);
        XCloseDisplay(display);
    }
};

// Windows come and go while the demo starts: a query about one that has just gone is no error.
inline int ignoreXErrors(Display*, XErrorEvent*) {
    return 0;
}

// The top-level window with this title, or 0.
inline Window findWindow(Display* display, Window root, const char* title) {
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

// The demo's window ("Demo time! :3") once it shows, or 0 after `timeout` or when the demo
// has ended first.
inline Window waitForDemoWindow(Display* display, ProgramRun& demo,
                                std::chrono::seconds timeout = std::chrono::seconds(20)) {
    Window window = 0;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while ((window = findWindow(display, DefaultRootWindow(display), "Demo time! :3")) == 0 &&
           std::chrono::steady_clock::now() < deadline && !demo.ended()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return window;
}

// A screenshot of one window with ImageMagick's import, as 0xRRGGBB pixels.
struct Screenshot {
    int width = 0;
    int height = 0;
    std::vector<Uint32> pixels;

    Uint32 at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

// 2x2 blocks of the w x h rectangle at the top-left corner whose four pixels are not all alike:
// none where a picture is scaled by 2 with hard pixel edges.
inline int brokenBlocks(const Screenshot& shot, int w, int h) {
    int broken = 0;
    for (int y = 0; y + 1 < h; y += 2) {
        for (int x = 0; x + 1 < w; x += 2) {
            const Uint32 p = shot.at(x, y);
            broken +=
                (shot.at(x + 1, y) != p || shot.at(x, y + 1) != p || shot.at(x + 1, y + 1) != p)
                    ? 1
                    : 0;
        }
    }
    return broken;
}

inline Screenshot takeScreenshot(const std::string& displayName, Window window,
                                 const std::filesystem::path& file) {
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
inline void closeWindow(Display* display, Window window) {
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
