// The instruments: each note event becomes one voice that is rendered on its own and mixed
// into the buses: the dry stereo mix and the mono sends to the delay and the reverb.
#pragma once

#include "tools/synth/Score.h"

#include <cstddef>
#include <vector>

namespace synth {

struct Buses {
    std::vector<float> left;       // dry mix
    std::vector<float> right;
    std::vector<float> delaySend;  // mono input of the ping-pong delay
    std::vector<float> reverbSend; // mono input of the reverb
    std::vector<float> duck; // gain left to the pad, bass and arp while a kick sounds, 0 .. 1
    std::vector<float> scratchLeft; // one voice before mixing
    std::vector<float> scratchRight;

    explicit Buses(size_t frames);
    size_t frames() const { return left.size(); }
};

// Lowers `duck` under every kick of `events`: the rest of the mix makes room for the kick
// (the "pumping" of dance music). Call before rendering the notes.
void duckUnderKicks(const std::vector<NoteEvent>& events, Buses& buses);

// Renders one note and adds it to the buses; whatever would fall past their end is dropped.
void renderNote(const NoteEvent& event, Buses& buses);

} // namespace synth
