/*
 * Turns an envelope's times into sample counts once, then writes its levels in blocks of whatever
 * size the caller asks for. fill finds the segment that index stands in, writes up to that
 * segment's end or the block's, and goes round again. index and gateLevel carry over between
 * calls, so a segment may span several blocks.
 */
#include "synth/Envelope.h"

#include "synth/Dsp.h"

#include <algorithm>

namespace synth {

namespace {

// Rounds to the nearest sample, with at least 1, so that a decay of 0 seconds still has a finite
// reciprocal.
int toSamples(float seconds) {
    return std::max(1, static_cast<int>(seconds * static_cast<float>(SampleRate) + 0.5f));
}

// 1 ms attack and 3 ms release at the least: shorter ramps click.
constexpr float MinAttack = 0.001f;
constexpr float MinRelease = 0.003f;

} // namespace

Envelope::Envelope(const Adsr& shape, float gateSeconds)
    : attackRate(0.0f), decayRate(1.0f / static_cast<float>(toSamples(shape.decay))),
      releaseRate(0.0f), sustain(shape.sustain),
      attackSamples(toSamples(std::max(shape.attack, MinAttack))), decayEnd(0),
      gateSamples(toSamples(gateSeconds)), totalSamples(0) {
    attackRate = 1.0f / static_cast<float>(attackSamples);
    decayEnd = attackSamples + toSamples(shape.decay);
    const int releaseSamples = toSamples(std::max(shape.release, MinRelease));
    releaseRate = 1.0f / static_cast<float>(releaseSamples);
    totalSamples = gateSamples + releaseSamples;
}

// One segment at a time: the loops inside have no branches.
void Envelope::fill(float* out, int frames) {
    int k = 0; // samples written
    while (k < frames) {
        const int i = index;
        int run = frames - k; // samples of the current segment in this call
        if (i >= totalSamples) {
            std::fill(out + k, out + frames, 0.0f);
        } else if (i >= gateSamples) {
            run = std::min(run, totalSamples - i);
            for (int j = 0; j < run; ++j) {
                const float x = 1.0f - static_cast<float>(i + j - gateSamples) * releaseRate;
                out[k + j] = gateLevel * x * x * x;
            }
        } else {
            if (i < attackSamples) {
                // The gate may close before the peak: with a 265-sample attack and a 100-sample
                // gate, the rise stops at 99 / 265, about 0.37, and the release falls from there.
                run = std::min(run, std::min(attackSamples, gateSamples) - i);
                for (int j = 0; j < run; ++j) {
                    out[k + j] = static_cast<float>(i + j) * attackRate;
                }
            } else if (i < decayEnd) {
                run = std::min(run, std::min(decayEnd, gateSamples) - i);
                for (int j = 0; j < run; ++j) {
                    const float x = 1.0f - static_cast<float>(i + j - attackSamples) * decayRate;
                    out[k + j] = sustain + (1.0f - sustain) * x * x * x;
                }
            } else {
                run = std::min(run, gateSamples - i);
                std::fill(out + k, out + k + run, sustain);
            }
            // The last level written while the gate is open is where the release starts, perhaps
            // in a later call. run is at least 1 here, so the index is valid.
            gateLevel = out[k + run - 1];
        }
        k += run;
        index += run;
    }
}

} // namespace synth
