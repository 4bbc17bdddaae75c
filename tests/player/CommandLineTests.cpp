// The command line: what each option asks for, the usage errors, --help and --version.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "player/CommandLine.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TestSupport.h"

namespace {

// Tests the command line at two levels. The CommandLine tests pass argument lists to
// parseCommandLine through parse and compare the fields or the error text that come back. The
// CommandLineProgram tests start the built program with ProgramRun, call finish() for the exit
// status, and then compare what it wrote to its two output streams. The cases are tables walked by
// a loop, with messages or traces that identify the failing row. parse takes its list by value and
// puts a program name in front, as argv has one, so the rows hold options alone and stay
// unchanged.
CommandLine parse(std::vector<const char*> arguments) {
    arguments.insert(arguments.begin(), "demo");
    return parseCommandLine(static_cast<int>(arguments.size()), arguments.data());
}

} // namespace

TEST(CommandLine, ReadsEveryOptionInBothSpellings) {
    using Action = CommandLine::Action;
    // What each case expects, beside the action: flags in the order windowed, vsync, sharp,
    // loop, lossless, force, mute as a string of 0s and 1s.
    struct Case {
        std::vector<const char*> arguments;
        Action action;
        // One digit per flag, by position: "0100010" is vsync (second) and force (sixth). Plain
        // play is "0100000", since vsync is on unless --no-vsync comes last.
        const char* flags;
        const char* path;
        // Rows without --frames expect 0 and ~0u, the largest unsigned value, so the default range
        // has no practical end. "--frames 10-20" gives 10 and 20, and "0-0" is a valid range of
        // one number.
        unsigned fps, first, last, scale;
    } cases[] = {
        {{}, Action::play, "0100000", "", 60, 0, ~0u, 1},
        {{"--windowed"}, Action::play, "1100000", "", 60, 0, ~0u, 1},
        {{"--vsync", "--windowed"}, Action::play, "1100000", "", 60, 0, ~0u, 1},
        {{"--windowed", "--scale", "2", "--sharp"}, Action::play, "1110000", "", 60, 0, ~0u, 2},
        {{"--scale=8", "--windowed", "--loop"}, Action::play, "1101000", "", 60, 0, ~0u, 8},
        {{"--sharp", "--loop", "--vsync"}, Action::play, "0111000", "", 60, 0, ~0u, 1},
        // --vsync is the default, kept for the command lines that name it; the last one holds.
        {{"--no-vsync"}, Action::play, "0000000", "", 60, 0, ~0u, 1},
        {{"--vsync", "--no-vsync", "--windowed"}, Action::play, "1000000", "", 60, 0, ~0u, 1},
        {{"--no-vsync", "--vsync"}, Action::play, "0100000", "", 60, 0, ~0u, 1},
        {{"--mute", "--windowed"}, Action::play, "1100001", "", 60, 0, ~0u, 1},
        {{"--render", "out.mp4"}, Action::render, "0100000", "out.mp4", 60, 0, ~0u, 1},
        {{"--fps", "25", "--render", "f", "--frames", "10-20", "--force"},
         Action::render,
         "0100010",
         "f",
         25,
         10,
         20,
         1},
        {{"--render=a b.mkv", "--fps=1000", "--frames=0-0"},
         Action::render,
         "0100000",
         "a b.mkv",
         1000,
         0,
         0,
         1},
        {{"--fps", "1", "--render", "-odd-name"},
         Action::render,
         "0100000",
         "-odd-name",
         1,
         0,
         ~0u,
         1},
        {{"--render", "x.MKV", "--lossless", "--scale", "3"},
         Action::render,
         "0100100",
         "x.MKV",
         60,
         0,
         ~0u,
         3},
        {{"--render", "frames/", "--scale=1"}, Action::render, "0100000", "frames/", 60, 0, ~0u, 1},
        // A GIF: 25 fps unless asked; "v1.mp4/" is a directory of frames, as its / says.
        {{"--render", "clip.gif"}, Action::render, "0100000", "clip.gif", 25, 0, ~0u, 1},
        {{"--render", "c.Gif", "--fps", "50"}, Action::render, "0100000", "c.Gif", 50, 0, ~0u, 1},
        {{"--render", "v1.mp4/"}, Action::render, "0100000", "v1.mp4/", 60, 0, ~0u, 1},
        {{"--windowed", "--help"}, Action::help, "1100000", "", 60, 0, ~0u, 1},
        {{"--version"}, Action::version, "0100000", "", 60, 0, ~0u, 1},
    };
    for (const Case& c : cases) {
        const CommandLine command = parse(c.arguments);
        // The trace shows the first argument only. The row for plain play has no arguments, so it
        // needs its own text: reading element 0 of an empty vector is undefined.
        SCOPED_TRACE(c.arguments.empty() ? "(none)" : c.arguments[0]);
        // Printing the error here tells why a row that should parse was refused.
        EXPECT_EQ(command.action, c.action) << command.error;
        // The braces build a seven-character string from the fields. Their order must match the
        // digits in the table, so a new flag has to be added at the same position here and in
        // every row.
        const std::string flags = {command.windowed ? '1' : '0', command.vsync ? '1' : '0',
                                   command.sharp ? '1' : '0',    command.loop ? '1' : '0',
                                   command.lossless ? '1' : '0', command.force ? '1' : '0',
                                   command.mute ? '1' : '0'};
        EXPECT_EQ(flags, c.flags);
        EXPECT_EQ(command.renderPath, c.path);
        EXPECT_EQ(command.fps, c.fps);
        EXPECT_EQ(command.firstFrame, c.first);
        EXPECT_EQ(command.lastFrame, c.last);
        EXPECT_EQ(command.scale, c.scale);
    }
}

