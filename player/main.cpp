// demo: a self-running audiovisual show in six scenes, about 101 seconds long.
// Plays "music.wav" from the working directory if it is there; Escape ends it early.
// Without options it is the full-screen show; see commandLineUsage for the others.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/ProgramName.h"
#include "platform/ShutdownGuard.h"
#include "platform/StandardStreams.h"
#include "player/CommandLine.h"
#include "player/PlaySetup.h"
#include "render/OfflineRender.h"
#include "show/Demo.h"

#ifndef DEMO_VERSION
#define DEMO_VERSION "unknown"
#endif

namespace {

// --help's or --version's text on standard output: status 0, or 1 with one line on standard
// error when standard output did not take all of it (closed, a full disk). Closing it catches
// a file system that reports its write errors only then.
int printText(const std::string& text) {
    if (writeStandardOutput(text) && std::fclose(stdout) == 0) {
        return 0;
    }
    std::fprintf(stderr, "%s: cannot write to standard output: %s\n", programName(),
                 std::strerror(errno));
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    holdStandardStreams();
    const CommandLine command = parseCommandLine(argc, argv);
    switch (command.action) {
    case CommandLine::Action::help:
        return printText(commandLineUsage());
    case CommandLine::Action::version:
        return printText(std::string(programName()) +
                         " (Bright Wobble Zoo) " DEMO_VERSION "\n"
                         "Copyright (C) 2026 VORK, NOT SUPER; "
                         "code: zlib licence, art and music: CC BY 4.0\n");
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
