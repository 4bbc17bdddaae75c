#include "synth/Reverb.h"

#include <algorithm>

namespace synth {

namespace {

// Comb and all-pass lengths in samples at 44.1 kHz: mutually prime-ish, so the echoes do not
// pile up into a metallic ring.
constexpr std::array<int, 8> CombLengths = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr std::array<int, 4> AllpassLengths = {556, 441, 341, 225};
constexpr int StereoSpread = 23;    // extra samples on the right channel
constexpr float InputGain = 0.015f; // the combs sum eight loud copies
constexpr float AllpassFeedback = 0.5f;
constexpr size_t ChunkFrames = 256; // samples filtered in one pass (shorter than every line)

} // namespace

// Each filter runs over a whole chunk at a time with its state in locals: the chunk is shorter
// than the shortest delay line, so within it no sample depends on another one of the chunk.
void CombFilter::process(const float* input, float* output, size_t frames, float feedback,
                         float damping) {
    float state = filterState;
    size_t done = 0;
    while (done < frames) {
        // Up to the end of the line or of the chunk, whichever comes first: no wrap inside.
        const size_t run = std::min(frames - done, line.size() - position);
        float* data = line.data() + position;
        for (size_t i = 0; i < run; ++i) {
            const float delayed = data[i];
            state = delayed * (1.0f - damping) + state * damping;
            data[i] = input[done + i] + state * feedback;
            output[done + i] += delayed;
        }
        done += run;
        position += run;
        if (position == line.size()) {
            position = 0;
        }
    }
    filterState = state;
}

void AllpassFilter::process(float* signal, size_t frames) {
    size_t done = 0;
    while (done < frames) {
        const size_t run = std::min(frames - done, line.size() - position);
        float* data = line.data() + position;
        for (size_t i = 0; i < run; ++i) {
            const float delayed = data[i];
            const float input = signal[done + i];
            data[i] = input + delayed * AllpassFeedback;
            signal[done + i] = delayed - input;
        }
        done += run;
        position += run;
        if (position == line.size()) {
            position = 0;
        }
    }
}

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
    float in[ChunkFrames];
    float left[ChunkFrames];
    float right[ChunkFrames];
    for (size_t done = 0; done < frames; done += ChunkFrames) {
        const size_t count = std::min(ChunkFrames, frames - done);
        for (size_t i = 0; i < count; ++i) {
            in[i] = input[done + i] * InputGain;
            left[i] = 0.0f;
            right[i] = 0.0f;
        }
        for (size_t c = 0; c < combsLeft.size(); ++c) {
            combsLeft[c].process(in, left, count, feedback, damping);
            combsRight[c].process(in, right, count, feedback, damping);
        }
        for (size_t a = 0; a < allpassesLeft.size(); ++a) {
            allpassesLeft[a].process(left, count);
            allpassesRight[a].process(right, count);
        }
        for (size_t i = 0; i < count; ++i) {
            outLeft[done + i] += wet * left[i];
            outRight[done + i] += wet * right[i];
        }
    }
}

} // namespace synth
