// Small shared pieces of the synthesizer: the sample rate, a seeded noise source, pitch and
// gain conversions, and the polynomial corrections that band-limit the oscillators.
#pragma once

#include "synth/Maths.h"

#include <cstdint>

namespace synth {

constexpr int SampleRate = 44100; // frames per second; the demo's audio device runs at this rate
constexpr float Pi = 3.14159265358979f;

// xorshift32: the only randomness of the synth, so a seed fixes every noise sample.
struct Xorshift32 {
    uint32_t state; // never 0

    explicit Xorshift32(uint32_t seed) : state(seed != 0 ? seed : 0x9E3779B9u) {}

    uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    // Uniform in [-1, 1).
    float bipolar() { return static_cast<float>(static_cast<int32_t>(next())) * 4.656613e-10f; }
};

// MIDI note number (69 = A4 = 440 Hz, fractional for detune) to hertz.
inline float noteToHz(float note) {
    return 440.0f * maths::exp2((note - 69.0f) / 12.0f);
}

// Constant-power pan: pan -1 (left) .. +1 (right) to the two channel gains.
struct PanGains {
    float left;
    float right;
};
inline PanGains panGains(float pan) {
    const float angle = (pan + 1.0f) * (Pi / 4.0f);
    return {maths::cos(angle), maths::sin(angle)};
}

// Two-sample polyBLEP: the residual of a band-limited unit step at phase 0, for a waveform
// whose phase t is in [0, 1) and advances by dt per sample (perDt = 1 / dt).
inline float polyBlep(float t, float dt, float perDt) {
    if (t < dt) {
        const float x = t * perDt;
        return x + x - x * x - 1.0f;
    }
    if (t > 1.0f - dt) {
        const float x = (t - 1.0f) * perDt;
        return x * x + x + x + 1.0f;
    }
    return 0.0f;
}

// Its integral, polyBLAMP: the residual of a band-limited corner (a step in the slope).
inline float polyBlamp(float t, float dt, float perDt) {
    if (t < dt) {
        const float x = t * perDt - 1.0f;
        return -x * x * x * (1.0f / 3.0f);
    }
    if (t > 1.0f - dt) {
        const float x = (t - 1.0f) * perDt + 1.0f;
        return x * x * x * (1.0f / 3.0f);
    }
    return 0.0f;
}

} // namespace synth
