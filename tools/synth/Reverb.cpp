/*
 * Adds a stereo reverb of a mono input to two output buffers. For each channel, eight combs run in
 * parallel on the same scaled input, and their sum passes through four all-passes in series. The
 * delay lines keep their contents between calls, so successive blocks continue one tail.
 */
#include "tools/synth/Reverb.h"

namespace synth {

namespace {

// Comb and all-pass lengths in samples at 44.1 kHz: mutually prime-ish, so the echoes do not
// pile up into a metallic ring.
constexpr std::array<int, 8> CombLengths = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr std::array<int, 4> AllpassLengths = {556, 441, 341, 225};
constexpr int StereoSpread = 23;    // extra samples on the right channel
constexpr float InputGain = 0.015f; // the combs sum eight loud copies
constexpr float AllpassFeedback = 0.5f;

} // namespace

// The slot is read before it is overwritten, so the delay equals the line's length. The low-pass
// sits inside the loop, so high frequencies lose more on every pass.
float CombFilter::process(float input, float feedback, float damping) {
    const float output = line[position];
    filterState = output * (1.0f - damping) + filterState * damping;
    line[position] = input + filterState * feedback;
    if (++position == line.size()) {
        position = 0;
    }
    return output;
}

float AllpassFilter::process(float input) {
    const float delayed = line[position];
    // An impulse of 1 gives -1 at once, then 1, 0.5, 0.25 and so on, one line length apart.
    const float output = delayed - input;
    line[position] = input + delayed * AllpassFeedback;
    if (++position == line.size()) {
        position = 0;
    }
    return output;
}

// A roomSize of 0 to 1 maps to a feedback of 0.7 to 0.98; it must stay below 1 for the tail to die
// away.
Reverb::Reverb(float roomSize, float dampingAmount, float wetGain)
    : feedback(0.7f + 0.28f * roomSize), damping(0.4f * dampingAmount), wet(wetGain) {
    for (size_t i = 0; i < CombLengths.size(); ++i) {
        combsLeft[i].line.assign(static_cast<size_t>(CombLengths[i]), 0.0f);
        combsRight[i].line.assign(static_cast<size_t>(CombLengths[i] + StereoSpread), 0.0f);
    }
    for (size_t i = 0; i < AllpassLengths.size(); ++i) {
        allpassesLeft[i].line.assign(static_cast<size_t>(AllpassLengths[i]), 0.0f);
        allpassesRight[i].line.assign(static_cast<size_t>(AllpassLengths[i] + StereoSpread), 0.0f);
    }
}

void Reverb::process(const float* input, float* outLeft, float* outRight, size_t frames) {
    for (size_t i = 0; i < frames; ++i) {
        const float in = input[i] * InputGain;
        float left = 0.0f;
        float right = 0.0f;
        for (size_t c = 0; c < combsLeft.size(); ++c) {
            left += combsLeft[c].process(in, feedback, damping);
            right += combsRight[c].process(in, feedback, damping);
        }
        for (size_t a = 0; a < allpassesLeft.size(); ++a) {
            left = allpassesLeft[a].process(left);
            right = allpassesRight[a].process(right);
        }
        // Adds to the buffers, so what they already hold is kept.
        outLeft[i] += wet * left;
        outRight[i] += wet * right;
    }
}

} // namespace synth
