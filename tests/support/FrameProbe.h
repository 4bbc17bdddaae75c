// Reading what tests/support/frame_probe.cpp, preloaded into the demo, saw of its frame loop.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/FileBytes.h"

struct FrameProbeReading {
    bool read = false; // the file held a whole line
    unsigned long flips = 0;
    double longestFlipMs = 0, longestFrameMs = 0, longestPollMs = 0;
    double cpuSeconds = 0, wallSeconds = 0; // from the first flip

    static FrameProbeReading of(const std::string& path) {
        FrameProbeReading r;
        r.read = std::sscanf(readFile(path).c_str(),
                             "flips %lu longest_flip_ms %lf longest_frame_ms %lf "
                             "longest_poll_ms %lf cpu_s %lf wall_s %lf",
                             &r.flips, &r.longestFlipMs, &r.longestFrameMs, &r.longestPollMs,
                             &r.cpuSeconds, &r.wallSeconds) == 6;
        return r;
    }
};

// The environment that preloads the probe into the demo, writing to `path`.
inline std::vector<std::string> frameProbeEnvironment(const std::string& library,
                                                      const std::string& path) {
    return {"LD_PRELOAD=" + library, "FRAME_PROBE_OUT=" + path};
}
