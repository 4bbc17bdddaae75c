/*
 * Computes Svf's coefficients without touching its integrator states, so the cutoff can move
 * mid-note.
 */
#include "synth/Filter.h"

#include "synth/Dsp.h"
#include "synth/Maths.h"

#include <algorithm>

namespace synth {

void Svf::set(float cutoffHz, float resonance) {
    const float nyquistLimit = 0.45f * static_cast<float>(SampleRate);
    const float cutoff = std::clamp(cutoffHz, 20.0f, nyquistLimit);
    const float g = maths::tan(Pi * cutoff / static_cast<float>(SampleRate));
    // Capping resonance at 0.98 keeps k at about 0.04 or above, so some damping remains.
    k = 2.0f - 2.0f * std::clamp(resonance, 0.0f, 0.98f);
    a1 = 1.0f / (1.0f + g * (g + k));
    a2 = g * a1;
    a3 = g * a2;
}

} // namespace synth
