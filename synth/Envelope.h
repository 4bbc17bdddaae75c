// ADSR envelope. Every segment starts where the previous one left off and the release ends at
// exactly zero, so a note never starts or stops with a step (a click).
#pragma once

namespace synth {

struct Adsr {
    float attack;  // seconds, linear rise 0 -> 1
    float decay;   // seconds, cubic fall 1 -> sustain
    float sustain; // level held while the gate is open, 0 .. 1
    float release; // seconds, cubic fall from the level at gate end to 0
};

struct Envelope {
    // Per-sample reciprocals of the segment lengths, and the note's gate.
    float attackRate;       // 1 / attack samples
    float decayRate;        // 1 / decay samples
    float releaseRate;      // 1 / release samples
    float sustain;          // 0 .. 1
    int attackSamples;      // length of the attack
    int decayEnd;           // sample at which the decay reaches the sustain level
    int gateSamples;        // samples the key is held
    int totalSamples;       // gate + release: the envelope is 0 from here on
    int index = 0;          // samples produced so far
    float gateLevel = 0.0f; // level reached when the gate closed

    Envelope(const Adsr& shape, float gateSeconds);

    // Writes the next `frames` levels to out and advances by as many samples.
    void fill(float* out, int frames);
};

} // namespace synth
