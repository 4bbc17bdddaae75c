// The program in a desktop session (Xvfb with a window manager): the full-screen show as users
// run it, and the ways out when the desktop around it fails. A lost display ends the program
// at once with status 1; Escape and a quit request end it at once with status 0, picture and
// sound included, whatever the sound device does; a hung shut-down at the show's own end is
// cut off after the 2 s bound.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/DisplayProbe.h"
#include "platform/ShutdownGuard.h"
#include "tests/support/ProgramRecording.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/SoundServer.h"
#include "tests/support/SyncRecorder.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XDisplay.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The demo on `server`, with the sound going to SDL's `audio` driver; extra environment after.
struct DesktopRun {
    VirtualDisplay& server;
    Display* display = nullptr; // the test's own connection, for finding the window
    ProgramRun demo;
    Window window = 0;

    DesktopRun(VirtualDisplay& server_, const std::vector<std::string>& arguments,
               const std::string& audio, const std::vector<std::string>& environment = {})
        : server(server_), display(XOpenDisplay(server_.name.c_str())),
          demo(DEMO_BINARY, arguments, withDefaults(server_, audio, environment)) {
        XSetErrorHandler(ignoreXErrors);
    }
    ~DesktopRun() { closeConnection(); }

    static std::vector<std::string> withDefaults(const VirtualDisplay& server,
                                                 const std::string& audio,
                                                 std::vector<std::string> environment) {
        // Sanitizer builds: no leak report, for the X11 and GL libraries SDL2 unloads.
        environment.insert(environment.begin(),
                           {"DISPLAY=" + server.name, "SDL_VIDEODRIVER=x11",
                            "SDL_AUDIODRIVER=" + audio, "ASAN_OPTIONS=detect_leaks=0"});
        return environment;
    }

    // Waits up to 20 s for the window; false if the demo ended or never showed one.
    bool waitForWindow() {
        window = display != nullptr ? waitForDemoWindow(display, demo) : 0;
        return window != 0;
    }

    bool windowShown() { return findWindow(display, DefaultRootWindow(display), "Demo time! :3"); }

    // Seconds from `start` to the end of the demo, polled every 5 ms; -1 if still running
    // after `limit` seconds.
    double secondsToEnd(Clock::time_point start, double limit) {
        while (!demo.ended() && secondsSince(start) < limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return demo.ended() ? secondsSince(start) : -1.0;
    }

    // The test's own connection goes first: Xlib would end the test too when the server goes.
    void closeConnection() {
        if (display != nullptr) {
            XCloseDisplay(display);
            display = nullptr;
        }
    }
    void killServer() {
        closeConnection();
        if (server.windowManagerPid > 0) {
            kill(server.windowManagerPid, SIGKILL); // the window manager loses it too
            waitpid(server.windowManagerPid, nullptr, 0);
            server.windowManagerPid = -1;
        }
        kill(server.pid, SIGTERM);
        waitpid(server.pid, nullptr, 0);
        server.pid = -1;
    }
    // Types Escape from the test's own connection (XTEST), as a keyboard would; returns when
    // the key was sent, the server having taken it by the return.
    Clock::time_point pressEscape() {
        const KeyCode escape = XKeysymToKeycode(display, XK_Escape);
        XTestFakeKeyEvent(display, escape, True, CurrentTime);
        XTestFakeKeyEvent(display, escape, False, CurrentTime);
        const Clock::time_point sent = Clock::now();
        XSync(display, False);
        return sent;
    }
};

// A FIFO that the disk audio driver writes into and nobody reads: after 64 KB its audio thread
// blocks in write() for good, and SDL's shut-down waits for that thread for ever.
struct UnreadFifo {
    std::string path;
    int readEnd = -1; // held open, never read

    explicit UnreadFifo(const fs::path& directory) : path((directory / "audio.fifo").string()) {
        if (mkfifo(path.c_str(), 0600) == 0) {
            readEnd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
        }
    }
    ~UnreadFifo() {
        if (readEnd >= 0) {
            close(readEnd);
        }
    }
};

} // namespace

// ---- Full screen ----

