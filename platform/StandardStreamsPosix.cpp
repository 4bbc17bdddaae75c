#include "platform/StandardStreams.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "base/ProgramName.h"

void holdStandardStreams() {
    for (int stream = STDIN_FILENO; stream <= STDERR_FILENO; ++stream) {
        if (fcntl(stream, F_GETFD) == -1) {
            // Takes the lowest free number, which is this one: the ones below it are open.
            open("/dev/null", O_RDONLY);
        }
    }
}

void startFailureMessage(const char* line) {
    std::signal(SIGPIPE, SIG_IGN);
    if (!writeStandardOutput(line)) {
        std::fprintf(stderr, "%s: %s", programName(), line);
    }
}
