// The Windows release zip (DEMO_WINDOWS_ZIP, made by scripts/release.sh windows-x86_64): the
// manifest of its sources, the DLLs it carries, and under Wine its run unpacked alone in a
// fresh prefix, full screen and windowed on an X server with openbox, Escape and Alt+F4, its
// music through a private PulseAudio, and the line without a sound server. Each run has its
// own prefix, no Wine debug output and a time limit, and its wineserver is ended by the test
// (WineSupport.h).
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/ShutdownGuard.h"
#include "tests/support/SoundServer.h"
#include "tests/support/SyncAnalysis.h"
#include "tests/support/SyncRecorder.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XDisplay.h"
#include "tests/windows/WineSupport.h"

namespace {

using sync_recorder::Clock;
using sync_recorder::MonitorRecorder;

const fs::path releaseZip = DEMO_WINDOWS_ZIP;

double secondsFrom(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The X server of a run, with openbox, and a connection of the test's own to it.
struct Desktop {
    VirtualDisplay server;
    Display* display = nullptr;

    explicit Desktop(const std::string& screen) : server(screen, true) {
        if (!server.name.empty()) {
            display = XOpenDisplay(server.name.c_str());
            XSetErrorHandler(ignoreXErrors);
        }
    }
    ~Desktop() {
        if (display != nullptr) {
            XCloseDisplay(display);
        }
    }
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    bool ready() const { return display != nullptr && server.windowManagerMaps; }
    std::string environment() const { return "DISPLAY=" + server.name; }

    void press(const std::string& keys) const {
        ProgramRun key("xdotool", {"key", keys}, {environment()});
        key.finish();
    }
    // The title of the first window on the screen (mapped; Wine keeps hidden ones such as
    // "Default IME") whose title is neither empty nor the demo's nor openbox's, or "".
    std::string otherWindowTitle() const {
        std::string found;
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) {
            return found;
        }
        for (unsigned i = 0; i < count && found.empty(); ++i) {
            found = titleBelow(children[i]);
        }
        if (children != nullptr) {
            XFree(children);
        }
        return found;
    }

  private:
    std::string titleBelow(Window window) const {
        char* name = nullptr;
        std::string title;
        if (XFetchName(display, window, &name) != 0 && name != nullptr) {
            title = name;
            XFree(name);
        }
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, window, &attributes) == 0 ||
            attributes.map_state != IsViewable) {
            return "";
        }
        if (!title.empty() && title != "Demo time! :3" && title != "Openbox") {
            return title;
        }
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        std::string found;
        if (XQueryTree(display, window, &root, &parent, &children, &count) != 0) {
            for (unsigned i = 0; i < count && found.empty(); ++i) {
                found = titleBelow(children[i]);
            }
            if (children != nullptr) {
                XFree(children);
            }
        }
        return found;
    }
};

// Where the non-black pixels of a screenshot lie: their bounding box, or an empty one.
struct Box {
    int left = 0;
    int top = 0;
    int right = 0; // one past
    int bottom = 0;
    long lit = 0;  // how many pixels are not black
};
Box litBox(const Screenshot& shot) {
    Box box{shot.width, shot.height, 0, 0, 0};
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            if (shot.at(x, y) != 0) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x + 1);
                box.bottom = std::max(box.bottom, y + 1);
                ++box.lit;
            }
        }
    }
    return box;
}

// ---- The sources ----