// Each row must end in usageError and give a reason that names the trouble. Many rows differ from
// a valid command line in one point, such as --fps 1001 against the limit of 1000, so a row that
// starts to pass points to the check that was lost.
TEST(CommandLine, RejectsWhatItCannotUseWithAReason) {
    struct Case {
        std::vector<const char*> arguments;
        // A piece of the error text, not all of it, so the wording around it can change. "from 1
        // to 1000" serves for 0, 1001 and -5 alike, while 'not "30fps"' also checks that the
        // message quotes the value given.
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
        {{"--render", "x.mp4", "--no-vsync"}, "are for play"},
        {{"--no-vsync=1"}, "--no-vsync takes no value"},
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
        {{"--render", "x.mp4", "--mute"}, "are for play"},
        {{"--mute=yes"}, "--mute takes no value"},
        // Only what the render can make: a video, a GIF or a directory of PNG frames.
        {{"--render", "clip.avi"}, "not \"clip.avi\""},
        {{"--render", "frames/shot.PNG"}, ".mp4, .mkv, .webm or .gif files, or PNG frames"},
        {{"--render", "out.mp4.part"}, "not \"out.mp4.part\""},
        {{"--render", "x.gif", "--fps", "51"}, "at most 50 frames a second"},
        {{"--render", "x.GIF", "--fps=1000"}, "not --fps 1000"},
    };
    for (const Case& c : cases) {
        const CommandLine command = parse(c.arguments);
        // Unlike the trace in the test above, this joins the whole list, because many rows begin
        // with the same --render.
        std::string joined;
        for (const char* argument : c.arguments) {
            joined += std::string(argument) + " ";
        }
        EXPECT_EQ(command.action, CommandLine::Action::usageError) << joined;
        // find() returns npos when the text is absent, so "not equal to npos" means that the error
        // contains the reason.
        EXPECT_NE(command.error.find(c.reason), std::string::npos)
            << joined << "gave: " << command.error;
        // The reason has to stay on one line: the program's error output below is expected to
        // start with it and to have the usage text begin on a new line.
        EXPECT_EQ(command.error.find('\n'), std::string::npos) << joined;
    }
}

