// demo: a self-running audiovisual show in six scenes, about 101 seconds long.
// Plays "music.wav" from the working directory if it is there; Escape ends it early.
// Without options it is the full-screen show; see commandLineUsage for the others.
#include <cstdio>

#include "core/Demo.h"
#include "core/ShutdownGuard.h"
#include "player/CommandLine.h"
#include "player/OfflineRender.h"
#include "player/PlaySetup.h"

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

    PlaySetup setup = playSetup(command);
    setup.demo.shutdownBoundMs = programShutdownBoundMs;
    applyEnvironment(setup);
    return runDemo(setup.demo);
}
