// The command line: what each option asks for, the usage errors, --help and --version.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "player/CommandLine.h"
#include "tests/ProgramRun.h"

namespace {

// Puts a program name in slot 0, as in main's argv, so an empty list gives a count of 1. The
// vector is taken by value, which leaves the caller's case unchanged. No null pointer follows the
// last argument, so the parser has to go by the count.
CommandLine parse(std::vector<const char*> arguments) {
    arguments.insert(arguments.begin(), "demo");
    return parseCommandLine(static_cast<int>(arguments.size()), arguments.data());
}

} // namespace

// Each row compares every field, so it also checks that options left out keep their defaults: 60
// fps, frames 0 to ~0u, scale 1. The rows mix the "--name value" and "--name=value" forms and vary
// the order of the options.
TEST(CommandLine, ReadsEveryOptionInBothSpellings) {
    using Action = CommandLine::Action;
    // What each case expects, beside the action: flags in the order windowed, vsync, sharp,
    // loop, lossless, force as a string of 0s and 1s.
    struct Case {
        // Values are expected as typed: "a b.mkv" keeps its space, and "-odd-name" is the path
        // after --render although it begins with a dash.
        std::vector<const char*> arguments;
        Action action;
        const char* flags;
        const char* path;
        // The largest unsigned value, ~0u, stands for no upper limit on frames; "10-20" sets first
        // to 10 and last to 20, and "0-0" is a valid range.
        unsigned fps, first, last, scale;
    } cases[] = {
        {{}, Action::play, "000000", "", 60, 0, ~0u, 1},
        {{"--windowed"}, Action::play, "100000", "", 60, 0, ~0u, 1},
        {{"--vsync", "--windowed"}, Action::play, "110000", "", 60, 0, ~0u, 1},
        {{"--windowed", "--scale", "2", "--sharp"}, Action::play, "101000", "", 60, 0, ~0u, 2},
        {{"--scale=8", "--windowed", "--loop"}, Action::play, "100100", "", 60, 0, ~0u, 8},
        {{"--sharp", "--loop", "--vsync"}, Action::play, "011100", "", 60, 0, ~0u, 1},
        {{"--render", "out.mp4"}, Action::render, "000000", "out.mp4", 60, 0, ~0u, 1},
        {{"--fps", "25", "--render", "f", "--frames", "10-20", "--force"},
         Action::render,
         "000001",
         "f",
         25,
         10,
         20,
         1},
        {{"--render=a b.mkv", "--fps=1000", "--frames=0-0"},
         Action::render,
         "000000",
         "a b.mkv",
         1000,
         0,
         0,
         1},
        {{"--fps", "1", "--render", "-odd-name"},
         Action::render,
         "000000",
         "-odd-name",
         1,
         0,
         ~0u,
         1},
        {{"--render", "x.MKV", "--lossless", "--scale", "3"},
         Action::render,
         "000010",
         "x.MKV",
         60,
         0,
         ~0u,
         3},
        {{"--render", "frames/", "--scale=1"}, Action::render, "000000", "frames/", 60, 0, ~0u, 1},
        {{"--windowed", "--help"}, Action::help, "100000", "", 60, 0, ~0u, 1},
        {{"--version"}, Action::version, "000000", "", 60, 0, ~0u, 1},
    };
    for (const Case& c : cases) {
        const CommandLine command = parse(c.arguments);
        // Tells the rows apart in a failure by their first argument; the empty row has none to
        // index, hence the substitute text.
        SCOPED_TRACE(c.arguments.empty() ? "(none)" : c.arguments[0]);
        EXPECT_EQ(command.action, c.action) << command.error;
        // The order here must match the flag strings in the table: --vsync with --windowed gives
        // "110000". Comparing one string shows all six flags at once when a row fails.
        const std::string flags = {command.windowed ? '1' : '0', command.vsync ? '1' : '0',
                                   command.sharp ? '1' : '0',    command.loop ? '1' : '0',
                                   command.lossless ? '1' : '0', command.force ? '1' : '0'};
        EXPECT_EQ(flags, c.flags);
        EXPECT_EQ(command.renderPath, c.path);
        EXPECT_EQ(command.fps, c.fps);
        EXPECT_EQ(command.firstFrame, c.first);
        EXPECT_EQ(command.lastFrame, c.last);
        EXPECT_EQ(command.scale, c.scale);
    }
}