TEST(CommandLineProgram, HelpVersionAndUsageErrorsAnswerOnTheRightStream) {
    {
        ProgramRun run(DEMO_BINARY, {"--help"});
        EXPECT_EQ(run.finish(), 0);
        // This fixes the whole first line of the help up to its line break, so a play option added
        // to that line, or moved in it, has to be changed here too.
        EXPECT_TRUE(run.out.starts_with(
            "usage: demo [--windowed [--scale N]] [--no-vsync] [--sharp] [--loop] [--mute]\n"))
            << run.out;
        EXPECT_NE(run.out.find("--render PATH"), std::string::npos);
        // Help that was asked for is a result: it goes to standard output with status 0 and leaves
        // standard error empty. The usage errors below are the reverse.
        EXPECT_EQ(run.err, "");
    }
    {
        ProgramRun run(DEMO_BINARY, {"--version"});
        EXPECT_EQ(run.finish(), 0);
        // "demo (Bright Wobble Zoo) MAJOR.MINOR.PATCH", then a line with the copyright and the
        // licences of the code and of the art and music.
        const std::string prefix = "demo (Bright Wobble Zoo) ";
        const std::size_t firstEnd = run.out.find('\n');
        // An ASSERT, because the substr calls below depend on it. The prefix has no line break in
        // it, so once both conditions hold, firstEnd is at least prefix.size() and the subtraction
        // cannot wrap round. With version "1.2.3" the prefix takes 25 characters, firstEnd is 30
        // and the length is 5.
        ASSERT_TRUE(run.out.starts_with(prefix) && firstEnd != std::string::npos) << run.out;
        const std::string version = run.out.substr(prefix.size(), firstEnd - prefix.size());
        const std::string second = run.out.substr(firstEnd + 1);
        EXPECT_TRUE(second.starts_with("Copyright (C) 2026 VORK, NOT SUPER;")) << second;
        EXPECT_NE(second.find("zlib licence"), std::string::npos) << second;
        EXPECT_NE(second.find("CC BY 4.0"), std::string::npos) << second;
        // One line break in the rest, together with the check that the text ends with one, means
        // exactly one more line and nothing after it.
        EXPECT_EQ(std::count(second.begin(), second.end(), '\n'), 1) << second;
        EXPECT_TRUE(second.ends_with("\n")) << second;
        // The three checks on the version work together: two dots, nothing but digits and dots,
        // and a digit at either end. "1.2.3" passes; "1.2" fails the first, "1.2.3-rc" the second
        // and "1.2." the third.
        EXPECT_EQ(std::count(version.begin(), version.end(), '.'), 2) << version;
        EXPECT_EQ(version.find_first_not_of("0123456789."), std::string::npos) << version;
        // isdigit is undefined for negative values other than EOF, which a plain char can hold,
        // hence the casts.
        EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(version.front())) != 0 &&
                    std::isdigit(static_cast<unsigned char>(version.back())) != 0)
            << version;
        EXPECT_EQ(run.err, "");
    }
    // The first element spells out its type because the compiler takes the list's element type
    // from it; the bare braces after it are converted to that type.
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{"--bogus"},
                                                      {"--fps", "30"},
                                                      {"--render"},
                                                      {"extra"},
                                                      {"--scale", "2"},
                                                      {"--render", "x.mp4", "--lossless"}}) {
        ProgramRun run(DEMO_BINARY, arguments);
        // Status 2 is for usage errors. The tests below expect 1 when the output cannot be written
        // and 248 when no sound device opens, so a calling script can tell these apart.
        EXPECT_EQ(run.finish(), 2) << arguments[0];
        // A script that captures standard output must not get usage text in place of a result.
        EXPECT_EQ(run.out, "") << arguments[0];
        EXPECT_TRUE(run.err.starts_with("demo: ")) << run.err;
        // The line break in the searched text makes sure that the usage starts on its own line,
        // after the reason.
        EXPECT_NE(run.err.find("\nusage: demo"), std::string::npos) << run.err;
    }
}

