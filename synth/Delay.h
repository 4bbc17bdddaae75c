// Ping-pong echo for a send bus: a mono input whose repeats alternate left and right, each
// repeat quieter and darker than the one before.
#pragma once

#include <cstddef>
#include <vector>

namespace synth {

struct PingPongDelay {
    std::vector<float> left; // delay lines, `time` samples each
    std::vector<float> right;
    size_t position = 0;    // write index into both lines
    float feedback;         // gain of each repeat, 0 .. <1
    float damping;          // one-pole low-pass coefficient in the loop, 0 (none) .. <1
    float loopState = 0.0f; // the low-pass's memory

    PingPongDelay(int timeSamples, float feedbackGain, float dampingAmount);

    // Adds the echoes of input[0 .. frames) to outLeft/outRight (the dry signal is not added).
    void process(const float* input, float* outLeft, float* outRight, size_t frames);
};

} // namespace synth
