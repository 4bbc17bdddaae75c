// Band-limited oscillators: saw, pulse and triangle corrected with polyBLEP/polyBLAMP, and a
// table sine. One phase accumulator serves every waveform.
#pragma once

namespace synth {

struct Osc {
    float phase = 0.0f; // position in the cycle, [0, 1)
    float step = 0.0f;  // cycles per sample (frequency / sample rate), below 0.5

    Osc() = default;
    Osc(float hz, float startPhase);

    void setFrequency(float hz);
    void advance() {
        phase += step;
        if (phase >= 1.0f) {
            phase -= 1.0f;
        }
    }

    float saw() const;                // -1 .. 1, rising
    float pulse(float width) const;   // -1 .. 1, high for the first `width` of the cycle
    float triangle() const;           // -1 .. 1, lowest at phase 0
    float sine() const;               // -1 .. 1
};

// sin(2 pi phase) for phase in [0, 1), from a 4096-point table with linear interpolation
// (error below 1e-6).
float tableSine(float phase);

} // namespace synth
