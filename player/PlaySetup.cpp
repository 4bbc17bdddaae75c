#include "player/PlaySetup.h"

#include <cstdlib>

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
    if (command.vsync) {
        // Read when the video mode is set: flips wait for the display.
        setup.environment.emplace_back("SDL12COMPAT_SYNC_TO_VBLANK", "1");
    }
    if (command.mute) {
        // Read by SDL_Init: SDL's own silent driver takes the sound, so no device of the
        // system is opened, and the show runs exactly as with one.
        setup.environment.emplace_back("SDL_AUDIODRIVER", "dummy");
    }
    setup.demo.loop = command.loop;
    return setup;
}

void applyEnvironment(const PlaySetup& setup) {
    for (const auto& [name, value] : setup.environment) {
        setenv(name.c_str(), value.c_str(), 1);
    }
}
