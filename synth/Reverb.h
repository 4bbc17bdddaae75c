// A simple stereo room for the reverb send: eight damped feedback combs in parallel and four
// all-passes in series per channel (the classic Schroeder-Moorer layout); the right channel's
// delays are slightly longer than the left's, which spreads the room across the stereo image.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace synth {

struct CombFilter {
    std::vector<float> line; // delay line
    size_t position = 0;
    float filterState = 0.0f; // damping low-pass memory

    // Feeds input[0 .. frames) through and adds the comb's output to output[].
    void process(const float* input, float* output, size_t frames, float feedback, float damping);
};

struct AllpassFilter {
    std::vector<float> line;
    size_t position = 0;

    void process(float* signal, size_t frames); // in place
};

struct Reverb {
    std::array<CombFilter, 8> combsLeft;
    std::array<CombFilter, 8> combsRight;
    std::array<AllpassFilter, 4> allpassesLeft;
    std::array<AllpassFilter, 4> allpassesRight;
    float feedback; // comb feedback, 0.7 (small room) .. 0.98 (hall)
    float damping;  // high-frequency loss per pass, 0 .. 1
    float wet;      // output gain

    Reverb(float roomSize, float dampingAmount, float wetGain);

    // Adds the room's answer to the mono input[0 .. frames) to outLeft/outRight.
    void process(const float* input, float* outLeft, float* outRight, size_t frames);
};

} // namespace synth
