#include "platform/StandardStreams.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "base/ProgramName.h"

// The C library's numbers 0, 1 and 2 stand for the standard handles; SDL's start-up has put
// stdout.txt and stderr.txt on 1 and 2 already, unless SDL_STDIO_REDIRECT=0 left them to a
// terminal, or to nothing.
void holdStandardStreams() {
    for (int stream = 0; stream <= 2; ++stream) {
        if (_get_osfhandle(stream) == -1) {
            // Takes the lowest free number, which is this one: the ones below it are open.
            _open("NUL", _O_RDONLY);
        }
    }
}

// Windows has no SIGPIPE: a write into a pipe nobody reads fails, and the line goes to
// standard error.
void startFailureMessage(const char* line) {
    if (!writeStandardOutput(line)) {
        std::fprintf(stderr, "%s: %s", programName(), line);
    }
}
