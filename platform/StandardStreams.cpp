/*
 * Writes and flushes together, because buffered text may fail only at the flush.
 */
#include "platform/StandardStreams.h"

#include <cstdio>

bool writeStandardOutput(std::string_view text) {
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    return std::fflush(stdout) == 0 && written && std::ferror(stdout) == 0;
}
