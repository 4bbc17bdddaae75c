// demo: a self-running audiovisual show in six scenes, about 101 seconds long.
// Plays "music.wav" from the working directory if it is there; Escape ends it early.
// Without options it is the full-screen show; see commandLineUsage for the others.
#include <cstdio>
#include <cstdlib>

#include "player/CommandLine.h"
#include "core/Demo.h"
#include "core/ShutdownGuard.h"
#include "player/OfflineRender.h"

#ifndef DEMO_VERSION
#define DEMO_VERSION "unknown"
#endif

int main(int argc, char** argv) {
    const CommandLine command = parseCommandLine(argc, argv);
    switch (command.action) {
    case CommandLine::Action::help:
        std::fputs(commandLineUsage, stdout);
        return 0;
    case CommandLine::Action::version:
        std::fputs("demo (Bright Wobble Zoo) " DEMO_VERSION "\n", stdout);
        return 0;
    case CommandLine::Action::usageError:
        std::fprintf(stderr, "demo: %s\n%s", command.error.c_str(), commandLineUsage);
        return 2;
    case CommandLine::Action::render:
        return renderOffline(command);
    case CommandLine::Action::play:
        break;
    }

    DemoOptions options;
    options.shutdownBoundMs = programShutdownBoundMs;
    if (command.windowed) {
        options.videoFlags = SDL_DOUBLEBUF; // the same mode, in a window
    }
    if (command.vsync) {
        // SDL 1.2 on SDL2 reads this when the video mode is set: flips wait for the display.
        setenv("SDL12COMPAT_SYNC_TO_VBLANK", "1", 1);
    }
    return runDemo(options);
}
