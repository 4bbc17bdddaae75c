/*
 * Turns the program's arguments into one checked command, and builds the usage text and the
 * offline render's request from it. Parsing runs in two stages: a loop reads each argument and
 * stops at the first malformed one, then the options are checked against each other once all are
 * known, so their order on the line does not matter. Local flags carry from the first stage to the
 * second what the command's fields cannot show, such as whether a value was given or is the
 * default. The render request comes last, from a command that passed both stages.
 */
#include "player/CommandLine.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <utility>

#include "base/ProgramName.h"

namespace {

// The usage text with "@" where the program's name goes.
constexpr std::string_view usageTemplate =
    "usage: @ [--windowed [--scale N]] [--no-vsync] [--sharp] [--loop] [--mute]\n"
    "       @ --render PATH [--fps N] [--frames A-B] [--scale N] [--lossless] [--force]\n"
    "       @ --help | --version\n"
    "\n"
    "Without options the show plays full screen; Escape ends it.\n"
    "  --windowed      play in a 640x480 window\n"
    "  --scale N       with --windowed: a window N times 640x480, N from 1 to 8 (at most what\n"
    "                  fits the display); with --render: every frame N times larger, pixels as\n"
    "                  N x N blocks\n"
    "  --no-vsync      draw as fast as the machine goes, not in step with the display's\n"
    "                  refresh (--vsync: in step, the default)\n"
    "  --sharp         scale to the window or screen with hard pixel edges, not smoothly\n"
    "  --loop          start the show over after its end, until Escape (parties, kiosks)\n"
    "  --mute          play without sound, opening no sound device (the same show, silent)\n"
    "  --render PATH   render the show offline, without display or sound device: PATH ending\n"
    "                  in .mp4, .mkv or .webm is a video made by ffmpeg with music.wav from\n"
    "                  the working directory as its sound, .gif an animated GIF, and PATH\n"
    "                  ending in / or without an ending a directory for numbered PNG frames\n"
    "  --fps N         frames per second of the render, 1 to 1000 (default 60); a GIF 1 to\n"
    "                  50 (default 25)\n"
    "  --frames A-B    write only frames A to B of the render (the first frame is 0)\n"
    "  --lossless      with a .mkv render: a lossless master that decodes to the exact frames\n"
    "  --force         replace an existing, non-empty render output\n"
    "  --help          show this text\n"
    "  --version       show the version\n";

} // namespace

std::string commandLineUsage() {
    const std::string_view name = programName();
    std::string text;
    // Every "@" in the template is replaced, so the usage text cannot show a literal one.
    for (const char c : usageTemplate) {
        if (c == '@') {
            text += name;
        } else {
            text += c;
        }
    }
    return text;
}

namespace {

// A whole decimal number from `min` to `max`, digits only.
bool parseNumber(std::string_view text, unsigned min, unsigned max, unsigned& value) {
    // Nine digits at most keep the sum below within 32 bits: 999999999 fits, while ten digits
    // might wrap round into the accepted range. Leading zeros count too, so "0000000001" is
    // refused.
    if (text.empty() || text.size() > 9) {
        return false;
    }
    unsigned number = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        // "30" runs 0, 3, 30.
        number = number * 10 + static_cast<unsigned>(c - '0');
    }
    if (number < min || number > max) {
        return false;
    }
    // Written only on success: a refused text leaves the caller's default as it was.
    value = number;
    return true;
}

// The file name's extension in lower case, with its dot: ".mkv".
std::string lowerExtension(std::string_view path) {
    // Only the part after the last slash counts, so a dot in a directory's name is no extension:
    // "v1.2/clip" has none, and neither has "frames/", whose last part is empty.
    const std::size_t slash = path.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.find_last_of('.');
    // A leading dot marks a hidden file, not an extension: ".mkv" alone gives "". A trailing dot
    // does count: "clip." gives ".", which the render check refuses.
    if (dot == std::string_view::npos || dot == 0) {
        return "";
    }
    std::string extension(name.substr(dot));
    // Through unsigned char, because std::tolower is undefined for negative values, which bytes of
    // a UTF-8 name can be.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

// Starts from a fresh command, so the options read before the mistake are dropped and only the
// action and message differ from the defaults.
CommandLine usageError(std::string message) {
    CommandLine result;
    result.action = CommandLine::Action::usageError;
    result.error = std::move(message);
    return result;
}

} // namespace

