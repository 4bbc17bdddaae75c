// Band-limited oscillators: saw, pulse and triangle corrected with polyBLEP/polyBLAMP, and a
// polynomial sine. One phase accumulator serves every waveform. All inline: they run once per
// sample per voice.
#pragma once

#include "synth/Dsp.h"

namespace synth {

// sin(2 pi phase) for phase in [0, 1]: folded to a quarter wave and evaluated with the Taylor
// series to the 11th power (error below 1e-7).
inline float fastSine(float phase) {
    float u = phase - 0.5f; // sin(2 pi phase) = -sin(2 pi u), u in [-0.5, 0.5]
    if (u > 0.25f) {
        u = 0.5f - u;
    } else if (u < -0.25f) {
        u = -0.5f - u;
    }
    const float x = 2.0f * Pi * u;
    const float x2 = x * x;
    const float series =
        x * (1.0f + x2 * (-1.0f / 6.0f +
                          x2 * (1.0f / 120.0f +
                                x2 * (-1.0f / 5040.0f +
                                      x2 * (1.0f / 362880.0f + x2 * (-1.0f / 39916800.0f))))));
    return -series;
}

struct Osc {
    float phase = 0.0f;   // position in the cycle, [0, 1)
    float step = 0.0f;    // cycles per sample (frequency / sample rate), at most 0.45
    float perStep = 0.0f; // 1 / step, for the band-limiting corrections

    Osc() = default;
    Osc(float hz, float startPhase) : phase(startPhase) { setFrequency(hz); }

    void setFrequency(float hz) {
        step = hz / static_cast<float>(SampleRate);
        if (step > 0.45f) {
            step = 0.45f;
        }
        perStep = step > 0.0f ? 1.0f / step : 0.0f;
    }
    void advance() {
        phase += step;
        if (phase >= 1.0f) {
            phase -= 1.0f;
        }
    }

    // -1 .. 1, rising.
    float saw() const { return 2.0f * phase - 1.0f - polyBlep(phase, step, perStep); }

    // -1 .. 1, high for the first `width` of the cycle.
    float pulse(float width) const {
        float fallPhase = phase - width;
        if (fallPhase < 0.0f) {
            fallPhase += 1.0f;
        }
        const float naive = phase < width ? 1.0f : -1.0f;
        return naive + polyBlep(phase, step, perStep) - polyBlep(fallPhase, step, perStep);
    }

    // -1 .. 1, lowest at phase 0. The slope turns by +8 per cycle at the bottom corner and by
    // -8 at the top one; polyBLAMP rounds both corners off.
    float triangle() const {
        float topPhase = phase + 0.5f;
        if (topPhase >= 1.0f) {
            topPhase -= 1.0f;
        }
        const float naive = phase < 0.5f ? 4.0f * phase - 1.0f : 3.0f - 4.0f * phase;
        return naive +
               8.0f * step * (polyBlamp(phase, step, perStep) - polyBlamp(topPhase, step, perStep));
    }

    float sine() const { return fastSine(phase); }
};

} // namespace synth
