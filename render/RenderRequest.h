// What an offline render is asked to make: the output, the clock and the span of frames. The
// command line's --render options fill it in (player/CommandLine.h).
#pragma once

#include <string>

struct RenderRequest {
    std::string path;         // a directory for PNG frames, or a .mp4, .mkv, .webm or .gif file
    unsigned fps = 60;        // frames per second of show time, 1 to 1000
    unsigned firstFrame = 0;  // the first frame written (frames count from 0)
    unsigned lastFrame = ~0u; // the last frame written; the show may end before it
    unsigned scale = 1;       // 1 to 8: every frame is upscaled N times, each pixel an N x N block
    bool lossless = false;    // a lossless .mkv master, frames decode back exactly
    bool force = false;       // replace an existing, non-empty output
};
