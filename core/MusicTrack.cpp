#include "core/MusicTrack.h"

#include <cstdio>
#include <cstdlib>

#include "core/WavCheck.h"

MusicTrack::MusicTrack() : loaded(false), track(nullptr) {
    if (Mix_OpenAudio(44100, AUDIO_S16LSB, 2, 16384) == -1) {
        std::exit(-8);
    }
    // The mixer's WAV reader crashes or hangs on some malformed files: it gets only a file that
    // passes the check. A missing or unreadable file leaves the demo silent without a word.
    const WavCheck check = checkWavFile("music.wav");
    if (check.readable && check.problem != nullptr) {
        std::fprintf(stderr, "demo: music.wav not played: %s\n", check.problem);
    }
    if (check.readable && check.problem == nullptr) {
        track = Mix_LoadMUS("music.wav");
    }
    loaded = track != nullptr;
}

MusicTrack::~MusicTrack() {
    if (track != nullptr) {
        Mix_HaltMusic();
        Mix_FreeMusic(track);
    }
    Mix_CloseAudio();
}

void MusicTrack::play() {
    Mix_PlayMusic(track, -1);
}