struct FullScreenCase {
    const char* screen;
    int pictureLeft;    // first column of the scaled picture
    int pictureWidth;   // its width: 640 scaled to the screen's height, or to its width
    bool escape;        // end with the Escape key, or with SIGTERM
    bool windowManager; // openbox runs, or the server is bare (xinit, a kiosk)
    bool sharp;         // --sharp
};

std::string nameOf(const FullScreenCase& c) {
    return std::string(c.screen) + (c.windowManager ? "" : "_Bare") + (c.sharp ? "_Sharp" : "") +
           (c.escape ? "_Escape" : "_SIGTERM");
}

void PrintTo(const FullScreenCase& c, std::ostream* out) {
    *out << nameOf(c);
}

class FullScreenTest : public ::testing::TestWithParam<FullScreenCase> {};

// The default mode as users run it: a window manager makes the window the size of the screen,
// and the 640x480 picture is scaled into it with black bars where the shapes differ. On a bare
// X server, where nobody answers the full-screen request, the program sizes the window itself,
// and the screen shows the same.
TEST_P(FullScreenTest, FillsTheScreenScaledAndEndsWithStatusZero) {
    const FullScreenCase c = GetParam();
    ScratchDir scratch;
    VirtualDisplay server(std::string(c.screen) + "x24", c.windowManager);
    ASSERT_FALSE(server.name.empty()) << "Xvfb did not start (scripts/install-deps.sh --test)";
    ASSERT_TRUE(server.windowManagerMaps || !c.windowManager);
    DesktopRun run(server,
                   c.sharp ? std::vector<std::string>{"--sharp"} : std::vector<std::string>{},
                   "dummy");
    ASSERT_TRUE(run.waitForWindow())
        << "no window; the demo " << (run.demo.ended() ? "ended" : "runs")
        << ", saying: " << run.demo.err;
    const Clock::time_point shown = Clock::now();

    // 5.5 s in: the credits scene, whose background leaves no black pixel on the even rows of
    // the picture (scaled, on every row band that comes from one).
    std::this_thread::sleep_until(shown + std::chrono::milliseconds(5500));
    const Window root = DefaultRootWindow(run.display);
    const Screenshot shot = takeScreenshot(server.name, root, scratch.path / "screen.ppm");
    int width = 0;
    int height = 0;
    std::sscanf(c.screen, "%dx%d", &width, &height);
    ASSERT_EQ(shot.width, width);
    ASSERT_EQ(shot.height, height);
    // Per column: how many rows are not black. The picture's columns are lit on a third of
    // the rows at least (nearest-pixel scaling by 1.5 makes every third column of one of the
    // background's dark columns), the bars on none.
    std::vector<int> lit(static_cast<std::size_t>(width), 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            lit[static_cast<std::size_t>(x)] += shot.at(x, y) != 0 ? 1 : 0;
        }
    }
    const int pictureRight = c.pictureLeft + c.pictureWidth; // one past the last column
    for (int x = 0; x < width; ++x) {
        const int rows = lit[static_cast<std::size_t>(x)];
        if (x < c.pictureLeft || x >= pictureRight) {
            ASSERT_EQ(rows, 0) << "column " << x << " should be a black bar";
        } else {
            ASSERT_GT(rows, height / 4) << "column " << x << " should show the picture";
        }
    }
    // Every row belongs to the picture: no bar above or below it.
    for (int y = 0; y < height; ++y) {
        int rowLit = 0;
        for (int x = c.pictureLeft; x < pictureRight; ++x) {
            rowLit += shot.at(x, y) != 0 ? 1 : 0;
        }
        ASSERT_GT(rowLit, c.pictureWidth / 4) << "row " << y << " should show the picture";
    }

    if (c.escape) {
        run.pressEscape();
    } else {
        kill(run.demo.pid, SIGTERM);
    }
    const Clock::time_point asked = Clock::now();
    EXPECT_GE(run.secondsToEnd(asked, 10.0), 0.0) << "still running 10 s after being asked";
    EXPECT_EQ(run.demo.exitCode, 0) << run.demo.err;
    EXPECT_EQ(run.demo.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Desktop, FullScreenTest,
    ::testing::Values(FullScreenCase{"1920x1080", 240, 1440, true, true, false},
                      FullScreenCase{"1920x1080", 240, 1440, false, true, false},
                      FullScreenCase{"1024x768", 0, 1024, true, true, false},
                      FullScreenCase{"1024x768", 0, 1024, false, true, false},
                      FullScreenCase{"1920x1080", 240, 1440, true, false, false},
                      FullScreenCase{"1280x720", 160, 960, true, false, true},
                      FullScreenCase{"1024x768", 0, 1024, false, false, false}),
    [](const ::testing::TestParamInfo<FullScreenCase>& param) { return nameOf(param.param); });

