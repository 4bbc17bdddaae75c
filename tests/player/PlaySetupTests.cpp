// What play makes of the command line: the video flags, the window scale and the loop that
// reach runDemo, and the settings SDL reads from the environment, the sound stack's included.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "player/CommandLine.h"
#include "player/PlaySetup.h"
#include "tests/support/TestSupport.h"

// Checks what play derives from its options and surroundings, without starting a show. The first
// test sends each row through parseCommandLine and playSetup, then compares the options for the
// show and the list of environment settings. The second calls soundStackSettings with a lookup
// function that reads a row's own map, and with scratch directories that do or do not hold a
// PipeWire socket. In both, the settings come back as name and value pairs, so the tests can
// compare them without changing their own environment.
TEST(PlaySetup, EachOptionReachesTheShowOrSdlAndPlainPlayChangesNothing) {
    using Settings = std::vector<std::pair<std::string, std::string>>;
    // Windowed rows expect SDL_DOUBLEBUF alone: --windowed takes away the full-screen flag and
    // keeps double buffering.
    constexpr Uint32 fullScreen = SDL_FULLSCREEN | SDL_DOUBLEBUF;
    const std::pair<std::string, std::string> nearest{"SDL12COMPAT_SCALE_METHOD", "nearest"};
    // SDL's dummy driver accepts sound and plays it nowhere, so --mute needs no other change to
    // the show's options.
    const std::pair<std::string, std::string> silent{"SDL_AUDIODRIVER", "dummy"};
    struct Case {
        std::vector<const char*> arguments;
        Uint32 videoFlags;
        unsigned windowScale;
        bool loop;
        bool waitForRefresh;
        // An empty list means that nothing at all is set, as for plain play. The vectors are
        // compared element by element, so with --sharp and --mute together the scaling has to come
        // before the driver.
        Settings environment; // in this order
    } cases[] = {
        {{}, fullScreen, 1, false, true, {}},
        {{"--windowed"}, SDL_DOUBLEBUF, 1, false, true, {}},
        {{"--windowed", "--scale", "1"}, SDL_DOUBLEBUF, 1, false, true, {}},
        {{"--windowed", "--scale", "2"}, SDL_DOUBLEBUF, 2, false, true, {}},
        {{"--scale=8", "--windowed", "--sharp"}, SDL_DOUBLEBUF, 8, false, true, {nearest}},
        {{"--sharp"}, fullScreen, 1, false, true, {nearest}},
        {{"--loop"}, fullScreen, 1, true, true, {}},
        {{"--mute"}, fullScreen, 1, false, true, {silent}},
        {{"--vsync", "--loop", "--windowed"}, SDL_DOUBLEBUF, 1, true, true, {}},
        {{"--no-vsync"}, fullScreen, 1, false, false, {}},
        {{"--loop", "--sharp", "--no-vsync", "--windowed", "--scale", "3", "--mute"},
         SDL_DOUBLEBUF,
         3,
         true,
         false,
         {nearest, silent}},
    };
    for (const Case& c : cases) {
        // The parser expects the program's name in front of the options, as in main's argv.
        std::vector<const char*> argv{"demo"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        std::string line;
        for (const char* argument : c.arguments) {
            line += std::string(" ") + argument;
        }
        const CommandLine command = parseCommandLine(static_cast<int>(argv.size()), argv.data());
        // An ASSERT, as the setup of a command line that isn't for play would say nothing. It ends
        // the whole test, not just this row.
        ASSERT_EQ(command.action, CommandLine::Action::play) << line << ": " << command.error;
        const PlaySetup setup = playSetup(command);
        EXPECT_EQ(setup.demo.videoFlags, c.videoFlags) << line;
        EXPECT_EQ(setup.demo.windowScale, c.windowScale) << line;
        EXPECT_EQ(setup.demo.loop, c.loop) << line;
        EXPECT_EQ(setup.demo.waitForRefresh, c.waitForRefresh) << line;
        EXPECT_EQ(setup.environment, c.environment) << line;
        // Play runs on the real clock, without a frame hook.
        EXPECT_FALSE(setup.demo.readTicks) << line;
        EXPECT_FALSE(setup.demo.onFrame) << line;
    }
}

// SDL 3's PipeWire driver gets a device buffer it can open (8192 frames) where it may be SDL's
// choice and a PipeWire server listens; nowhere else, and never over the viewer's own value.
TEST(PlaySetup, PipeWiresDeviceBufferOnlyWhereSdlMayPlayToPipeWire) {
    ScratchDir scratch;
    // A PipeWire server's socket in the runtime directory, a plain file in another.
    const std::string runtime = (scratch.path / "run").string();
    // This directory has an entry of the right name that is no socket, so a check for the name
    // alone would give the wrong answer in the rows that expect false.
    const std::string plain = (scratch.path / "plain").string();
    fs::create_directories(runtime);
    fs::create_directories(plain);
    std::ofstream(plain + "/pipewire-0").close();
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const std::string socketPath = runtime + "/pipewire-0";
    // sun_path is a small fixed array, 108 bytes on Linux, and strcpy does not check the length.
    // "Less than" leaves room for the closing null: a path of 107 characters fits, one of 108 does
    // not.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socketPath.c_str());
    // bind() creates the socket's file in the directory. No listen() or accept() follows, so the
    // rows depend on the file being a socket and not on an answer from it.
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    using Environment = std::map<std::string, std::string>;
    using Settings = std::vector<std::pair<std::string, std::string>>;
    const Settings frames = {{"SDL_AUDIO_DEVICE_SAMPLE_FRAMES", "8192"}};
    struct Case {
        const char* what;
        // Where XDG_RUNTIME_DIR names the plain directory and the row still expects the setting,
        // only PIPEWIRE_RUNTIME_DIR or PIPEWIRE_REMOTE can have led to the socket.
        Environment environment;
        bool set;
    } cases[] = {
        {"a PipeWire desktop", {{"XDG_RUNTIME_DIR", runtime}}, true},
        {"its runtime directory named for PipeWire",
         {{"XDG_RUNTIME_DIR", plain}, {"PIPEWIRE_RUNTIME_DIR", runtime}},
         true},
        {"its socket named by PIPEWIRE_REMOTE",
         {{"XDG_RUNTIME_DIR", plain}, {"PIPEWIRE_REMOTE", socketPath}},
         true},
        {"pipewire asked for", {{"XDG_RUNTIME_DIR", runtime}, {"SDL_AUDIODRIVER", "pipewire"}}, true},
        {"pipewire among those asked for",
         {{"XDG_RUNTIME_DIR", runtime}, {"SDL_AUDIODRIVER", "pulseaudio,pipewire"}},
         true},
        {"pulseaudio asked for",
         {{"XDG_RUNTIME_DIR", runtime}, {"SDL_AUDIODRIVER", "pulseaudio"}},
         false},
        {"--mute", {{"XDG_RUNTIME_DIR", runtime}, {"SDL_AUDIODRIVER", "dummy"}}, false},
        {"the viewer's own buffer",
         {{"XDG_RUNTIME_DIR", runtime}, {"SDL_AUDIO_DEVICE_SAMPLE_FRAMES", "1024"}},
         false},
        {"no PipeWire server (a PulseAudio desktop)", {{"XDG_RUNTIME_DIR", plain}}, false},
        {"no runtime directory", {}, false},
    };
    for (const Case& c : cases) {
        // Takes the place of getenv and, like it, returns null for a variable that is not set. The
        // pointer leads into the row's map, which outlives the call.
        const auto lookup = [&c](const char* name) -> const char* {
            const auto found = c.environment.find(name);
            return found != c.environment.end() ? found->second.c_str() : nullptr;
        };
        // Where the setting does not apply, the list must be empty: a pair with an empty value
        // would fail too.
        EXPECT_EQ(soundStackSettings(lookup), c.set ? frames : Settings{}) << c.what;
    }
    close(listener);
}
