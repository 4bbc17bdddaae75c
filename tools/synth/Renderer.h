// Renders a whole song to 16-bit stereo: notes into the buses, the delay and the reverb on
// their sends, the master bus with its DC blocker and limiter. The tail that rings past the
// song's end (reverb, echoes, releases) is folded onto its start, so the song loops without a
// seam.
#pragma once

#include "tools/synth/Score.h"

#include <cstdint>
#include <vector>

namespace synth {

struct Rendering {
    std::vector<int16_t> samples; // interleaved left, right; song.lengthFrames() frames
    float limiterGain;            // lowest gain the master limiter applied (1 = never acted)
};

// Highest |sample| the master bus lets through: 0.88 of full scale is -1.1 dBFS, which stays
// under -1 dBFS after rounding to 16 bits.
constexpr float MasterCeiling = 0.88f;

Rendering renderSong(const Song& song);

} // namespace synth