// A manifest line whose version the archive no longer has (zlib's bookworm version, named
// under trixie) stops the release before anything is built, with a line naming it; the
// system's apt configuration is not used. Needs the archive (status 4 without it: skipped).
TEST(WindowsReleaseSources, AVersionGoneFromTheArchiveStopsTheReleaseNamingIt) {
    ScratchDir scratch;
    const fs::path tree = scratch.path / "tree";
    fs::create_directories(tree);
    for (const char* part : {"scripts", "packaging", "CMakeLists.txt"}) {
        fs::copy(fs::path(DEMO_SOURCE_DIR) / part, tree / part, fs::copy_options::recursive);
    }
    const fs::path manifest = tree / "packaging/sources.manifest";
    std::string text = readFile(manifest);
    const std::size_t zlib = text.find("\nzlib ");
    ASSERT_NE(zlib, std::string::npos);
    const std::size_t end = text.find('\n', zlib + 1);
    text.replace(zlib + 1, end - zlib - 1,
                 "zlib            trixie    1:1.2.13.dfsg-1                   windows-x86_64");
    std::ofstream(manifest) << text;
    ProgramRun release((tree / "scripts/release.sh").string(),
                       {"windows-x86_64", (scratch.path / "out").string()},
                       {"BWZ_RELEASE_CACHE=" + (scratch.path / "cache").string()});
    release.finish();
    if (release.exitCode == 4) {
        GTEST_SKIP() << "the archive could not be reached: " << release.err;
    }
    EXPECT_EQ(release.exitCode, 1) << release.err;
    EXPECT_NE(release.err.find("the archive no longer has zlib 1:1.2.13.dfsg-1 (trixie)"),
              std::string::npos)
        << release.err;
    EXPECT_FALSE(fs::exists(scratch.path / "cache/windows-x86_64")) << "it went on to build";
}

// ---- The DLLs ----

// The release folder passes the DLL check, and a folder without one DLL fails it with a line
// naming that DLL and who needs it: imported (zlib1.dll by libpng) or loaded by name
// (SDL2.dll by sdl12-compat, in no import table).
TEST(WindowsReleaseDlls, EveryDllIsInTheZipOrWindows) {
    struct Case {
        const char* removed; // nothing: the folder as it is
        const char* line;
    };
    const Case cases[] = {
        {"", ""},
        {"SDL2.dll", "missing: sdl2.dll, loaded by name by SDL.dll"},
        {"zlib1.dll", "missing: zlib1.dll, imported by libpng16-16.dll"},
        {"SDL_image.dll", "missing: sdl_image.dll, imported by bright-wobble-zoo.exe"},
    };
    const std::string check = std::string(DEMO_SOURCE_DIR) + "/packaging/windows/check-dlls.sh";
    for (const Case& c : cases) {
        UnpackedRelease release(releaseZip);
        ASSERT_EQ(release.problem, "");
        if (*c.removed != '\0') {
            ASSERT_TRUE(fs::remove(release.folder / c.removed)) << c.removed;
        }
        ProgramRun run(check, {release.folder.string()});
        run.finish();
        if (*c.removed == '\0') {
            EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
            EXPECT_EQ(run.out, "");
        } else {
            EXPECT_EQ(run.exitCode, 1) << c.removed;
            EXPECT_NE(run.out.find(c.line), std::string::npos) << c.removed << ":\n" << run.out;
        }
    }
}

// ---- Runs ----

