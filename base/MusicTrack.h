// The soundtrack: "music.wav" from the working directory, looped for the whole run.
#pragma once

#include <SDL.h>
#include <SDL_mixer.h>

#include <string>

#include "base/SoundClock.h"

struct MusicTrack {
    bool loaded;      // true when "music.wav" was loaded
    Mix_Music* track; // the loaded music; null when loading failed
    // The device's place in the music, kept by the audio thread after each buffer it mixes;
    // read and written under the audio lock.
    SoundClock device;
    // True when the show's clock follows the device; false for the drivers that play to no
    // one (dummy, disk: --mute and the tests) and for a device that never started to mix.
    bool followsDevice;
    Uint32 lastShowTicks; // the show clock's last reading, ms; it never goes back

    // Opens the audio device (44 100 Hz, signed 16-bit, stereo, 16384-byte chunks) and loads
    // "music.wav". No audio device ends the program with exit(-8) after one line on standard
    // error naming the cause and the ways round it (--mute, SDL_AUDIODRIVER); a missing or
    // unplayable file leaves the demo silent. A file that the mixer cannot read safely (see
    // base/WavCheck.h) is not handed to it, and one line on standard error says why.
    MusicTrack();
    ~MusicTrack();
    MusicTrack(const MusicTrack&) = delete;
    MusicTrack& operator=(const MusicTrack&) = delete;

    // Plays from the start and loops for ever.
    void play();

    // Plays like play() and gives the moment, on the show clock, at which the music's first
    // sample sounds: up to a buffer (372 ms) ahead, or a little in the past. The music starts
    // at the beginning of the first buffer mixed after this call. Waits until the device's
    // start is placed (two buffers mixed; at most `limitMs`). When the device plays to no one
    // or does not start, the moment is now and the show clock is SDL_GetTicks.
    Uint32 playTimed(Uint32 limitMs);

    // The show clock in ms: SDL_GetTicks less the time the device has stalled (played
    // silence between two buffers) since it opened, so that the picture waits for the sound
    // after an underrun. Holds still rather than go back when a stall is found.
    Uint32 showTicks();
};

// The line for a sound device that cannot be had, without the program's name: `cause` in
// brackets, then the ways round it (--mute, SDL_AUDIODRIVER).
std::string noSoundDeviceLine(const std::string& cause);
