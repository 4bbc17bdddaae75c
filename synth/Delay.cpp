/*
 * Echoes a mono input through two circular lines joined in a loop, with position and loopState
 * kept between calls so that successive blocks join.
 */
#include "synth/Delay.h"

namespace synth {

PingPongDelay::PingPongDelay(int timeSamples, float feedbackGain, float dampingAmount)
    : left(static_cast<size_t>(timeSamples), 0.0f), right(static_cast<size_t>(timeSamples), 0.0f),
      feedback(feedbackGain), damping(dampingAmount) {}

void PingPongDelay::process(const float* input, float* outLeft, float* outRight, size_t frames) {
    const size_t length = left.size();
    for (size_t i = 0; i < frames; ++i) {
        const float echoLeft = left[position];
        const float echoRight = right[position];
        // The right echo comes back to the left line through the damping low-pass.
        loopState += (1.0f - damping) * (echoRight - loopState);
        // Both slots were read before this overwrites them, so an impulse sounds on the left after
        // length samples, on the right after 2 * length and on the left again after 3 * length.
        left[position] = input[i] + feedback * loopState;
        right[position] = echoLeft;
        outLeft[i] += echoLeft;
        outRight[i] += echoRight;
        if (++position == length) {
            position = 0;
        }
    }
}

} // namespace synth
