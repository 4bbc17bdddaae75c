// The command line the Windows build hands ffmpeg: each argument must come back whole from the
// C library's reading of it, whatever spaces, quotes and backslashes a file name holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/FfmpegProcess.h"

namespace {

// The reading of a command line by Windows' C library (and CommandLineToArgvW), after the
// program's name: 2n backslashes and a quote give n backslashes and open or close a quoted
// part; 2n + 1 backslashes and a quote give n backslashes and a quote; other backslashes are
// themselves; spaces and tabs outside quotes part the arguments.
std::vector<std::string> readBack(const std::string& line) {
    std::vector<std::string> arguments;
    std::string current;
    bool inArgument = false;
    bool quoted = false;
    for (std::size_t i = 0; i < line.size();) {
        const char c = line[i];
        if (c == '\\') {
            std::size_t n = 0;
            while (i < line.size() && line[i] == '\\') {
                ++n;
                ++i;
            }
            if (i < line.size() && line[i] == '"') {
                current.append(n / 2, '\\');
                if (n % 2 == 1) {
                    current += '"';
                    ++i;
                }
            } else {
                current.append(n, '\\');
            }
            inArgument = true;
        } else if (c == '"') {
            quoted = !quoted;
            inArgument = true;
            ++i;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inArgument) {
                arguments.push_back(current);
                current.clear();
                inArgument = false;
            }
            ++i;
        } else {
            current += c;
            inArgument = true;
            ++i;
        }
    }
    if (inArgument) {
        arguments.push_back(current);
    }
    return arguments;
}

struct QuotingCase {
    std::string argument;
    std::string quoted; // as it stands on the command line
};

const QuotingCase quotingCases[] = {
    {"pipe:0", "pipe:0"},
    {"atrim=start=0.000000:duration=101.1,asetpts=PTS-STARTPTS",
     "atrim=start=0.000000:duration=101.1,asetpts=PTS-STARTPTS"},
    {"C:\\demo\\frames\\", "C:\\demo\\frames\\"},          // no space: as it is
    {"C:\\My Videos\\show.mp4", "\"C:\\My Videos\\show.mp4\""}, // backslashes before no quote
    {"C:\\My Videos\\", "\"C:\\My Videos\\\\\""},              // before the closing quote
    {"", "\"\""},
    {"tab\there", "\"tab\there\""},
    {"say \"hi\"", "\"say \\\"hi\\\"\""},
    {"a\\\"b", "\"a\\\\\\\"b\""}, // a backslash before a quote: three, then the quote
};

TEST(WindowsCommandLineTest, EachArgumentIsQuotedOnlyAsNeededAndReadsBackWhole) {
    for (const QuotingCase& c : quotingCases) {
        SCOPED_TRACE("argument: [" + c.argument + "]");
        const std::string line = windowsCommandLine({"ffmpeg", c.argument});
        EXPECT_EQ(line, "ffmpeg " + c.quoted);
        EXPECT_EQ(readBack(line), (std::vector<std::string>{"ffmpeg", c.argument}));
    }
}

TEST(WindowsCommandLineTest, AllArgumentsTogetherReadBackInOrder) {
    std::vector<std::string> arguments = {"ffmpeg"};
    for (const QuotingCase& c : quotingCases) {
        arguments.push_back(c.argument);
    }
    EXPECT_EQ(readBack(windowsCommandLine(arguments)), arguments);
}

} // namespace
