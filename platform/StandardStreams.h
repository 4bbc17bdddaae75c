// The program's own lines on standard output, where none of them may be lost: standard output
// closed (`>&-`), on a full disk (`>/dev/full`) or in a pipe nobody reads any more.
#pragma once

#include <string_view>

// Gives a closed standard input, output or error a stand-in, /dev/null (NUL) opened for reading
// only, so that no file, socket or sound device opened later takes its number: a line meant
// for standard output would otherwise land in it (an X connection, a rendered frame). Writing
// to the stand-in fails as writing to the closed stream does. Call first thing in main.
void holdStandardStreams();

// Writes `text` to standard output and flushes it: true when all of it was written, false
// (with errno set) when standard output did not take it.
bool writeStandardOutput(std::string_view text);

// A start-up failure's message, one line ending in a line feed, on standard output; where
// standard output does not take it, after the program's name on standard error as well. Only
// for a message right before the program ends: SIGPIPE is ignored from here on, so that a
// pipe nobody reads ends in the message on standard error, not in the signal.
void startFailureMessage(const char* line);
