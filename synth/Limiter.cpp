#include "synth/Limiter.h"

#include "synth/Dsp.h"
#include "synth/TruePeakMeter.h"

#include <algorithm>
#include <deque>

namespace synth {

namespace {

// The smooth gain under per-frame limits. floor[n] is the lowest limit over n .. n + window - 1;
// released[n] follows floor down at once but rises back by `releaseRate`; the gain is the mean
// of released over n - window + 1 .. n. Every value in that mean is a floor over a window that
// contains n, so the gain never exceeds limit[n], and every change of gain is a ramp at least
// `window` frames long.
std::vector<float> smoothGain(const std::vector<float>& limit, size_t window, float releaseRate) {
    const size_t frames = limit.size();
    std::vector<float> gain(frames);
    std::deque<size_t> queue; // frames with limits under 1 in the look-ahead, rising from front
    size_t next = 0;          // next frame to enter the queue
    std::vector<float> releasedRing; // the last `window` released gains
    size_t slot = 0;
    float released = 1.0f;
    double sum = 0.0;
    for (size_t n = 0; n < frames; ++n) {
        while (next < frames && next < n + window) {
            if (limit[next] < 1.0f) { // an empty queue means unity gain
                while (!queue.empty() && limit[queue.back()] >= limit[next]) {
                    queue.pop_back();
                }
                queue.push_back(next);
            }
            ++next;
        }
        while (!queue.empty() && queue.front() < n) {
            queue.pop_front();
        }
        const float floor = queue.empty() ? 1.0f : limit[queue.front()];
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
        gain[n] = std::min(1.0f, static_cast<float>(sum / static_cast<double>(window)));
    }
    return gain;
}

} // namespace

Limiter::Limiter(float ceilingGain, float lookaheadSeconds, float releaseSeconds)
    : ceiling(ceilingGain),
      lookahead(std::max(1, static_cast<int>(lookaheadSeconds * static_cast<float>(SampleRate)))),
      releaseRate(1.0f / (releaseSeconds * static_cast<float>(SampleRate))) {}

// The gain is found in passes. Each pass measures the true peaks of the signal under the
// current gain; where one exceeds the ceiling, the limits at the two frames around it drop by
// the excess, and the smooth gain is worked out again. The first pass, at unity gain, finds
// the peaks of the input; the next ones catch the few points where the gain's own slope
// (weighed by the interpolator's negative taps) adds a little. Each pass takes a further
// 0.0009 dB off, so the passes end; the song needs two or three.
float Limiter::process(std::vector<float>& left, std::vector<float>& right) const {
    const size_t frames = std::min(left.size(), right.size());
    const TruePeakMeter meter;
    std::vector<float> limit(frames, 1.0f);
    std::vector<float> gain(frames, 1.0f);
    std::vector<float> outLeft(frames);
    std::vector<float> outRight(frames);
    for (int pass = 1;; ++pass) {
        for (size_t n = 0; n < frames; ++n) {
            outLeft[n] = left[n] * gain[n];
            outRight[n] = right[n] * gain[n];
        }
        const std::vector<float> peaks = meter.framePeaks(outLeft, outRight, ceiling);
        const float margin = 1.0f - 1e-4f * static_cast<float>(pass);
        bool over = false;
        for (size_t n = 0; n < frames; ++n) {
            if (peaks[n] > ceiling) {
                over = true;
                const float cut = ceiling / peaks[n] * margin;
                for (size_t m = n; m < std::min(frames, n + 2); ++m) {
                    limit[m] = std::min(limit[m], gain[m] * cut);
                }
            }
        }
        if (!over) {
            break;
        }
        gain = smoothGain(limit, static_cast<size_t>(lookahead), releaseRate);
    }
    std::copy(outLeft.begin(), outLeft.end(), left.begin());
    std::copy(outRight.begin(), outRight.end(), right.begin());
    return frames == 0 ? 1.0f : *std::min_element(gain.begin(), gain.end());
}

} // namespace synth
