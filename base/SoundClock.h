// Where the sound device is in the music, told only by when the audio thread mixes. SDL 1.2
// says when a buffer is mixed, never when it is heard; this places every buffer on the wall
// clock from the pattern of the mixes:
// - the device plays one buffer after the other from the moment its stream starts, so buffer
//   j sounds j buffer lengths after buffer 0, as long as it never runs dry;
// - a fresh stream plays its first buffer at once and asks for the next when what it holds
//   has run down to its own latency, so the second mix comes less than a buffer length after
//   the device opened;
// - when the device wrote a buffer of silence of its own first (SDL's thread ran before the
//   mixer unpaused it; the mixer never sees that buffer), the stream started as the device
//   opened, and the second mix comes more than a buffer length after the opening: the mixer's
//   buffer 0 sounds one buffer length after the opening;
// - a buffer mixed after the moment it was due to sound means the device ran dry in between
//   (an underrun), for at least as long as the mix came late: a buffer never sounds before it
//   is mixed. What that misses (the device ran dry inside the buffer it was playing, or took
//   its time to start again) shows once it has filled up again: it then asks for each buffer
//   less far ahead of the moment placed for it than it did before. The mean lead of six mixes
//   (two cycles of the server's requests, which move the single mix by up to 25 ms) after the
//   refill is held against that of the first six; what it falls short by is silence too, and
//   all later buffers are later by the whole gap.
// Times are microseconds on SDL_GetTicks' clock (its milliseconds times 1000).
#pragma once

#include <SDL.h>

struct SoundClock {
    Uint64 bufferFrames;    // frames in one mixed buffer (16384)
    Uint64 rate;            // frames a second (44 100)
    Uint64 openedUs;        // when the device opened
    unsigned mixed;         // buffers mixed since it opened
    Uint64 firstMixUs;      // when buffer 0 was mixed
    unsigned anchorIndex;   // the last buffer whose sounding moment was placed from a mix...
    Uint64 anchorUs;        // ...and that moment; both valid once placed()
    Uint64 referenceLeadUs; // mean time from mix to sounding of the first six mixes; 0: not yet
    bool measuringLead;     // the mixes from `leadFrom` on go into `leadSumUs`
    bool refilling;         // ...and they measure the device filling up after running dry
    unsigned leadFrom;      // first mix of the measurement
    Uint64 leadSumUs;       // the leads measured so far
    Uint64 stalledUs;       // the silences the device has played between buffers, in all

    SoundClock(Uint64 bufferFrames_, Uint64 rate_, Uint64 openedUs_);

    // On the audio thread, as each buffer has been mixed, at `nowUs`.
    void bufferMixed(Uint64 nowUs);

    // The device's start is placed once two buffers have been mixed.
    bool placed() const { return mixed >= 2; }

    // When buffer `index` starts to sound (placed() only): from the last placed buffer, one
    // buffer length a buffer, rounded down to the microsecond. Later than that if the device
    // runs dry before it.
    Uint64 soundsAtUs(unsigned index) const;

    static constexpr unsigned leadMixes = 6;
    // A mean lead this much short of the first is a gap; the means themselves agree closer.
    static constexpr Uint64 leadToleranceUs = 25000;

    // The length of `buffers` buffers, rounded down to the microsecond.
    Uint64 lengthUs(Uint64 buffers) const { return buffers * bufferFrames * 1000000 / rate; }
};