CommandLine parseCommandLine(int argc, const char* const* argv) {
    CommandLine command;
    // --scale sets neither of these two flags, as it fits both modes; it has its own below.
    bool renderOnlyOption = false; // --fps, --frames, --lossless or --force seen
    bool playOnlyOption = false;   // --windowed, --[no-]vsync, --sharp, --loop or --mute seen
    bool scaleGiven = false;
    bool fpsGiven = false;
    bool help = false;
    bool version = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view argument = argv[i];
        // "--name=value" or "--name value" for the options that take a value.
        std::string_view name = argument;
        std::string_view value;
        bool hasValue = false;
        // Splits at the first "=" only, so a path may hold more of them: "--render=a=b.mkv" gives
        // the path "a=b.mkv". Arguments without the two dashes stay whole.
        if (const std::size_t equals = argument.find('=');
            argument.starts_with("--") && equals != std::string_view::npos) {
            name = argument.substr(0, equals);
            value = argument.substr(equals + 1);
            hasValue = true;
        }
        const bool takesValue =
            name == "--render" || name == "--fps" || name == "--frames" || name == "--scale";
        if (takesValue && !hasValue) {
            // hasValue, not an empty value, decides here: "--fps=" does have a value, an empty
            // one, and is refused by its own check further down instead of taking the next
            // argument.
            if (i + 1 >= argc) {
                return usageError(std::string(name) + " needs a value");
            }
            // Stepping i here keeps the loop from reading the value as an option of its own. The
            // next argument is taken whatever it looks like, even with leading dashes.
            value = argv[++i];
            hasValue = true;
        }
        if (!takesValue && hasValue) {
            return usageError(std::string(name) + " takes no value");
        }

        if (name == "--windowed") {
            command.windowed = true;
            playOnlyOption = true;
        } else if (name == "--vsync" || name == "--no-vsync") {
            command.vsync = name == "--vsync"; // the last one given holds
            playOnlyOption = true;
        } else if (name == "--sharp") {
            command.sharp = true;
            playOnlyOption = true;
        } else if (name == "--loop") {
            command.loop = true;
            playOnlyOption = true;
        } else if (name == "--mute") {
            command.mute = true;
            playOnlyOption = true;
        } else if (name == "--scale") {
            if (!parseNumber(value, 1, 8, command.scale)) {
                return usageError("--scale needs a whole number from 1 to 8, not \"" +
                                  std::string(value) + "\"");
            }
            scaleGiven = true;
        } else if (name == "--render") {
            if (value.empty()) {
                return usageError("--render needs a path");
            }
            // The action changes from play here alone; help and version wait until after the loop.
            command.action = CommandLine::Action::render;
            command.renderPath = value;
        } else if (name == "--fps") {
            if (!parseNumber(value, 1, 1000, command.fps)) {
                return usageError("--fps needs a whole number from 1 to 1000, not \"" +
                                  std::string(value) + "\"");
            }
            fpsGiven = true;
            renderOnlyOption = true;
        } else if (name == "--frames") {
            const std::size_t dash = value.find('-');
            // Splits at the first dash: "10-20" gives 10 and 20, "5-5" a single frame. "-5" and
            // "5-" fail on an empty half, "1-2-3" on the dash left in "2-3". The order of the two
            // is compared last, once both have been read.
            if (dash == std::string_view::npos ||
                !parseNumber(value.substr(0, dash), 0, 999999999, command.firstFrame) ||
                !parseNumber(value.substr(dash + 1), 0, 999999999, command.lastFrame) ||
                command.lastFrame < command.firstFrame) {
                return usageError("--frames needs two frame numbers A-B with A <= B, not \"" +
                                  std::string(value) + "\"");
            }
            renderOnlyOption = true;
        } else if (name == "--lossless") {
            command.lossless = true;
            renderOnlyOption = true;
        } else if (name == "--force") {
            command.force = true;
            renderOnlyOption = true;
        } else if (name == "--help" || name == "-h") {
            help = true;
        } else if (name == "--version") {
            version = true;
        } else if (argument.starts_with("-")) {
            return usageError("unknown option \"" + std::string(argument) + "\"");
        } else {
            return usageError("unexpected argument \"" + std::string(argument) + "\"");
        }
    }

    // Help comes before version, and both before the checks of how options fit together: "--help
    // --fps 30" shows the help. An unknown option or bad value has already returned from the loop,
    // even beside --help.
    if (help) {
        command.action = CommandLine::Action::help;
    } else if (version) {
        command.action = CommandLine::Action::version;
    } else if (command.action == CommandLine::Action::render) {
        if (playOnlyOption) {
            return usageError("--render shows nothing: --windowed, --vsync, --no-vsync, --sharp, "
                              "--loop and --mute are for play");
        }
        const std::string extension = lowerExtension(command.renderPath);
        // A dot in a directory's name needs the final slash: "v1.2" has the extension ".2" and is
        // refused, "v1.2/" is a directory of frames.
        const bool frames = command.renderPath.ends_with('/') || extension.empty();
        if (!frames && extension != ".mp4" && extension != ".mkv" && extension != ".webm" &&
            extension != ".gif") {
            return usageError("--render makes .mp4, .mkv, .webm or .gif files, or PNG frames in "
                              "a directory named with a final / or without an ending, not \"" +
                              command.renderPath + "\"");
        }
        if (!frames && extension == ".gif") {
            // A GIF counts its frame delays in hundredths of a second, and browsers show delays
            // under 2 as 10: 50 fps is the fastest a GIF plays as rendered.
            if (!fpsGiven) {
                // fpsGiven tells the default 60 from an explicit "--fps 60": the first becomes 25
                // for a GIF, the second is refused.
                command.fps = gifDefaultFps;
            } else if (command.fps > gifMaxFps) {
                return usageError("a GIF plays at most 50 frames a second (its delays are whole "
                                  "hundredths), not --fps " +
                                  std::to_string(command.fps));
            }
        }
        if (command.lossless && lowerExtension(command.renderPath) != ".mkv") {
            return usageError("--lossless needs a .mkv video: only Matroska holds the lossless "
                              "master, .mp4 and .webm are lossy and PNG frames are lossless "
                              "already");
        }
    } else if (renderOnlyOption) {
        // Reached only without --render, help or version, so the command is plain play from here
        // on.
        return usageError("--fps, --frames, --lossless and --force go with --render");
    } else if (scaleGiven && !command.windowed) {
        // Tests the flag, not the number: "--scale 1" equals the default but is still refused in
        // full-screen play.
        return usageError("--scale in play needs --windowed: the full screen always fills the "
                          "display");
    }
    return command;
}

// Copies without checking again, so the command must be one parseCommandLine accepted as a render;
// the fps is then already settled, 25 for a GIF given no --fps.
RenderRequest renderRequest(const CommandLine& command) {
    RenderRequest request;
    request.path = command.renderPath;
    request.fps = command.fps;
    request.firstFrame = command.firstFrame;
    request.lastFrame = command.lastFrame;
    request.scale = command.scale;
    request.lossless = command.lossless;
    request.force = command.force;
    return request;
}