// Unpacked alone in a fresh prefix, the program shows its window and no other (a DLL that
// Windows cannot find is a modal box that waits for ever); with SDL2.dll gone that box is
// what comes, and the program is still waiting behind it.
TEST(WindowsReleaseRun, UnpackedAloneItStartsWithoutAnyOtherWindow) {
    for (const bool complete : {true, false}) {
        Desktop desktop("1024x768x24");
        ASSERT_TRUE(desktop.ready()) << "Xvfb or openbox did not start";
        UnpackedRelease release(releaseZip);
        ASSERT_EQ(release.problem, "");
        if (!complete) {
            ASSERT_TRUE(fs::remove(release.folder / "SDL2.dll"));
        }
        WineRun wine(release, release.root, {"--windowed", "--mute"}, {desktop.environment()}, 40);
        ASSERT_EQ(wine.prefix.problem, "");
        const Clock::time_point started = Clock::now();
        Window window = 0;
        std::string other;
        while (window == 0 && other.empty() && !wine.program().ended() &&
               secondsFrom(started) < 30.0) {
            window = findWindow(desktop.display, DefaultRootWindow(desktop.display), "Demo time! :3");
            other = desktop.otherWindowTitle();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (complete) {
            ASSERT_NE(window, 0u) << "no window after " << secondsFrom(started) << " s; "
                                  << (other.empty() ? "" : "a window \"" + other + "\" came; ")
                                  << wine.program().err;
            EXPECT_EQ(other, "");
            std::printf("unpacked alone: its window after %.2f s (a fresh prefix)\n",
                        secondsFrom(started));
            desktop.press("Escape");
            ASSERT_TRUE(wine.program().endsWithin(std::chrono::seconds(10)));
            EXPECT_EQ(wine.program().exitCode, 0) << wine.program().err;
        } else {
            EXPECT_EQ(window, 0u);
            EXPECT_NE(other, "") << "no box about the missing SDL2.dll";
            EXPECT_FALSE(wine.program().ended()) << "the program did not wait behind its box";
            std::printf("without SDL2.dll: a box \"%s\" after %.2f s\n", other.c_str(),
                        secondsFrom(started));
        }
    }
}

// Full screen on a 1920x1080 desktop the 640x480 picture is scaled to 1440x1080 between two
// black bars of 240 columns; windowed, the window's inside is the 640x480 picture. Screenshots are left in the build
// directory (windows-fullscreen.ppm, windows-windowed.ppm) for a look.
TEST(WindowsReleaseRun, FullScreenFillsTheScreenLetterboxedAndWindowedIs640x480) {
    for (const bool fullScreen : {true, false}) {
        Desktop desktop("1920x1080x24");
        ASSERT_TRUE(desktop.ready()) << "Xvfb or openbox did not start";
        UnpackedRelease release(releaseZip);
        ASSERT_EQ(release.problem, "");
        std::vector<std::string> arguments = {"--mute"};
        if (!fullScreen) {
            arguments.push_back("--windowed");
        }
        WineRun wine(release, release.root, arguments, {desktop.environment()});
        ASSERT_EQ(wine.prefix.problem, "");
        const Window window = waitForDemoWindow(desktop.display, wine.program(),
                                                std::chrono::seconds(30));
        ASSERT_NE(window, 0u) << wine.program().err;
        const std::string file = fullScreen ? "windows-fullscreen.ppm" : "windows-windowed.ppm";
        // The show's first scene is sparks on black; from the second on its background fills
        // the picture: wait for that (15 s at most).
        const int width = fullScreen ? 1920 : 640;
        const int height = fullScreen ? 1080 : 480;
        const int left = fullScreen ? 240 : 0; // the bar's width
        Screenshot shot;
        Box box;
        const Clock::time_point shown = Clock::now();
        do {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            shot = takeScreenshot(desktop.server.name,
                                  fullScreen ? DefaultRootWindow(desktop.display) : window,
                                  fs::path(DEMO_BUILD_DIR) / file);
            box = litBox(shot);
        } while ((box.left > left + 1 || box.right < width - left - 1 || box.top > 1 ||
                  box.bottom < height - 1) &&
                 secondsFrom(shown) < 15.0);
        EXPECT_EQ(shot.width, width);
        EXPECT_EQ(shot.height, height);
        // Smooth scaling may blur the picture's edge by a pixel.
        EXPECT_GE(box.left, left - 1) << "the picture reaches into the left bar";
        EXPECT_LE(box.right, width - left + 1) << "the picture reaches into the right bar";
        EXPECT_LE(box.left, left + 1) << "the picture does not fill the screen's height";
        EXPECT_GE(box.right, width - left - 1) << "the picture does not fill the screen's height";
        EXPECT_LE(box.top, 1);
        EXPECT_GE(box.bottom, height - 1);
        if (!fullScreen) {
            XWindowAttributes attributes{};
            ASSERT_NE(XGetWindowAttributes(desktop.display, window, &attributes), 0);
            EXPECT_EQ(attributes.width, 640);
            EXPECT_EQ(attributes.height, 480);
        }
        desktop.press("Escape");
        ASSERT_TRUE(wine.program().endsWithin(std::chrono::seconds(10)));
        EXPECT_EQ(wine.program().exitCode, 0) << wine.program().err;
    }
}

// Escape and Alt+F4 (openbox closes the window, as a desktop does) end the full-screen show
// with status 0 within the program's shut-down bound, as on Linux: without sound, and Escape
// with the music playing through a private PulseAudio. Times from the key to the process's
// end are printed.
TEST(WindowsReleaseRun, EscapeAndAltF4EndItWithStatusZero) {
    struct Case {
        const char* keys;
        bool sound; // the music through PulseAudio, or --mute
    };
    for (const Case c : {Case{"Escape", false}, Case{"alt+F4", false}, Case{"Escape", true}}) {
        const std::string name = std::string(c.keys) + (c.sound ? " with sound" : " with --mute");
        std::vector<double> seconds;
        for (int run = 0; run < 3; ++run) {
            Desktop desktop("1024x768x24");
            ASSERT_TRUE(desktop.ready()) << "Xvfb or openbox did not start";
            UnpackedRelease release(releaseZip);
            ASSERT_EQ(release.problem, "");
            std::vector<std::string> environment = {desktop.environment()};
            std::unique_ptr<SoundServer> server;
            if (c.sound) {
                const fs::path serverDir = release.root / "sound";
                fs::create_directories(serverDir);
                fs::permissions(serverDir, fs::perms::owner_all, fs::perm_options::replace);
                server = std::make_unique<SoundServer>(SoundServerKind::pulseAudio, serverDir);
                ASSERT_TRUE(server->ready) << server->problem;
                for (const std::string& setting : server->environment()) {
                    environment.push_back(setting);
                }
            }
            WineRun wine(release, release.root,
                         c.sound ? std::vector<std::string>{} : std::vector<std::string>{"--mute"},
                         environment);
            ASSERT_EQ(wine.prefix.problem, "");
            ASSERT_NE(waitForDemoWindow(desktop.display, wine.program(), std::chrono::seconds(30)),
                      0u)
                << wine.program().err;
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            desktop.press(c.keys);
            const Clock::time_point pressed = Clock::now();
            ASSERT_TRUE(wine.program().endsWithin(std::chrono::seconds(10)))
                << name << ": still running 10 s after the key";
            seconds.push_back(secondsFrom(pressed));
            EXPECT_EQ(wine.program().exitCode, 0) << name << ": " << wine.program().err;
            EXPECT_LE(seconds.back(), programShutdownBoundMs / 1000.0 + 0.5) << name;
        }
        std::sort(seconds.begin(), seconds.end());
        std::printf("%s under Wine: the process ended %.3f s after the key (median of 3; "
                    "%.3f to %.3f)\n",
                    name.c_str(), seconds[1], seconds[0], seconds[2]);
        RecordProperty(name + "_s", std::to_string(seconds[1]));
    }
}

// ---- Sound ----

// 15 s of the windowed show through a private PulseAudio (a null sink at 44.1 kHz), recorded
// from the sink's monitor: the music comes out of Wine sample for sample. Wine's PulseAudio
// driver opens its stream at the sink's rate in 32-bit float; the server converts that back
// to the sink's 16 bits.
TEST(WindowsReleaseSound, TheMusicReachesPulseAudioSampleExact) {
    ASSERT_EQ(SoundServer::missingProgram(SoundServerKind::pulseAudio), "");
    Desktop desktop("1024x768x24");
    ASSERT_TRUE(desktop.ready()) << "Xvfb or openbox did not start";
    UnpackedRelease release(releaseZip);
    ASSERT_EQ(release.problem, "");
    const fs::path serverDir = release.root / "sound";
    fs::create_directories(serverDir);
    fs::permissions(serverDir, fs::perms::owner_all, fs::perm_options::replace);
    SoundServer server(SoundServerKind::pulseAudio, serverDir);
    ASSERT_TRUE(server.ready) << server.problem;
    MonitorRecorder recorder(server.serverAddress(), std::string(SoundServer::sinkName) + ".monitor",
                             Clock::now());
    ASSERT_TRUE(recorder.ready) << recorder.problem;
    std::vector<std::string> environment = server.environment();
    environment.push_back(desktop.environment());
    WineRun wine(release, release.root, {"--windowed"}, environment);
    ASSERT_EQ(wine.prefix.problem, "");
    ASSERT_NE(waitForDemoWindow(desktop.display, wine.program(), std::chrono::seconds(30)), 0u)
        << wine.program().err;
    std::this_thread::sleep_for(std::chrono::seconds(15));
    desktop.press("Escape");
    ASSERT_TRUE(wine.program().endsWithin(std::chrono::seconds(10)));
    EXPECT_EQ(wine.program().exitCode, 0) << wine.program().err;
    recorder.stop();

    using namespace sync_analysis;
    const Samples music = readWavSamples((release.folder / "music.wav").string());
    const Samples& recording = recorder.samples;
    const long recorded = static_cast<long>(recording.size() / 2);
    ASSERT_GT(recorded, 44100L * 10) << "less than 10 s recorded";
    // Where music frame 44100 (1 s in) lies: the first exact copy of its next 64 frames.
    const long probeFrame = 44100;
    long lag = -1;
    for (long r = 0; lag < 0 && r + 64 <= recorded; ++r) {
        if (differingFrames(recording, music, r - probeFrame, probeFrame, 64) == 0) {
            lag = r - probeFrame;
        }
    }
    if (lag < 0) {
        // No exact copy: say how close the nearest is, for the record.
        const SoundMatch near = matchMusic(recording, music, probeFrame, 4410, 0, 44100 * 6);
        FAIL() << "the music is not in the recording sample for sample; best match at lag "
               << near.lag << ", score " << near.score;
    }
    // Then block by block (0.1 s each), from the music's start (or the recording's) to 1 s
    // before the recording's end: each block must be an exact copy at the lag so far, or, after
    // a glitch, at another lag within 2 s. On a loaded machine Wine's sound thread now and then
    // misses its turn (seen 2 times in 10 runs with the load at 16 to 24 on 15 cores): the sink
    // plays silence meanwhile and the rest comes later. A block lost that way is counted; a
    // sound that is resampled, converted or scaled on its way matches nowhere and fails.
    const long block = 4410;
    const long from = std::max(0L, -lag);
    const long blocks = (recorded - 44100 - lag - from) / block;
    ASSERT_GT(blocks, 80L) << "less than 8 s of music recorded";
    long exact = 0;
    long glitches = 0;
    for (long b = 0; b < blocks; ++b) {
        const long m = from + b * block;
        if (differingFrames(recording, music, lag, m, block) == 0) {
            ++exact;
            continue;
        }
        for (long l = std::max(lag - 88200, -m); l <= lag + 88200; ++l) {
            if (differingFrames(recording, music, l, m, 16) == 0 &&
                differingFrames(recording, music, l, m, block) == 0) {
                lag = l;
                ++exact;
                ++glitches;
                break;
            }
        }
    }
    EXPECT_GE(exact, blocks * 9 / 10) << exact << " of " << blocks << " blocks of 0.1 s exact";
    std::printf("music through Wine and PulseAudio: %ld of %ld blocks of 0.1 s sample-exact, "
                "%ld glitch(es)\n",
                exact, blocks, glitches);
}

// Without a sound server the show ends with status 248 and its one line, in stderr.txt beside
// the program (where a Windows program's messages go) or on Wine's standard error.
TEST(WindowsReleaseSound, NoSoundServerEndsWith248AndItsLine) {
    Desktop desktop("1024x768x24");
    ASSERT_TRUE(desktop.ready()) << "Xvfb or openbox did not start";
    UnpackedRelease release(releaseZip);
    ASSERT_EQ(release.problem, "");
    const fs::path nowhere = release.root / "no-server";
    fs::create_directories(nowhere);
    WineRun wine(release, release.root, {"--windowed"},
                 {desktop.environment(), "PULSE_SERVER=unix:" + (nowhere / "native").string(),
                  "XDG_RUNTIME_DIR=" + nowhere.string(), "HOME=" + nowhere.string()});
    ASSERT_EQ(wine.prefix.problem, "");
    ASSERT_TRUE(wine.program().endsWithin(std::chrono::seconds(40)));
    EXPECT_EQ(wine.program().exitCode, 248) << wine.program().err;
    const std::string stderrTxt = readFile(release.folder / "stderr.txt");
    const bool inFile = stderrTxt.find("no sound device") != std::string::npos;
    const bool onStderr = wine.program().err.find("no sound device") != std::string::npos;
    EXPECT_TRUE(inFile || onStderr) << "stderr.txt:\n" << stderrTxt << "\nstandard error:\n"
                                    << wine.program().err;
    std::printf("no sound server: status %d, the line %s\n", wine.program().exitCode,
                inFile ? "in stderr.txt" : "on standard error");
}

} // namespace
