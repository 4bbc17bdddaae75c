#include "effects/Oscillator.h"

#include <cmath>

Oscillator::Oscillator(float frequency_, float amplitude_, float phase_, float step_, float offset_,
                       bool halfWave)
    : completed(false), phase(phase_), step(step_),
      wrapsPerCycle(static_cast<std::uint16_t>(halfWave ? 2 : 1)), frequency(frequency_),
      wrapLength(0.0f), amplitude(amplitude_), offset(offset_) {
    // The product and then the quotient are rounded to single precision.
    const float cyclesPerWrap = static_cast<float>(wrapsPerCycle) * frequency;
    wrapLength = 1.0f / cyclesPerWrap;
}

float Oscillator::next() {
    if (phase >= wrapLength) {
        completed = true;
        phase -= wrapLength;
    }
    // sin(pi * frequency * 2 * phase): the doubled phase in single precision, the rest in
    // double, and the sum rounded back to single.
    const double pi = 3.141592653589793;
    const float doubledPhase = 2.0f * phase;
    const double angle = static_cast<double>(frequency) * pi * static_cast<double>(doubledPhase);
    const float value = static_cast<float>(static_cast<double>(offset) +
                                           static_cast<double>(amplitude) * std::sin(angle));
    phase = phase + step;
    return value;
}
