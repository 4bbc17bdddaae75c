/*
 * Picks the last non-blank line out of a log, and joins arguments into one quoted Windows command
 * line.
 */
#include "render/FfmpegProcess.h"

#include <fstream>

// A log that cannot be opened gives an empty string.
std::string lastLogLine(const std::string& logPath) {
    std::ifstream log(logPath);
    std::string line;
    std::string last;
    while (std::getline(log, line)) {
        if (line.find_first_not_of(" \t\r") != std::string::npos) {
            last = line;
        }
    }
    return last;
}

std::string windowsCommandLine(const std::vector<std::string>& arguments) {
    std::string line;
    for (const std::string& argument : arguments) {
        if (!line.empty()) {
            line += ' ';
        }
        // An empty argument must be quoted, or it would vanish.
        if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) {
            line += argument;
            continue;
        }
        line += '"';
        std::size_t backslashes = 0;
        for (const char c : argument) {
            if (c == '\\') {
                ++backslashes;
                continue;
            }
            // Backslashes are literal except before a quote: a\"b becomes a\\\"b.
            line.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
            backslashes = 0;
            line += c;
        }
        // Doubled, so the closing quote still ends the argument.
        line.append(2 * backslashes, '\\');
        line += '"';
    }
    return line;
}
