/*
 * Turns a phase in [0, 1) into one waveform sample. The waveform methods only read phase and step,
 * so several can be sampled at one instant before advance() moves on. Saw, pulse and triangle are
 * computed directly, then corrected around their jumps or corners; the sine interpolates in a
 * table built on first use.
 */
#include "tools/synth/Oscillators.h"

#include "tools/synth/Dsp.h"

#include <array>
#include <cmath>

namespace synth {

namespace {

constexpr int SineSize = 4096;

struct SineTable {
    // The extra entry, one full turn, lets tableSine read index + 1 when index is 4095.
    std::array<float, SineSize + 1> values{};
    SineTable() {
        for (int i = 0; i <= SineSize; ++i) {
            const double angle = 2.0 * 3.141592653589793 * static_cast<double>(i) / SineSize;
            values[static_cast<size_t>(i)] = static_cast<float>(std::sin(angle));
        }
    }
};

} // namespace

float tableSine(float phase) {
    static const SineTable table;
    const float position = phase * static_cast<float>(SineSize);
    const int index = static_cast<int>(position);
    const float fraction = position - static_cast<float>(index);
    const float a = table.values[static_cast<size_t>(index)];
    const float b = table.values[static_cast<size_t>(index + 1)];
    return a + (b - a) * fraction;
}

Osc::Osc(float hz, float startPhase) : phase(startPhase) { setFrequency(hz); }

void Osc::setFrequency(float hz) {
    step = hz / static_cast<float>(SampleRate);
    // Higher pitches are held at 0.45 of the sample rate, which keeps step below 0.5.
    if (step > 0.45f) {
        step = 0.45f;
    }
}

float Osc::saw() const { return 2.0f * phase - 1.0f - polyBlep(phase, step); }

float Osc::pulse(float width) const {
    float value = phase < width ? 1.0f : -1.0f;
    value += polyBlep(phase, step);
    // Moves the falling edge to phase 0, where polyBlep corrects a jump: width 0.25 and phase 0.1
    // give -0.15, wrapped to 0.85.
    float fallPhase = phase - width;
    if (fallPhase < 0.0f) {
        fallPhase += 1.0f;
    }
    value -= polyBlep(fallPhase, step);
    return value;
}

float Osc::triangle() const {
    float value = phase < 0.5f ? 4.0f * phase - 1.0f : 3.0f - 4.0f * phase;
    float topPhase = phase + 0.5f;
    if (topPhase >= 1.0f) {
        topPhase -= 1.0f;
    }
    // The slope turns by +8 per cycle at the bottom corner and by -8 at the top one.
    value += 8.0f * step * (polyBlamp(phase, step) - polyBlamp(topPhase, step));
    return value;
}

float Osc::sine() const { return tableSine(phase); }

} // namespace synth
