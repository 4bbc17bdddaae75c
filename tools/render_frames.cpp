// render_frames: runs the show headless on a fixed-step clock and saves chosen frames as PNG.
//
//   render_frames OUTDIR STEP_MS SECONDS [SECONDS ...]
// saves OUTDIR/frame_<ms>.png for the first frame whose clock reading is at or past each
// given time (seconds into the show, ascending), then stops. Run it where "music.wav" is, or
// anywhere for a silent run; it sets the dummy video and audio drivers unless others are set.
// Example, one frame from each scene:  render_frames /tmp/frames 16 2 12 23.5 35 60 90
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/DemoContext.h"
#include "platform/Environment.h"
#include "render/Screenshot.h"
#include "show/Demo.h"

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: render_frames OUTDIR STEP_MS SECONDS [SECONDS ...]\n");
        return 2;
    }
    const std::string outDir = argv[1];
    const long step = std::strtol(argv[2], nullptr, 10);
    if (step <= 0) {
        std::fprintf(stderr, "render_frames: STEP_MS must be a positive number of ms\n");
        return 2;
    }
    std::vector<Uint32> wanted;
    for (int i = 3; i < argc; ++i) {
        wanted.push_back(static_cast<Uint32>(std::strtod(argv[i], nullptr) * 1000.0 + 0.5));
    }
    setEnvironment("SDL_VIDEODRIVER", "dummy", false);
    setEnvironment("SDL_AUDIODRIVER", "dummy", false);

    Uint32 now = 0;
    std::size_t next = 0;
    int status = 0;
    DemoOptions options;
    options.readTicks = [&now, step] {
        const Uint32 reading = now;
        now += static_cast<Uint32>(step);
        return reading;
    };
    options.onFrame = [&](const FrameInfo& frame) {
        while (next < wanted.size() && frame.time >= wanted[next]) {
            const std::string path = outDir + "/frame_" + std::to_string(wanted[next]) + ".png";
            if (!saveSurfacePng(frame.context->screen, path.c_str())) {
                std::fprintf(stderr, "render_frames: cannot write %s\n", path.c_str());
                status = 1;
            } else {
                std::fprintf(stderr, "%s (frame %u, state %u)\n", path.c_str(), frame.frame,
                             frame.sequenceState);
            }
            ++next;
        }
        if (next == wanted.size()) {
            frame.context->running = false;
        }
    };
    runDemo(options);
    return status;
}