// ---- When the desktop fails ----

enum class Failure {
    serverKilled,              // the X server goes away in the middle of the show
    escapeWithHungSound,       // Escape, and the sound device never lets go
    sigtermWithHungSound,      // SIGTERM, and the sound device never lets go
    serverKilledWithHungSound, // the X server goes, and the sound device never lets go
};

struct FailureCase {
    const char* name;
    bool windowed;
    Failure failure;
    int status;          // the exit status expected
    const char* message; // what the demo's one line on standard error says; null: no line
    double limit;        // s from the failure to the process's end
};

void PrintTo(const FailureCase& c, std::ostream* out) {
    *out << c.name;
}

class DesktopFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(DesktopFailureTest, EndsWithinTheBoundWithItsStatus) {
    const FailureCase c = GetParam();
    ScratchDir scratch;
    VirtualDisplay server("1024x768x24", true);
    ASSERT_FALSE(server.name.empty()) << "Xvfb did not start (scripts/install-deps.sh --test)";
    ASSERT_TRUE(server.windowManagerMaps);
    const bool hungSound = c.failure == Failure::escapeWithHungSound ||
                           c.failure == Failure::sigtermWithHungSound ||
                           c.failure == Failure::serverKilledWithHungSound;
    UnreadFifo fifo(scratch.path);
    ASSERT_GE(fifo.readEnd, 0);
    DesktopRun run(server,
                   c.windowed ? std::vector<std::string>{"--windowed"} : std::vector<std::string>{},
                   hungSound ? "disk" : "dummy", {"SDL_DISKAUDIOFILE=" + fifo.path});
    ASSERT_TRUE(run.waitForWindow())
        << "no window; the demo " << (run.demo.ended() ? "ended" : "runs")
        << ", saying: " << run.demo.err;
    // Well inside the show; by then the sound thread has filled the FIFO and hangs.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_FALSE(run.demo.ended()) << run.demo.err;

    Clock::time_point failed = Clock::now();
    switch (c.failure) {
    case Failure::serverKilled:
    case Failure::serverKilledWithHungSound:
        failed = Clock::now();
        run.killServer();
        break;
    case Failure::escapeWithHungSound:
        failed = run.pressEscape();
        break;
    case Failure::sigtermWithHungSound:
        failed = Clock::now();
        kill(run.demo.pid, SIGTERM);
        break;
    }
    const double seconds = run.secondsToEnd(failed, 10.0);
    ASSERT_GE(seconds, 0.0) << "still running 10 s after the failure: " << run.demo.err;
    EXPECT_LE(seconds, c.limit) << run.demo.err;
    EXPECT_EQ(run.demo.exitCode, c.status) << run.demo.err;
    EXPECT_EQ(demoLines(run.demo.err), c.message != nullptr ? 1 : 0) << run.demo.err;
    if (c.message != nullptr) {
        EXPECT_NE(run.demo.err.find(c.message), std::string::npos) << run.demo.err;
    }
    RecordProperty("seconds_to_end", std::to_string(seconds));
}

