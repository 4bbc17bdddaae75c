// Renders a whole song to 16-bit stereo: notes into the buses, the delay and the reverb on
// their sends, the master bus with its DC blocker and limiter. The tail that rings past the
// song's end (reverb, echoes, releases) is folded onto its start, so the song loops without a
// seam.
#pragma once

#include "synth/Score.h"

#include <cstdint>
#include <vector>

namespace synth {

struct Rendering {
    std::vector<int16_t> samples; // interleaved left, right; song.lengthFrames() frames
    float limiterGain;            // lowest gain the master limiter applied (1 = never acted)
};

// Highest true peak the master bus lets through: 0.84 of full scale is -1.5 dBTP. Loudness
// meters interpolate with filters of their own, which read up to a few tenths of a dB apart
// from ours; this keeps every reading under -1 dBTP and the AAC or Opus of a video unclipped.
constexpr float MasterCeiling = 0.84f;

Rendering renderSong(const Song& song);

} // namespace synth
