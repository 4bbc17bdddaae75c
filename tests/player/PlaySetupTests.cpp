// What play makes of the command line: the video flags, the window scale and the loop that
// reach runDemo, and the settings SDL reads from the environment.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "player/CommandLine.h"
#include "player/PlaySetup.h"

TEST(PlaySetup, EachOptionReachesTheShowOrSdlAndPlainPlayChangesNothing) {
    using Settings = std::vector<std::pair<std::string, std::string>>;
    constexpr Uint32 fullScreen = SDL_FULLSCREEN | SDL_DOUBLEBUF;
    const std::pair<std::string, std::string> nearest{"SDL12COMPAT_SCALE_METHOD", "nearest"};
    const std::pair<std::string, std::string> vblank{"SDL12COMPAT_SYNC_TO_VBLANK", "1"};
    const std::pair<std::string, std::string> silent{"SDL_AUDIODRIVER", "dummy"};
    struct Case {
        std::vector<const char*> arguments;
        Uint32 videoFlags;
        unsigned windowScale;
        bool loop;
        Settings environment; // in this order
    } cases[] = {
        {{}, fullScreen, 1, false, {}},
        {{"--windowed"}, SDL_DOUBLEBUF, 1, false, {}},
        {{"--windowed", "--scale", "1"}, SDL_DOUBLEBUF, 1, false, {}},
        {{"--windowed", "--scale", "2"}, SDL_DOUBLEBUF, 2, false, {}},
        {{"--scale=8", "--windowed", "--sharp"}, SDL_DOUBLEBUF, 8, false, {nearest}},
        {{"--sharp"}, fullScreen, 1, false, {nearest}},
        {{"--loop"}, fullScreen, 1, true, {}},
        {{"--mute"}, fullScreen, 1, false, {silent}},
        {{"--vsync", "--loop", "--windowed"}, SDL_DOUBLEBUF, 1, true, {vblank}},
        {{"--loop", "--sharp", "--vsync", "--windowed", "--scale", "3", "--mute"},
         SDL_DOUBLEBUF,
         3,
         true,
         {nearest, vblank, silent}},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv{"demo"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        std::string line;
        for (const char* argument : c.arguments) {
            line += std::string(" ") + argument;
        }
        const CommandLine command = parseCommandLine(static_cast<int>(argv.size()), argv.data());
        ASSERT_EQ(command.action, CommandLine::Action::play) << line << ": " << command.error;
        const PlaySetup setup = playSetup(command);
        EXPECT_EQ(setup.demo.videoFlags, c.videoFlags) << line;
        EXPECT_EQ(setup.demo.windowScale, c.windowScale) << line;
        EXPECT_EQ(setup.demo.loop, c.loop) << line;
        EXPECT_EQ(setup.environment, c.environment) << line;
        // Play runs on the real clock, without a frame hook.
        EXPECT_FALSE(setup.demo.readTicks) << line;
        EXPECT_FALSE(setup.demo.onFrame) << line;
    }
}
