/*
 * Turns an attack, decay, sustain and release shape into one gain value per sample. The
 * constructor converts seconds into per-sample rates, and next() then steps one sample per call,
 * so a voice calls it once for each output sample. A voice renders totalSamples samples, the gate
 * plus the release.
 */
#include "tools/synth/Envelope.h"

#include "tools/synth/Dsp.h"

#include <algorithm>

namespace synth {

namespace {

// Rounds to the nearest sample but gives at least 1, so a zero decay still yields a finite rate.
int toSamples(float seconds) {
    return std::max(1, static_cast<int>(seconds * static_cast<float>(SampleRate) + 0.5f));
}

// 1 ms attack and 3 ms release at the least: shorter ramps click.
constexpr float MinAttack = 0.001f;
constexpr float MinRelease = 0.003f;

} // namespace

Envelope::Envelope(const Adsr& shape, float gateSeconds)
    : attackRate(1.0f / static_cast<float>(toSamples(std::max(shape.attack, MinAttack)))),
      decayRate(1.0f / static_cast<float>(toSamples(shape.decay))), releaseRate(0.0f),
      sustain(shape.sustain), gateSamples(toSamples(gateSeconds)), totalSamples(0) {
    const int releaseSamples = toSamples(std::max(shape.release, MinRelease));
    releaseRate = 1.0f / static_cast<float>(releaseSamples);
    totalSamples = gateSamples + releaseSamples;
}

float Envelope::next() {
    const int i = index++;
    if (i >= totalSamples) {
        return 0.0f;
    }
    // The release starts from the last level reached inside the gate, so a note let go mid-attack
    // at 0.4 fades from 0.4 without a jump.
    if (i >= gateSamples) {
        const float x = 1.0f - static_cast<float>(i - gateSamples) * releaseRate;
        return gateLevel * x * x * x;
    }
    float level = 0.0f;
    const float attackPosition = static_cast<float>(i) * attackRate;
    if (attackPosition < 1.0f) {
        level = attackPosition;
    } else {
        const float attackSamples = 1.0f / attackRate;
        const float decayPosition = (static_cast<float>(i) - attackSamples) * decayRate;
        if (decayPosition < 1.0f) {
            const float x = 1.0f - decayPosition;
            level = sustain + (1.0f - sustain) * x * x * x;
        } else {
            level = sustain;
        }
    }
    gateLevel = level;
    return level;
}

} // namespace synth
