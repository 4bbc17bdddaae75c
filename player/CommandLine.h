// The command line: plain play (full screen, in step with the display's refresh), the windowed
// and free-running variants, or an offline render of the whole show to PNG frames or a video.
//
//   demo [--windowed [--scale N]] [--no-vsync] [--sharp] [--loop] [--mute]
//   demo --render PATH [--fps N] [--frames A-B] [--scale N] [--lossless] [--force]
//   demo --help | --version
#pragma once

#include <string>

#include "render/RenderRequest.h"

// A GIF's frame rate: without --fps, and the most --fps may ask for.
constexpr unsigned gifDefaultFps = 25;
constexpr unsigned gifMaxFps = 50;

struct CommandLine {
    enum class Action { play, render, help, version, usageError };

    Action action = Action::play;
    bool windowed = false;    // a 640x480 window in place of the full screen
    bool vsync = true;        // play: flips wait for the display's refresh; --no-vsync clears it
    unsigned scale = 1;       // 1 to 8: play, the window is N times 640x480; render, every
                              // frame is upscaled N times, each pixel an N x N block
    bool sharp = false;       // play: nearest-neighbour scaling to the window or full screen
    bool loop = false;        // play: the show starts over after the landscape, until Escape
    bool mute = false;        // play: SDL's silent audio driver, no sound device opened
    std::string renderPath;   // a directory for PNG frames, or a .mp4, .mkv, .webm or .gif file
    unsigned fps = 60;        // render: frames per second of show time, 1 to 1000; a .gif
                              // 1 to 50, without --fps 25
    unsigned firstFrame = 0;  // render: the first frame written (frames count from 0)
    unsigned lastFrame = ~0u; // render: the last frame written; the show may end before it
    bool lossless = false;    // render: a lossless .mkv master, frames decode back exactly
    bool force = false;       // render: replace an existing, non-empty output
    std::string error;        // usageError: what was wrong, one line without a line feed
};

// The usage text under the program's name (base/ProgramName.h), ending in a line feed: printed
// on standard output by --help, on standard error after a usage error.
std::string commandLineUsage();

// Reads argv[1..argc-1]. Options may be given as "--fps 30" or "--fps=30". Anything it does not
// know, a missing or malformed value, or an option that does not fit the others (--fps without
// --render, --render with --windowed, --scale in full-screen play, --lossless into anything
// but .mkv, a render path with an ending that is no output, more than 50 fps into a GIF) gives
// Action::usageError with `error` set. Whether --frames starts inside the show is up to the
// render (renderRangeError in OfflineRender.h), which knows the show's length.
CommandLine parseCommandLine(int argc, const char* const* argv);

// The --render options of an Action::render command line, as the offline render takes them.
RenderRequest renderRequest(const CommandLine& command);
