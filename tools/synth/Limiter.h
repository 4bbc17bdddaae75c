// Look-ahead peak limiter for the master bus. It works on the whole rendered song at once: the
// gain starts to fall `lookahead` samples before a peak and reaches exactly the level the peak
// needs, so no sample ever exceeds the ceiling, and it rises back smoothly afterwards.
#pragma once

#include <vector>

namespace synth {

struct Limiter {
    float ceiling;     // highest allowed |sample|, linear (0.88 = -1.1 dBFS)
    int lookahead;     // samples over which the gain falls before a peak
    float releaseRate; // fraction of the way back to unity gain recovered per sample

    Limiter(float ceilingGain, float lookaheadSeconds, float releaseSeconds);

    // Limits the two channels in place; returns the lowest gain it applied (1 = untouched).
    float process(std::vector<float>& left, std::vector<float>& right) const;
};

} // namespace synth
