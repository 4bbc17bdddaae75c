// The instruments. Each note event becomes a Voice that renders itself a block at a time;
// its routing says how it enters the mix: panned into the dry stereo bus, with sends to the
// delay and the reverb, and ducked under the kick or not.
#pragma once

#include "synth/Dsp.h"
#include "synth/Envelope.h"
#include "synth/Filter.h"
#include "synth/Oscillators.h"
#include "synth/Score.h"

#include <vector>

namespace synth {

struct Routing {
    PanGains pan; // dry gains, left and right
    float delay;  // send level to the delay
    float reverb; // send level to the reverb
    bool ducked;  // follows the kick's ducking curve
    bool stereo;  // renders two channels (else the left one only, played in both)
};

struct Voice {
    NoteEvent event;
    Routing routing;
    Envelope amp;
    int index = 0; // samples rendered so far
    int length;    // samples it sounds: gate plus release
    // Sound sources and their state; which ones an instrument uses is up to it.
    Osc osc[3];
    Svf filter[2];
    Xorshift32 noise[2];
    float hz;   // the note's pitch
    float tone; // lead, bass, arp: the filter's base cutoff in Hz; bell: its current FM depth;
                // riser: its current swell

    explicit Voice(const NoteEvent& note);

    int remaining() const { return length - index; }
    // Writes the next `frames` samples (at most remaining()) to left and, for a stereo voice,
    // right; advances.
    void render(float* left, float* right, int frames);
};

// The ducking curve: the gain left to the pad, bass and arp while a kick sounds. The rest of
// the mix makes room for the kick (the "pumping" of dance music).
struct Ducking {
    std::vector<NoteEvent> kicks; // in time order
    size_t first = 0;             // first kick that may still be ducking

    explicit Ducking(const std::vector<NoteEvent>& events);
    // Writes the curve for frames blockStart .. blockStart + frames; calls must move forward.
    void fill(float* gain, int blockStart, int frames);
};

} // namespace synth
