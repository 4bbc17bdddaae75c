// Sine generator behind every smooth up-and-down motion: one sample per frame, the phase
// wrapping after a whole period (full wave) or half a period (half wave, one arch per wrap).
// The phase unit is the owner's: milliseconds for the hopping logo, fortieths of a second for
// scroll letters.
#pragma once

#include <cstdint>

struct Oscillator {
    bool completed;              // raised at every wrap; only the owner lowers it
    float phase;                 // current phase, in the owner's unit
    float step;                  // added to the phase after each sample
    std::uint16_t wrapsPerCycle; // 1 full wave, 2 half wave
    float frequency;             // sine periods per phase unit, > 0
    float wrapLength;            // phase length of one wrap: 1 / (wrapsPerCycle * frequency)
    float amplitude;             // peak deviation of the samples from the offset
    float offset;                // added to every sample

    Oscillator(float frequency, float amplitude, float phase, float step, float offset,
               bool halfWave);

    void setStep(float newStep) { step = newStep; }
    // Keeps `completed` as it is.
    void setPhase(float newPhase) { phase = newPhase; }

    // The sample at the current phase, then the phase moves on by `step`. A phase at or past
    // `wrapLength` first loses one `wrapLength` (never two in one call) and raises `completed`.
    float next();
};
