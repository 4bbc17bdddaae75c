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

// For sample n: needed[n] is the gain that brings it down to the ceiling; floor[n] the lowest
// needed gain over n .. n + lookahead - 1; released[n] follows floor down at once but rises
// back slowly; the applied gain is the mean of released over n - lookahead + 1 .. n. Every
// value in that mean is a floor over a window that contains n, so it never exceeds needed[n]:
// no sample passes the ceiling, and every change of gain is a ramp at least `lookahead` long.
float Limiter::process(std::vector<float>& left, std::vector<float>& right) const {
    const size_t frames = std::min(left.size(), right.size());
    const size_t window = static_cast<size_t>(lookahead);
    auto needed = [&](size_t n) {
        const float peak = std::max(std::fabs(left[n]), std::fabs(right[n]));
        return peak > ceiling ? ceiling / peak : 1.0f;
    };

    std::vector<float> neededRing(window); // needed[j] at j % window, for the queue's indices
    std::deque<size_t> queue;              // indices whose needed gains rise from the front
    size_t next = 0;                       // next index to enter the queue
    std::vector<float> releasedRing;       // the last `window` released gains
    size_t slot = 0;
    float released = 1.0f;
    double sum = 0.0;
    float lowest = 1.0f;
    for (size_t n = 0; n < frames; ++n) {
        while (next < frames && next < n + window) {
            // Only samples over the ceiling enter the queue; an empty queue means unity gain.
            const float gain = needed(next);
            if (gain < 1.0f) {
                while (!queue.empty() && neededRing[queue.back() % window] >= gain) {
                    queue.pop_back();
                }
                neededRing[next % window] = gain;
                queue.push_back(next);
            }
            ++next;
        }
        while (!queue.empty() && queue.front() < n) {
            queue.pop_front();
        }
        const float floor = queue.empty() ? 1.0f : neededRing[queue.front() % window];
        if (n == 0) {
            // Before the start the gain is taken as already at the first floor.
            released = floor;
            releasedRing.assign(window, released);
            sum = static_cast<double>(released) * static_cast<double>(window);
        }
        released = std::min(floor, released + (1.0f - released) * releaseRate);
        sum += static_cast<double>(released) - static_cast<double>(releasedRing[slot]);
        releasedRing[slot] = released;
        slot = slot + 1 == window ? 0 : slot + 1;
        const float gain = std::min(1.0f, static_cast<float>(sum / static_cast<double>(window)));
        lowest = std::min(lowest, gain);
        left[n] = std::clamp(left[n] * gain, -ceiling, ceiling);
        right[n] = std::clamp(right[n] * gain, -ceiling, ceiling);
    }
    return lowest;
}

} // namespace synth
