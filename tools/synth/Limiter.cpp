#include "tools/synth/Limiter.h"

#include "tools/synth/Dsp.h"

#include <algorithm>
#include <cmath>
#include <deque>

namespace synth {

Limiter::Limiter(float ceilingGain, float lookaheadSeconds, float releaseSeconds)
    : ceiling(ceilingGain),
      lookahead(std::max(1, static_cast<int>(lookaheadSeconds * static_cast<float>(SampleRate)))),
      releaseRate(1.0f / (releaseSeconds * static_cast<float>(SampleRate))) {}

float Limiter::process(std::vector<float>& left, std::vector<float>& right) const {
    const size_t frames = std::min(left.size(), right.size());
    if (frames == 0) {
        return 1.0f;
    }
    const size_t window = static_cast<size_t>(lookahead);

    // needed[n]: the gain that brings sample n down to the ceiling.
    std::vector<float> gain(frames);
    for (size_t n = 0; n < frames; ++n) {
        const float peak = std::max(std::fabs(left[n]), std::fabs(right[n]));
        gain[n] = peak > ceiling ? ceiling / peak : 1.0f;
    }

    // Minimum of needed[n .. n + window) for every n, with a monotonic queue of indices.
    std::deque<size_t> queue;
    size_t next = 0; // next index to enter the queue
    float lowest = 1.0f;
    for (size_t n = 0; n < frames; ++n) {
        while (next < frames && next < n + window) {
            while (!queue.empty() && gain[queue.back()] >= gain[next]) {
                queue.pop_back();
            }
            queue.push_back(next++);
        }
        while (queue.front() < n) {
            queue.pop_front();
        }
        gain[n] = gain[queue.front()]; // index n has left the window's input: reuse its slot
    }

    // Release: the gain may fall at once but rises back slowly. Then a moving average over the
    // look-ahead window turns each fall into a ramp. Every value averaged for sample n is the
    // minimum over a window that contains n, so the result never exceeds n's needed gain.
    float released = gain[0];
    double sum = static_cast<double>(released) * static_cast<double>(window);
    std::vector<float> history(window, released); // ring of the last `window` released gains
    size_t slot = 0;
    for (size_t n = 0; n < frames; ++n) {
        released = std::min(gain[n], released + (1.0f - released) * releaseRate);
        sum += static_cast<double>(released) - static_cast<double>(history[slot]);
        history[slot] = released;
        slot = slot + 1 == window ? 0 : slot + 1;
        const float smooth = static_cast<float>(sum / static_cast<double>(window));
        lowest = std::min(lowest, smooth);
        left[n] = std::clamp(left[n] * smooth, -ceiling, ceiling);
        right[n] = std::clamp(right[n] * smooth, -ceiling, ceiling);
    }
    return lowest;
}

} // namespace synth
