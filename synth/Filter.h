// Resonant state-variable filter (trapezoidal, stays stable while its cutoff moves) with
// low-, band- and high-pass outputs, and a one-pole DC blocker for the master bus.
#pragma once

namespace synth {

struct Svf {
    float ic1 = 0.0f; // integrator states
    float ic2 = 0.0f;
    float a1 = 0.0f; // coefficients for the current cutoff and resonance
    float a2 = 0.0f;
    float a3 = 0.0f;
    float k = 2.0f; // damping, 2 - 2 * resonance

    struct Outputs {
        float low;
        float band;
        float high;
    };

    Svf() = default;
    Svf(float cutoffHz, float resonance) { set(cutoffHz, resonance); }

    // cutoffHz is clamped to 20 Hz .. 0.45 x the sample rate; resonance 0 (none) .. 1 (rings
    // for ever; keep it at 0.95 or below).
    void set(float cutoffHz, float resonance);

    Outputs process(float input) {
        const float v3 = input - ic2;
        const float v1 = a1 * ic1 + a2 * v3;
        const float v2 = ic2 + a2 * ic1 + a3 * v3;
        ic1 = 2.0f * v1 - ic1;
        ic2 = 2.0f * v2 - ic2;
        return {v2, v1, input - k * v1 - v2};
    }
    float lowpass(float input) { return process(input).low; }
    float bandpass(float input) { return process(input).band; }
    float highpass(float input) { return process(input).high; }
};

// y[n] = x[n] - x[n-1] + pole * y[n-1]: removes the DC offset, -3 dB near 5 Hz.
struct DcBlocker {
    float pole = 0.9993f;
    float lastInput = 0.0f;
    float lastOutput = 0.0f;

    float process(float input) {
        const float output = input - lastInput + pole * lastOutput;
        lastInput = input;
        lastOutput = output;
        return output;
    }
};

} // namespace synth