// Where standard output does not take the text, --help and --version fail: status 1 and one
// line on standard error, so a script that saves the text to a full disk or a closed stream
// learns of it.
TEST(CommandLineProgram, HelpAndVersionFailWhenStandardOutputDoesNotTakeThem) {
    struct Case {
        const char* redirection; // of the program's standard output, by the shell
        // The C library's texts for EBADF and ENOSPC: the first row closes the stream, and the
        // second sends it to a device that refuses all data as a full disk would.
        const char* reason;      // in the line on standard error
    } cases[] = {{">&-", "Bad file descriptor"}, {">/dev/full", "No space left on device"}};
    for (const Case& c : cases) {
        for (const char* option : {"--help", "--version"}) {
            SCOPED_TRACE(std::string(option) + " " + c.redirection);
            // With sh -c, the first word after the script becomes $0 and the next $1, here the
            // program and its option; the quotes keep a path with spaces in one piece. exec
            // replaces the shell, so finish() returns the status of the program itself.
            ProgramRun run("/bin/sh", {"-c", std::string("exec \"$0\" \"$1\" ") + c.redirection,
                                       DEMO_BINARY, option});
            // With buffered output, an error such as a full disk may appear only when the buffer
            // is flushed, so success can't be judged from the print calls alone.
            EXPECT_EQ(run.finish(), 1);
            // Comparing the whole text, not a part, also shows that no usage text follows the
            // line.
            EXPECT_EQ(run.err,
                      std::string("demo: cannot write to standard output: ") + c.reason + "\n");
        }
    }
}

// The name in the help, the version, usage errors and messages is the command's: the launcher
// starts the program as "bright-wobble-zoo"; any other name, even a strange one, is "demo".
TEST(CommandLineProgram, CallsItselfByTheInstalledNameOrDemo) {
    ScratchDir scratch;
    // "bright-wobble-zoo2" shows that the whole name has to match and not just its beginning.
    // "%s%n" would do harm if the name were ever used as a printf format.
    struct Case {
        const char* linkName; // the program started through a link of this name
        const char* name;     // what it calls itself
    } cases[] = {{"bright-wobble-zoo", "bright-wobble-zoo"},
                 {"demo", "demo"},
                 {"bright-wobble-zoo2", "demo"},
                 {"%s%n", "demo"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.linkName);
        // The program is started by this full path, yet the expected texts hold the bare name, so
        // the directory must not show up in them.
        const fs::path link = scratch.path / c.linkName;
        fs::create_symlink(DEMO_BINARY, link);
        const std::string name = c.name;
        ProgramRun help(link.string(), {"--help"});
        EXPECT_EQ(help.finish(), 0);
        EXPECT_TRUE(help.out.starts_with("usage: " + name + " [--windowed")) << help.out;
        // The seven spaces are as wide as "usage: ", which puts the name on the second line right
        // under the first.
        EXPECT_NE(help.out.find("\n       " + name + " --render PATH"), std::string::npos);
        ProgramRun version(link.string(), {"--version"});
        EXPECT_EQ(version.finish(), 0);
        EXPECT_TRUE(version.out.starts_with(name + " (Bright Wobble Zoo) ")) << version.out;
        ProgramRun wrong(link.string(), {"--bogus"});
        EXPECT_EQ(wrong.finish(), 2);
        EXPECT_TRUE(wrong.err.starts_with(name + ": unknown option")) << wrong.err;
        EXPECT_NE(wrong.err.find("\nusage: " + name + " [--windowed"), std::string::npos);
        // A message from the show's start-up, too.
        ProgramRun silent(link.string(), {},
                          {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=/nonexistent-dir/a.raw"});
        // With no options this run goes on into play. SDL's disk driver writes sound to a file,
        // and the file can't be created in a directory that does not exist, so start-up ends here.
        EXPECT_EQ(silent.finish(), 248);
        EXPECT_TRUE(silent.err.starts_with(name + ": no sound device")) << silent.err;
        // Removes the link itself, not the program that it points to.
        fs::remove(link);
    }
}
