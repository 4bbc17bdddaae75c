#include "core/MusicTrack.h"

#include <cstdlib>

MusicTrack::MusicTrack() : loaded(false), track(nullptr) {
    if (Mix_OpenAudio(44100, AUDIO_S16LSB, 2, 16384) == -1) {
        std::exit(-8);
    }
    track = Mix_LoadMUS("music.wav");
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
