#include "player/PlaySetup.h"

#include <sys/stat.h>

#include <cstdlib>
#include <sstream>

PlaySetup playSetup(const CommandLine& command) {
    PlaySetup setup;
    if (command.windowed) {
        setup.demo.videoFlags = SDL_DOUBLEBUF; // the same mode, in a window
        // As large as asked, or as fits the display (runDemo finds out once SDL has started).
        setup.demo.windowScale = command.scale;
    }
    if (command.sharp) {
        // Read by SDL_Init: whatever scales the picture, window or emulated full screen, picks
        // the nearest pixel instead of blending four (the default, "linear").
        setup.environment.emplace_back("SDL12COMPAT_SCALE_METHOD", "nearest");
    }
    if (command.mute) {
        // Read by SDL_Init: SDL's own silent driver takes the sound, so no device of the
        // system is opened, and the show runs exactly as with one.
        setup.environment.emplace_back("SDL_AUDIODRIVER", "dummy");
    }
    setup.demo.loop = command.loop;
    setup.demo.waitForRefresh = command.vsync;
    return setup;
}

namespace {

// The largest device buffer, in frames, that SDL 3's PipeWire driver opens without waiting on
// itself: PipeWire's default clock.quantum-limit.
constexpr const char* pipeWireDeviceFrames = "8192";

bool setIn(const std::function<const char*(const char*)>& lookup, const char* name) {
    const char* value = lookup(name);
    return value != nullptr && value[0] != '\0';
}

// Whether a PipeWire server listens where its clients look: PIPEWIRE_REMOTE (a socket path or
// a name), in PIPEWIRE_RUNTIME_DIR, else XDG_RUNTIME_DIR; "pipewire-0" by default.
bool pipeWireListens(const std::function<const char*(const char*)>& lookup) {
    const char* remote = lookup("PIPEWIRE_REMOTE");
    std::string name = setIn(lookup, "PIPEWIRE_REMOTE") ? remote : "pipewire-0";
    if (!name.starts_with("/")) {
        const char* directory = setIn(lookup, "PIPEWIRE_RUNTIME_DIR") ? lookup("PIPEWIRE_RUNTIME_DIR")
                                : setIn(lookup, "XDG_RUNTIME_DIR")    ? lookup("XDG_RUNTIME_DIR")
                                                                      : nullptr;
        if (directory == nullptr) {
            return false;
        }
        name = std::string(directory) + "/" + name;
    }
    struct stat status = {};
    return stat(name.c_str(), &status) == 0 && S_ISSOCK(status.st_mode);
}

// Whether SDL may pick its PipeWire driver: none asked for, or pipewire among those asked for
// (SDL 3 takes a comma-separated list).
bool pipeWireMayBeChosen(const std::function<const char*(const char*)>& lookup) {
    if (!setIn(lookup, "SDL_AUDIODRIVER")) {
        return true;
    }
    std::istringstream drivers(lookup("SDL_AUDIODRIVER"));
    for (std::string driver; std::getline(drivers, driver, ',');) {
        if (driver == "pipewire") {
            return true;
        }
    }
    return false;
}

} // namespace

std::vector<std::pair<std::string, std::string>> soundStackSettings(
    const std::function<const char*(const char*)>& lookup) {
    std::vector<std::pair<std::string, std::string>> settings;
    if (!setIn(lookup, "SDL_AUDIO_DEVICE_SAMPLE_FRAMES") && pipeWireMayBeChosen(lookup) &&
        pipeWireListens(lookup)) {
        settings.emplace_back("SDL_AUDIO_DEVICE_SAMPLE_FRAMES", pipeWireDeviceFrames);
    }
    return settings;
}

void applyEnvironment(const PlaySetup& setup) {
    for (const auto& [name, value] : setup.environment) {
        setenv(name.c_str(), value.c_str(), 1);
    }
    for (const auto& [name, value] : soundStackSettings(std::getenv)) {
        setenv(name.c_str(), value.c_str(), 0);
    }
}