// Each row must end in usageError with a message that explains it. The numeric rows sit just
// outside the ranges whose ends the test above accepts: 0 and 1001 for --fps, 0 and 9 for --scale.
// Options that clash are tried both before and after --render.
TEST(CommandLine, RejectsWhatItCannotUseWithAReason) {
    struct Case {
        std::vector<const char*> arguments;
        // Only a part of the message, so the wording around it may change. It still separates
        // close cases: a final "--render" has no value at all, while "--render=" has an empty one
        // and is told it needs a path.
        const char* reason;
    } cases[] = {
        {{"--fullscreen"}, "unknown option \"--fullscreen\""},
        {{"-w"}, "unknown option"},
        {{"movie.mp4"}, "unexpected argument \"movie.mp4\""},
        {{"--render"}, "--render needs a value"},
        {{"--render="}, "--render needs a path"},
        {{"--render", "x", "--fps"}, "--fps needs a value"},
        {{"--render", "x", "--fps", "0"}, "from 1 to 1000"},
        {{"--render", "x", "--fps", "1001"}, "from 1 to 1000"},
        {{"--render", "x", "--fps", "30fps"}, "not \"30fps\""},
        {{"--render", "x", "--fps", "-5"}, "from 1 to 1000"},
        {{"--render", "x", "--frames", "20-10"}, "A <= B"},
        {{"--render", "x", "--frames", "20"}, "A <= B"},
        {{"--render", "x", "--frames", "-3"}, "A <= B"},
        {{"--render", "x", "--frames", "1-2-3"}, "A <= B"},
        {{"--windowed=yes"}, "--windowed takes no value"},
        {{"--fps", "30"}, "go with --render"},
        {{"--force"}, "go with --render"},
        {{"--render", "x.mp4", "--windowed"}, "are for play"},
        {{"--vsync", "--render", "x.mp4"}, "are for play"},
        {{"--render", "x.mp4", "--loop"}, "are for play"},
        {{"--sharp", "--render", "frames"}, "are for play"},
        {{"--scale", "2"}, "--scale in play needs --windowed"},
        {{"--scale", "2", "--sharp", "--loop"}, "needs --windowed"},
        {{"--windowed", "--scale", "0"}, "from 1 to 8"},
        {{"--windowed", "--scale", "9"}, "from 1 to 8"},
        {{"--render", "x", "--scale", "2x"}, "not \"2x\""},
        {{"--windowed", "--scale"}, "--scale needs a value"},
        {{"--lossless"}, "go with --render"},
        {{"--render", "x.mp4", "--lossless"}, "only Matroska"},
        {{"--render", "x.webm", "--lossless"}, ".mp4 and .webm"},
        {{"--render", "frames/", "--lossless"}, "needs a .mkv video"},
        {{"--render", "mkv", "--lossless"}, "needs a .mkv video"},
        {{"--loop=1"}, "--loop takes no value"},
    };
    for (const Case& c : cases) {
        const CommandLine command = parse(c.arguments);
        // The whole command line goes into the failure text, since many rows share the first
        // argument --render.
        std::string joined;
        for (const char* argument : c.arguments) {
            joined += std::string(argument) + " ";
        }
        EXPECT_EQ(command.action, CommandLine::Action::usageError) << joined;
        EXPECT_NE(command.error.find(c.reason), std::string::npos)
            << joined << "gave: " << command.error;
        // The message must stay on one line, because the program prints the usage text on a line
        // after it.
        EXPECT_EQ(command.error.find('\n'), std::string::npos) << joined;
    }
}

// Runs the built program to check what the parser tests can't see: exit status and streams. Help
// and version must exit with 0 and write to standard output only; usage errors must exit with 2
// and write to standard error only. The inner scopes end each ProgramRun before the next one
// starts.
TEST(CommandLineProgram, HelpVersionAndUsageErrorsAnswerOnTheRightStream) {
    {
        ProgramRun run(DEMO_BINARY, {"--help"});
        EXPECT_EQ(run.finish(), 0);
        EXPECT_TRUE(run.out.starts_with(
            "usage: demo [--windowed [--scale N]] [--vsync] [--sharp] [--loop]\n"))
            << run.out;
        EXPECT_NE(run.out.find("--render PATH"), std::string::npos);
        EXPECT_EQ(run.err, "");
    }
    {
        ProgramRun run(DEMO_BINARY, {"--version"});
        EXPECT_EQ(run.finish(), 0);
        // "demo (Bright Wobble Zoo) MAJOR.MINOR.PATCH" and a line feed.
        const std::string prefix = "demo (Bright Wobble Zoo) ";
        // An ASSERT, because the substr below relies on it: on shorter output the unsigned
        // subtraction would wrap. A failure here leaves the test, so the usage errors further down
        // are not run either.
        ASSERT_TRUE(run.out.starts_with(prefix) && run.out.ends_with("\n")) << run.out;
        // Drops the prefix and the line feed: for a version "1.2.3" the output has 31 characters,
        // and 31 - 25 - 1 leaves 5.
        const std::string version =
            run.out.substr(prefix.size(), run.out.size() - prefix.size() - 1);
        EXPECT_EQ(std::count(version.begin(), version.end(), '.'), 2) << version;
        EXPECT_EQ(version.find_first_not_of("0123456789."), std::string::npos) << version;
        // Two dots and nothing but digits would still let "1.2." or ".1.2" through, so both ends
        // must be digits. The casts are needed because isdigit is undefined for negative char
        // values.
        EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(version.front())) != 0 &&
                    std::isdigit(static_cast<unsigned char>(version.back())) != 0)
            << version;
        EXPECT_EQ(run.err, "");
    }
    // The first element spells out its type because the list's type can't be deduced from bare
    // braces; the others convert to it. No list may be empty, since the failure messages use
    // arguments[0].
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{"--bogus"},
                                                      {"--fps", "30"},
                                                      {"--render"},
                                                      {"extra"},
                                                      {"--scale", "2"},
                                                      {"--render", "x.mp4", "--lossless"}}) {
        ProgramRun run(DEMO_BINARY, arguments);
        EXPECT_EQ(run.finish(), 2) << arguments[0];
        EXPECT_EQ(run.out, "") << arguments[0];
        EXPECT_TRUE(run.err.starts_with("demo: ")) << run.err;
        // The leading line feed in the search makes sure that the usage begins on a line of its
        // own, below the "demo: " message.
        EXPECT_NE(run.err.find("\nusage: demo"), std::string::npos) << run.err;
    }
}