INSTANTIATE_TEST_SUITE_P(
    Desktop, DesktopFailureTest,
    // Escape and SIGTERM do not wait for the sound device: gone within 0.3 s of the key or the
    // signal, with status 0 and no line.
    ::testing::Values(FailureCase{"WindowedServerKilled", true, Failure::serverKilled, 1,
                                  "demo: lost the connection to the display :", 2.0},
                      FailureCase{"FullScreenServerKilled", false, Failure::serverKilled, 1,
                                  "demo: lost the connection to the display :", 2.0},
                      FailureCase{"FullScreenServerKilledWithHungSound", false,
                                  Failure::serverKilledWithHungSound, 1,
                                  "demo: lost the connection to the display :", 2.0},
                      FailureCase{"WindowedEscapeWithHungSound", true, Failure::escapeWithHungSound,
                                  0, nullptr, 0.3},
                      FailureCase{"FullScreenSigtermWithHungSound", false,
                                  Failure::sigtermWithHungSound, 0, nullptr, 0.3}),
    [](const ::testing::TestParamInfo<FailureCase>& param) { return param.param.name; });

// ---- Escape to gone ----

// Times an Escape in the full-screen show (1024x768, window manager) to the window's going and
// to the process's end, with SDL's dummy and disk audio drivers: medians of three runs, printed
// for docs/benchmarks.md. The window goes within 0.1 s, the process within 0.3 s.
TEST(EscapeToGone, WindowAndProcessGoWithinTheBound) {
    for (const char* audio : {"dummy", "disk"}) {
        std::vector<double> windowGone;
        std::vector<double> processGone;
        for (int run = 0; run < 3; ++run) {
            ScratchDir scratch;
            VirtualDisplay server("1024x768x24", true);
            ASSERT_FALSE(server.name.empty()) << "Xvfb did not start";
            ASSERT_TRUE(server.windowManagerMaps);
            // A regular file: SDL 2.30 and later write disk audio to nothing else but a pipe
            // (on /dev/null the device does not open, and the program ends with status 248).
            DesktopRun demo(server, {}, audio,
                            {"SDL_DISKAUDIOFILE=" + (scratch.path / "audio.raw").string()});
            ASSERT_TRUE(demo.waitForWindow())
                << audio << " audio: no window; the demo "
                << (demo.demo.ended() ? "ended with status " + std::to_string(demo.demo.exitCode)
                                      : std::string("runs"))
                << " " << demo.demo.err;
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            const Clock::time_point pressed = demo.pressEscape();
            double window = -1.0;
            while (!demo.demo.ended() && secondsSince(pressed) < 10.0) {
                if (window < 0.0 && !demo.windowShown()) {
                    window = secondsSince(pressed);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            const double process = secondsSince(pressed);
            ASSERT_TRUE(demo.demo.ended()) << "still running 10 s after Escape";
            EXPECT_EQ(demo.demo.exitCode, 0) << demo.demo.err;
            window = window < 0.0 ? process : window;
            EXPECT_LE(window, 0.1) << audio;
            EXPECT_LE(process, 0.3) << audio;
            windowGone.push_back(window);
            processGone.push_back(process);
        }
        std::sort(windowGone.begin(), windowGone.end());
        std::sort(processGone.begin(), processGone.end());
        std::printf("Escape with %s audio: window gone after %.3f s, process ended after %.3f s "
                    "(medians of 3)\n",
                    audio, windowGone[1], processGone[1]);
        RecordProperty(std::string(audio) + "_window_gone_s", std::to_string(windowGone[1]));
        RecordProperty(std::string(audio) + "_process_gone_s", std::to_string(processGone[1]));
    }
}

// ---- Escape to silence ----

using program_recording::Recording;
using program_recording::soundEnd;
using sync_recorder::MonitorRecorder;
using sync_recorder::ScreenRecorder;

struct SilenceCase {
    const char* name;
    SoundServerKind kind;
    const char* audio; // SDL's driver
    bool closeButton;  // a quit request through the window's close button, or Escape
};

void PrintTo(const SilenceCase& c, std::ostream* out) {
    *out << c.name;
}

class EscapeToSilenceTest : public ::testing::TestWithParam<SilenceCase> {};

// The full-screen show under a window manager (1024x768), playing through a private sound
// server whose sink's monitor is recorded with the screen on one clock. 2.5 s in, with the
// music loud, the viewer ends it: within 100 ms the picture has gone from the screen and the
// sound from the sink (what the server still held dropped, not played out), and within 300 ms
// the process. Times from the key's sending to the X server, printed for docs/hardening.md.
TEST_P(EscapeToSilenceTest, PictureAndSoundGoAtOnce) {
    const SilenceCase c = GetParam();
    if (const std::string missing = SoundServer::missingProgram(c.kind); !missing.empty()) {
        GTEST_SKIP() << "no " << missing << " here (scripts/install-deps.sh --test)";
    }
    ScratchDir scratch;
    const fs::path serverDir = scratch.path / "sound";
    fs::create_directories(serverDir / "pulse");
    fs::permissions(serverDir, fs::perms::owner_all);
    SoundServer sound(c.kind, serverDir);
    ASSERT_TRUE(sound.ready) << sound.name() << ": " << sound.problem;
    VirtualDisplay server("1024x768x24", true);
    ASSERT_FALSE(server.name.empty()) << "Xvfb did not start";
    ASSERT_TRUE(server.windowManagerMaps);
    fs::create_symlink(fs::path(DEMO_BUILD_DIR) / "music.wav", scratch.path / "music.wav");

    const Clock::time_point origin = Clock::now();
    // 20 ms at a time: PipeWire's graph then steps about as on a desktop (1024 frames at
    // 48 kHz), not in the 50 ms the sync tests' recorder makes it take.
    MonitorRecorder monitor(sound.serverAddress(), std::string(SoundServer::sinkName) + ".monitor",
                            origin, program_recording::sampleRate, 20);
    ASSERT_TRUE(monitor.ready && monitor.recording(10.0)) << monitor.problem;
    ScreenRecorder screen(server.name, origin); // its first grab: the screen before the demo
    std::vector<std::string> environment = sound.environment();
    DesktopRun run(server, {}, c.audio, environment);
    // The window shows before the images are decoded and the sound device opens; the music
    // starts after both (1.5 s was too early on a busy machine).
    ASSERT_TRUE(run.waitForWindow()) << "no window: " << run.demo.err;
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    ASSERT_FALSE(run.demo.ended()) << run.demo.err;

    double key = 0.0;
    if (c.closeButton) {
        key = secondsSince(origin);
        closeWindow(run.display, run.window);
    } else {
        key = std::chrono::duration<double>(run.pressEscape() - origin).count();
    }
    const double ended = run.secondsToEnd(origin, key + 10.0);
    ASSERT_GE(ended, 0.0) << "still running 10 s after the key: " << run.demo.err;
    EXPECT_EQ(run.demo.exitCode, 0) << run.demo.err;
    EXPECT_EQ(demoLines(run.demo.err), 0) << run.demo.err;
    // Whatever the server still plays after the end is recorded too.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    screen.stop();
    monitor.stop();

    // The picture has gone with the first grab after the key that shows the screen as it was
    // before the demo, and every grab after it does.
    ASSERT_GT(screen.grabs.size(), 100u) << screen.problem;
    const std::uint64_t empty = screen.grabs.front().checksum;
    double pictureGone = -1.0;
    for (const sync_recorder::Grab& grab : screen.grabs) {
        if (grab.seconds > key && grab.checksum == empty && pictureGone < 0.0) {
            pictureGone = grab.seconds;
        } else if (grab.checksum != empty) {
            pictureGone = -1.0;
        }
    }
    Recording heard;
    heard.samples = monitor.samples;
    heard.reads = monitor.reads;
    const double silent = soundEnd(heard);
    // The music sounded right up to the key: otherwise its end would prove nothing.
    const long keyFrame = std::lround((key - heard.audioOrigin()) * program_recording::sampleRate);
    ASSERT_GT(keyFrame, program_recording::sampleRate / 5);
    int loudest = 0;
    for (long frame = keyFrame - program_recording::sampleRate / 10; frame < keyFrame; ++frame) {
        const std::size_t at = static_cast<std::size_t>(2 * frame);
        if (at < heard.samples.size()) {
            loudest = std::max(loudest, std::abs(static_cast<int>(heard.samples[at])));
        }
    }
    ASSERT_GT(loudest, 3000) << "the music did not sound in the 0.1 s before the key";
    ASSERT_GE(pictureGone, 0.0) << "the picture did not go";
    const double pictureMs = (pictureGone - key) * 1000.0;
    const double soundMs = (silent - key) * 1000.0;
    const double processMs = (ended - key) * 1000.0;
    std::printf("%s: picture gone %.0f ms, sound silent at the sink %.0f ms, process gone %.0f ms "
                "after the key\n",
                c.name, pictureMs, soundMs, processMs);
    EXPECT_LE(pictureMs, 100.0);
    EXPECT_LE(soundMs, 100.0);
    EXPECT_LE(processMs, 300.0);
    RecordProperty("picture_gone_ms", std::to_string(pictureMs));
    RecordProperty("sound_silent_ms", std::to_string(soundMs));
    RecordProperty("process_gone_ms", std::to_string(processMs));
}

INSTANTIATE_TEST_SUITE_P(
    Desktop, EscapeToSilenceTest,
    ::testing::Values(
        SilenceCase{"PulseAudio_Escape", SoundServerKind::pulseAudio, "pulseaudio", false},
        SilenceCase{"PulseAudio_CloseButton", SoundServerKind::pulseAudio, "pulseaudio", true},
        SilenceCase{"PipeWirePulse_Escape", SoundServerKind::pipeWire, "pulseaudio", false},
        SilenceCase{"PipeWire_Escape", SoundServerKind::pipeWire, "pipewire", false}),
    [](const ::testing::TestParamInfo<SilenceCase>& param) { return param.param.name; });

// ---- A crash in a library ----

// A library that talks to the X server without Xlib's error path (Mesa's GLX) crashes when
// the server goes away under it. The crash is a lost display only when the server is gone; with
// the server there it stays a crash, with its signal. The demo is stopped while the server
// goes, so that the crash signal comes before Xlib can notice anything. A new server that has
// taken the lost one's number meanwhile (here one started on purpose; under a parallel ctest,
// the next test's Xvfb, which takes the lowest free number) does not make it a plain crash:
// the program's own connection is what was lost.
TEST(LibraryCrash, IsALostDisplayOnlyWhenTheServerIsGone) {
    enum class Server { stays, gone, replaced };
    for (const Server what : {Server::stays, Server::gone, Server::replaced}) {
        SCOPED_TRACE(what == Server::stays ? "stays" : what == Server::gone ? "gone" : "replaced");
        ScratchDir scratch;
        VirtualDisplay server;
        ASSERT_FALSE(server.name.empty()) << "Xvfb did not start";
        const std::string name = server.name;
        DesktopRun run(server, {"--windowed"}, "dummy");
        ASSERT_TRUE(run.waitForWindow()) << run.demo.err;
        kill(run.demo.pid, SIGSTOP);
        std::unique_ptr<ProgramRun> replacement;
        if (what != Server::stays) {
            run.killServer();
        }
        if (what == Server::replaced) {
            replacement = std::make_unique<ProgramRun>(
                "Xvfb", std::vector<std::string>{name, "-nolisten", "tcp", "-noreset"});
            Display* answer = nullptr;
            for (int i = 0; i < 400 && answer == nullptr && !replacement->ended(); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(25));
                answer = XOpenDisplay(name.c_str());
            }
            ASSERT_NE(answer, nullptr) << "no new server at " << name;
            XCloseDisplay(answer);
        }
        kill(run.demo.pid, SIGSEGV);
        kill(run.demo.pid, SIGCONT);
        ASSERT_GE(run.secondsToEnd(Clock::now(), 10.0), 0.0) << "still running after SIGSEGV";
        if (what != Server::stays) {
            EXPECT_EQ(run.demo.exitCode, 1) << run.demo.err;
            EXPECT_EQ(demoLines(run.demo.err), 1) << run.demo.err;
            EXPECT_NE(run.demo.err.find("demo: lost the connection to the display " + name),
                      std::string::npos)
                << run.demo.err;
        } else {
            EXPECT_EQ(run.demo.exitCode, 128 + SIGSEGV) << run.demo.err;
        }
        if (replacement) {
            replacement->send(SIGTERM);
            replacement->finish();
        }
    }
}
