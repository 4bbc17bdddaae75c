// Look-ahead true-peak limiter for the master bus. It works on the whole rendered song at once:
// the gain starts to fall `lookahead` samples before a peak and reaches the level the peak
// needs, so neither a sample nor the signal between samples (measured 4x oversampled, as
// loudness meters and lossy encoders see it) exceeds the ceiling, and it rises back smoothly
// afterwards.
#pragma once

#include <vector>

namespace synth {

struct Limiter {
    float ceiling;     // highest allowed true peak, linear (0.84 = -1.5 dBTP)
    int lookahead;     // samples over which the gain falls before a peak
    float releaseRate; // fraction of the way back to unity gain recovered per sample

    Limiter(float ceilingGain, float lookaheadSeconds, float releaseSeconds);

    // Limits the two channels in place (one gain for both, so the stereo image stays); returns
    // the lowest gain it applied (1 = untouched).
    float process(std::vector<float>& left, std::vector<float>& right) const;
};

} // namespace synth
