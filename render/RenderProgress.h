// The progress line of the offline render on standard error: frame, percentage, frames per
// second and the time left. On a terminal it is one line, redrawn five times a second; in a log
// it is a new line every ten seconds.
#pragma once

#include <chrono>

struct RenderProgress {
    unsigned estimatedFrames = 0; // frames the render is expected to run, for the percentage
    bool onTerminal = false;      // standard error is a terminal: one line, redrawn
    bool lineOpen = false;        // a redrawn line waits for its end
    std::chrono::steady_clock::time_point started;   // wall clock at the first frame
    std::chrono::steady_clock::time_point lastShown; // when the line was last printed

    // The render runs `showFrames` frames (the whole show), or up to and including `lastFrame`
    // if that comes first.
    RenderProgress(unsigned showFrames, unsigned lastFrame, bool terminal);

    // Starts the clock: called at the first frame.
    void start();
    // `framesRun` frames are done. Prints the line if it is due; `done` prints the final one,
    // at 100 %, and ends it.
    void report(unsigned framesRun, bool done);
    // Ends a redrawn line that an error message is about to follow.
    void breakLine();
};
