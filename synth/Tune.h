// The demo's soundtrack as a score: 150 BPM in A minor, one section per scene of the show.
#pragma once

#include "synth/Score.h"

namespace synth {

// The order list, with each section exactly as long as its scene:
//   intro     0.0 -   3.6 s  burst: a boom, a swelling arpeggio, a riser and a snare fill
//   theme     3.6 -  21.6 s  logo and credits: the melody over drums, bass, pad and arpeggio
//   break    21.6 -  25.6 s  dissolve: quiet and dark, bells echo the theme, no drums
//   build    25.6 -  46.0 s  circles: kick, hats and snare join bar by bar, the filter opens,
//                            a riser and a snare roll, two steps of silence, then the drop
//   peak     46.0 -  56.0 s  starfield: the full groove with the theme
//   fountain 56.0 -  71.0 s  the fountain starts: the loudest part, bells double the lead
//   close    71.0 - 101.0 s  landscape: half-time bells, slow chords, fading out by 100 s
Song demoTune();

} // namespace synth
