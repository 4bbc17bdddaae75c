// The soundtrack: "music.wav" from the working directory, looped for the whole run.
#pragma once

#include <SDL_mixer.h>

struct MusicTrack {
    bool loaded;      // true when "music.wav" was loaded
    Mix_Music* track; // the loaded music; null when loading failed

    // Opens the audio device (44 100 Hz, signed 16-bit, stereo, 16384-byte chunks) and loads
    // "music.wav". No audio device ends the program with exit(-8), printing nothing; a missing
    // or unplayable file leaves the demo silent. A file that the mixer cannot read safely (see
    // core/WavCheck.h) is not handed to it, and one line on standard error says why.
    MusicTrack();
    ~MusicTrack();
    MusicTrack(const MusicTrack&) = delete;
    MusicTrack& operator=(const MusicTrack&) = delete;

    // Plays from the start and loops for ever.
    void play();
};
