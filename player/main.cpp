// demo: a self-running audiovisual show in six scenes, about 101 seconds long.
// Plays "music.wav" from the working directory if it is there; Escape ends it early.
// Without options it is the full-screen show; see commandLineUsage for the others.
#include <cstdio>

#include "base/ProgramName.h"
#include "platform/ShutdownGuard.h"
#include "player/CommandLine.h"
#include "player/PlaySetup.h"
#include "render/OfflineRender.h"
#include "show/Demo.h"

#ifndef DEMO_VERSION
#define DEMO_VERSION "unknown"
#endif

int main(int argc, char** argv) {
    const CommandLine command = parseCommandLine(argc, argv);
    switch (command.action) {
    case CommandLine::Action::help:
        std::fputs(commandLineUsage().c_str(), stdout);
        return 0;
    case CommandLine::Action::version:
        std::printf("%s (Bright Wobble Zoo) " DEMO_VERSION "\n"
                    "Copyright (C) 2026 VORK, NOT SUPER; "
                    "code: zlib licence, art and music: CC BY 4.0\n",
                    programName());
        return 0;
    case CommandLine::Action::usageError:
        std::fprintf(stderr, "%s: %s\n%s", programName(), command.error.c_str(),
                     commandLineUsage().c_str());
        return 2;
    case CommandLine::Action::render:
        if (const std::string error = renderRangeError(renderRequest(command)); !error.empty()) {
            std::fprintf(stderr, "%s: %s\n%s", programName(), error.c_str(),
                         commandLineUsage().c_str());
            return 2;
        }
        return renderOffline(renderRequest(command));
    case CommandLine::Action::play:
        break;
    }

    PlaySetup setup = playSetup(command);
    setup.demo.shutdownBoundMs = programShutdownBoundMs;
    setup.demo.startStepBoundMs = programStartStepBoundMs;
    applyEnvironment(setup);
    return runDemo(setup.demo);
}
