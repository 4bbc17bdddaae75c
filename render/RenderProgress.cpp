/*
 * Prints the render's progress on standard error, at most every 0.2 seconds on a terminal and
 * every 10 otherwise. start() sets both clocks and has to come before report(). On a terminal the
 * line is redrawn in place, and lineOpen tells breakLine() that it still needs a newline.
 */
#include "render/RenderProgress.h"

#include <algorithm>
#include <cstdio>

RenderProgress::RenderProgress(unsigned showFrames, unsigned lastFrame, bool terminal)
    : onTerminal(terminal) {
    // Frames count from 0, so a last frame of 99 means 100 frames. Comparing first keeps the + 1
    // from overflowing.
    estimatedFrames = lastFrame < showFrames ? lastFrame + 1 : showFrames;
}

void RenderProgress::start() {
    started = std::chrono::steady_clock::now();
    lastShown = started;
}

void RenderProgress::report(unsigned framesRun, bool done) {
    const auto now = std::chrono::steady_clock::now();
    const double sinceLast = std::chrono::duration<double>(now - lastShown).count();
    if (!done && sinceLast < (onTerminal ? 0.2 : 10.0)) {
        return;
    }
    lastShown = now;
    lineOpen = onTerminal && !done;
    const double wall = std::chrono::duration<double>(now - started).count();
    const double rate = wall > 0.0 ? framesRun / wall : 0.0;
    // At least one frame more than has run, so the subtraction below cannot wrap.
    const unsigned total = done ? framesRun : std::max(estimatedFrames, framesRun + 1);
    const unsigned percent = done ? 100u : std::min(99u, framesRun * 100u / total);
    // 250 of 1000 frames in 10 seconds is 25 fps, which leaves 30 seconds, shown as 0:30.
    const unsigned left = rate > 0.0 ? static_cast<unsigned>((total - framesRun) / rate + 0.5) : 0u;
    std::fprintf(stderr, "%sframe %u/%u %3u%%  %.1f fps  %u:%02u left%s", onTerminal ? "\r" : "",
                 framesRun, total, percent, rate, left / 60, left % 60,
                 onTerminal && !done ? "   " : "\n");
    std::fflush(stderr);
}

void RenderProgress::breakLine() {
    if (lineOpen) {
        std::fputc('\n', stderr);
        lineOpen = false;
    }
}
