// What play makes of the command line: the video flags and the loop that reach runDemo, and the
// settings SDL reads from the environment.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "player/CommandLine.h"
#include "player/PlaySetup.h"

// Each row of the table goes through parseCommandLine and then playSetup, and the flags, loop and
// environment that come back are compared with the row. The rows share no state, so each can be
// read against the first one, which has no arguments and gives the defaults. The settings are
// checked as the name and value pairs playSetup returns, not by reading the process environment.
TEST(PlaySetup, EachOptionReachesTheShowOrSdlAndPlainPlayChangesNothing) {
    using Settings = std::vector<std::pair<std::string, std::string>>;
    // The default flags; --windowed drops SDL_FULLSCREEN and keeps SDL_DOUBLEBUF.
    constexpr Uint32 fullScreen = SDL_FULLSCREEN | SDL_DOUBLEBUF;
    const std::pair<std::string, std::string> nearest{"SDL12COMPAT_SCALE_METHOD", "nearest"};
    const std::pair<std::string, std::string> vblank{"SDL12COMPAT_SYNC_TO_VBLANK", "1"};
    struct Case {
        std::vector<const char*> arguments;
        Uint32 videoFlags;
        bool loop;
        Settings environment; // in this order
    } cases[] = {
        {{}, fullScreen, false, {}},
        {{"--windowed"}, SDL_DOUBLEBUF, false, {}},
        {{"--windowed", "--scale", "1"}, SDL_DOUBLEBUF, false, {}},
        {{"--windowed", "--scale", "2"},
         SDL_DOUBLEBUF,
         false,
         {{"SDL12COMPAT_WINDOW_SCALING", "2"}}},
        {{"--scale=8", "--windowed", "--sharp"},
         SDL_DOUBLEBUF,
         false,
         {{"SDL12COMPAT_WINDOW_SCALING", "8"}, nearest}},
        {{"--sharp"}, fullScreen, false, {nearest}},
        {{"--loop"}, fullScreen, true, {}},
        {{"--vsync", "--loop", "--windowed"}, SDL_DOUBLEBUF, true, {vblank}},
        {{"--loop", "--sharp", "--vsync", "--windowed", "--scale", "3"},
         SDL_DOUBLEBUF,
         true,
         {{"SDL12COMPAT_WINDOW_SCALING", "3"}, nearest, vblank}},
    };
    for (const Case& c : cases) {
        // Slot 0 holds the program name, as in main, so the row's own arguments start at index 1.
        std::vector<const char*> argv{"demo"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        std::string line;
        for (const char* argument : c.arguments) {
            line += std::string(" ") + argument;
        }
        const CommandLine command = parseCommandLine(static_cast<int>(argv.size()), argv.data());
        // A row that fails to parse ends the whole test here, while the checks below let later
        // rows run.
        ASSERT_EQ(command.action, CommandLine::Action::play) << line << ": " << command.error;
        const PlaySetup setup = playSetup(command);
        EXPECT_EQ(setup.demo.videoFlags, c.videoFlags) << line;
        EXPECT_EQ(setup.demo.loop, c.loop) << line;
        // Vector equality also fails on an extra or reordered setting: the last row names --scale
        // last, yet its scaling entry comes first.
        EXPECT_EQ(setup.environment, c.environment) << line;
        // Play runs on the real clock, without a frame hook.
        EXPECT_FALSE(setup.demo.readTicks) << line;
        EXPECT_FALSE(setup.demo.onFrame) << line;
    }
}
