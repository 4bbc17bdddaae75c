#include "player/PlaySetup.h"

#include <cstdlib>

PlaySetup playSetup(const CommandLine& command) {
    PlaySetup setup;
    if (command.windowed) {
        setup.demo.videoFlags = SDL_DOUBLEBUF; // the same mode, in a window
        if (command.scale > 1) {
            // Read when the video mode is set: the window grows, the screen surface stays
            // 640x480 and SDL scales each flip up to the window.
            setup.environment.emplace_back("SDL12COMPAT_WINDOW_SCALING",
                                           std::to_string(command.scale));
        }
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
    setup.demo.loop = command.loop;
    return setup;
}

void applyEnvironment(const PlaySetup& setup) {
    for (const auto& [name, value] : setup.environment) {
        setenv(name.c_str(), value.c_str(), 1);
    }
}
