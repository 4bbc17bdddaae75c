// The ways the real program fails before the show or a render starts: no display, no X server,
// no sound device, SDL or the video mode failing, and render paths and ranges it cannot make.
// Each must end with its status and at most one line of its own on standard error, and leave
// nothing behind: no file, no render, and no sound device opened.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <SDL.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/ProgramRun.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XDisplay.h"

namespace {

using Clock = std::chrono::steady_clock;

// Every name in `directory` and below it.
std::set<std::string> everything(const fs::path& directory) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(directory)) {
        names.insert(fs::relative(entry.path(), directory).string());
    }
    return names;
}

// Whether SDL's X11 video starts on `display`, asked in a child process so that this one's
// SDL stays as it was.
bool sdlVideoStartsOn(const std::string& display) {
    const pid_t child = fork();
    if (child == 0) {
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("DISPLAY", display.c_str(), 1);
        _exit(SDL_Init(SDL_INIT_VIDEO) == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

TEST(StartFailure, EachEndsWithItsStatusAndOneLineAndMakesNothing) {
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        // On top of the dummy video driver; "NAME" alone takes NAME out of the environment, so
        // that SDL chooses the video driver itself.
        std::vector<std::string> environment;
        const char* server; // Xvfb's screen for DISPLAY; "" for none
        int status;
        const char* out;  // all of standard output
        const char* line; // in the one line of its own on standard error; "" for no line
        int withinMs;     // from the start to the end of the process
    } cases[] = {
        {"no DISPLAY",
         {},
         {"SDL_VIDEODRIVER", "WAYLAND_DISPLAY", "DISPLAY"},
         "",
         1,
         "",
         "no display: DISPLAY is not set and WAYLAND_DISPLAY is not set; run it on a desktop or "
         "set DISPLAY or WAYLAND_DISPLAY to a running one (e.g. DISPLAY=:0), or make a video "
         "with --render show.mp4",
         1000},
        {"no X server at DISPLAY",
         {"--windowed"},
         {"SDL_VIDEODRIVER", "WAYLAND_DISPLAY", "DISPLAY=:4711"},
         "",
         1,
         "",
         "no display: no X server answers at DISPLAY=:4711 and WAYLAND_DISPLAY is not set",
         1000},
        {"x11 asked for, no X server",
         {},
         {"SDL_VIDEODRIVER=x11", "WAYLAND_DISPLAY", "DISPLAY=:4711"},
         "",
         1,
         "SDL_Init failed.\n",
         "",
         5000},
        {"SDL cannot start its sound",
         {},
         {"SDL_AUDIODRIVER=no-such-driver"},
         "",
         1,
         "SDL_Init failed.\n",
         "",
         5000},
        // An X server whose only screen has 8 bits per pixel: no 24-bit mode.
        {"no 24-bit mode",
         {},
         {"SDL_VIDEODRIVER=x11"},
         "320x240x8",
         1,
         "Setting up screen failed.\n",
         "",
         5000},
        // The disk driver starts but cannot open its file: the device does not open.
        {"no sound device (disk)",
         {},
         {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=/nonexistent-dir/audio.raw"},
         "",
         248,
         "",
         "no sound device (Couldn't open /nonexistent-dir/audio.raw",
         5000},
        // ALSA with an empty configuration: no card, no "default" device, as on a machine
        // without sound.
        {"no sound device (ALSA)",
         {},
         {"SDL_AUDIODRIVER=alsa", "ALSA_CONFIG_PATH=empty-alsa.conf"},
         "",
         248,
         "",
         "no sound device (ALSA: Couldn't open audio device",
         5000},
        {"a render to .avi",
         {"--render", "clip.avi"},
         {},
         "",
         2,
         "",
         "--render makes .mp4, .mkv, .webm or .gif files, or PNG frames in a directory named "
         "with a final / or without an ending, not \"clip.avi\"",
         1000},
        {"a render to .png", {"--render", "still.png"}, {}, "", 2, "", "not \"still.png\"", 1000},
        {"a GIF at 60 fps",
         {"--render", "clip.gif", "--fps", "60"},
         {},
         "",
         2,
         "",
         "a GIF plays at most 50 frames a second",
         1000},
        {"frames past the show at 60 fps",
         {"--render", "frames/", "--frames", "7000-8000"},
         {},
         "",
         2,
         "",
         "--frames 7000-8000 starts after the show's last frame, 6063 at 60 fps",
         1000},
        {"frames past the show, a GIF at 25 fps",
         {"--render", "clip.gif", "--frames", "2529-2600"},
         {},
         "",
         2,
         "",
         "starts after the show's last frame, 2528 at 25 fps",
         1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir scratch;
        std::ofstream("empty-alsa.conf").close();
        std::vector<VirtualDisplay> server;
        std::vector<std::string> environment = {"SDL_VIDEODRIVER=dummy"};
        if (c.server[0] != '\0') {
            server.emplace_back(c.server);
            ASSERT_FALSE(server.back().name.empty()) << "Xvfb did not start";
            environment.push_back("DISPLAY=" + server.back().name);
        }
        // Unless a case says otherwise, a sound device that would leave a file if it opened.
        environment.push_back("SDL_AUDIODRIVER=disk");
        environment.push_back("SDL_DISKAUDIOFILE=" + (scratch.path / "sound.raw").string());
        environment.insert(environment.end(), c.environment.begin(), c.environment.end());
        const std::set<std::string> before = everything(scratch.path);

        // SDL 2 starts on an 8-bit screen and refuses the mode; SDL 3 (under sdl2-compat)
        // refuses the display itself when SDL starts. Either way the program names its step.
        std::string out = c.out;
        if (!server.empty() && out == "Setting up screen failed.\n" &&
            !sdlVideoStartsOn(server.back().name)) {
            out = "SDL_Init failed.\n";
        }

        const Clock::time_point started = Clock::now();
        ProgramRun run(DEMO_BINARY, c.arguments, environment);
        ASSERT_TRUE(run.endsWithin(std::chrono::seconds(10))) << "still running after 10 s";
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
        EXPECT_LE(took.count(), c.withinMs);
        EXPECT_EQ(run.exitCode, c.status) << run.err;
        EXPECT_EQ(run.out, out);
        const std::vector<std::string> lines = demoMessages(run.err);
        if (c.line[0] == '\0') {
            EXPECT_TRUE(lines.empty()) << run.err;
        } else {
            ASSERT_EQ(lines.size(), 1u) << run.err;
            EXPECT_NE(lines[0].find(c.line), std::string::npos) << lines[0];
            // SDL's own reason differs between its versions; the way round it is ours.
            if (c.status == 248) {
                EXPECT_NE(lines[0].find("): play without sound with --mute, or pick another "
                                        "sound system with SDL_AUDIODRIVER"),
                          std::string::npos)
                    << lines[0];
            }
        }
        EXPECT_EQ(everything(scratch.path), before);
    }
}

// A start-up failure's message is not lost where standard output does not take it: closed, or
// on a full disk. It then comes on standard error too, and nothing is made.
TEST(StartFailure, MessagesReachStandardErrorWhenStandardOutputFails) {
    struct Case {
        const char* what;
        std::vector<std::string> environment;
        const char* server; // Xvfb's screen for DISPLAY; "" for none
        const char* message;
    } cases[] = {
        {"SDL cannot start its sound", {"SDL_AUDIODRIVER=no-such-driver"}, "", "SDL_Init failed."},
        {"no 24-bit mode", {"SDL_VIDEODRIVER=x11"}, "320x240x8", "Setting up screen failed."},
    };
    for (const Case& c : cases) {
        std::vector<VirtualDisplay> server;
        if (c.server[0] != '\0') {
            server.emplace_back(c.server);
            ASSERT_FALSE(server.back().name.empty()) << "Xvfb did not start";
        }
        for (const char* redirection : {">&-", ">/dev/full"}) {
            SCOPED_TRACE(std::string(c.what) + " " + redirection);
            ScratchDir scratch;
            std::vector<std::string> environment = {
                "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=disk",
                "SDL_DISKAUDIOFILE=" + (scratch.path / "sound.raw").string()};
            if (!server.empty()) {
                environment.push_back("DISPLAY=" + server.back().name);
            }
            environment.insert(environment.end(), c.environment.begin(), c.environment.end());
            // As under SDL 3 in the table above: no 8-bit display at all is SDL_Init's failure.
            std::string message = c.message;
            if (!server.empty() && !sdlVideoStartsOn(server.back().name)) {
                message = "SDL_Init failed.";
            }
            ProgramRun run("/bin/sh", {"-c", std::string("exec \"$0\" ") + redirection,
                                       DEMO_BINARY},
                           environment);
            ASSERT_TRUE(run.endsWithin(std::chrono::seconds(10))) << "still running after 10 s";
            EXPECT_EQ(run.exitCode, 1) << run.err;
            EXPECT_EQ(demoMessages(run.err), std::vector<std::string>{"demo: " + message})
                << run.err;
            EXPECT_TRUE(everything(scratch.path).empty());
        }
    }
}

// --mute plays the show on SDL's silent driver, whatever sound system the environment names:
// here one that has no device and one that would leave a file.
TEST(StartFailure, MutePlaysWithoutOpeningASoundDevice) {
    for (const std::vector<std::string>& sound :
         {std::vector<std::string>{"SDL_AUDIODRIVER=alsa", "ALSA_CONFIG_PATH=empty-alsa.conf"},
          std::vector<std::string>{"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=sound.raw"}}) {
        SCOPED_TRACE(sound[0]);
        ScratchDir scratch;
        std::ofstream("empty-alsa.conf").close();
        const std::set<std::string> before = everything(scratch.path);
        std::vector<std::string> environment = sound;
        environment.push_back("SDL_VIDEODRIVER=dummy");
        ProgramRun run(DEMO_BINARY, {"--mute"}, environment);
        // Well into the show, then the usual way out of a run that is playing.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        ASSERT_FALSE(run.ended()) << run.err;
        kill(run.pid, SIGTERM);
        ASSERT_TRUE(run.endsWithin(std::chrono::seconds(5)));
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(everything(scratch.path), before);
    }
}
