#include "base/MusicTrack.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/ProgramName.h"
#include "base/WavCheck.h"

namespace {

constexpr int bufferFrames = 16384; // the mixer's chunk, as the device is opened

// On the audio thread, after each buffer is mixed, with the audio lock held.
void noteMixedBuffer(void* musicTrack, Uint8*, int) {
    static_cast<MusicTrack*>(musicTrack)->device.bufferMixed(Uint64{SDL_GetTicks()} * 1000);
}

// True for the drivers that write the sound to no listener.
bool playsToNoOne() {
    char name[32] = {};
    if (SDL_AudioDriverName(name, sizeof name) == nullptr) {
        return true;
    }
    return std::strcmp(name, "dummy") == 0 || std::strcmp(name, "disk") == 0;
}

} // namespace

MusicTrack::MusicTrack()
    : loaded(false), track(nullptr), device(bufferFrames, 44100, 0), followsDevice(false),
      lastShowTicks(0) {
    // Set before the device opens: the audio thread mixes its first buffer as soon as it is
    // open, and the clock must see every buffer.
    Mix_SetPostMix(noteMixedBuffer, this);
    if (Mix_OpenAudio(44100, AUDIO_S16LSB, 2, bufferFrames) == -1) {
        // Exit status 248. The way round it is in the line: --mute plays on SDL's silent
        // device, SDL_AUDIODRIVER picks another sound system.
        std::fprintf(stderr, "%s: %s\n", programName(), noSoundDeviceLine(Mix_GetError()).c_str());
        std::exit(-8);
    }
    int rate = 0;
    Uint16 format = 0;
    int channels = 0;
    SDL_LockAudio();
    device.openedUs = Uint64{SDL_GetTicks()} * 1000;
    if (Mix_QuerySpec(&rate, &format, &channels) != 0 && rate > 0) {
        device.rate = static_cast<Uint64>(rate);
    }
    SDL_UnlockAudio();
    followsDevice = !playsToNoOne();
    // The mixer's WAV reader crashes or hangs on some malformed files: it gets only a file that
    // passes the check. A missing or unreadable file leaves the demo silent without a word.
    const WavCheck check = checkWavFile("music.wav");
    if (check.readable && check.problem != nullptr) {
        std::fprintf(stderr, "%s: music.wav not played: %s\n", programName(), check.problem);
    }
    if (check.readable && check.problem == nullptr) {
        track = Mix_LoadMUS("music.wav");
    }
    loaded = track != nullptr;
}

MusicTrack::~MusicTrack() {
    Mix_SetPostMix(nullptr, nullptr);
    if (track != nullptr) {
        Mix_HaltMusic();
        Mix_FreeMusic(track);
    }
    Mix_CloseAudio();
}

void MusicTrack::play() {
    Mix_PlayMusic(track, -1);
}

Uint32 MusicTrack::playTimed(Uint32 limitMs) {
    // One hold of the audio lock, so that the music starts at the beginning of buffer `first`
    // exactly.
    SDL_LockAudio();
    const unsigned first = device.mixed;
    play();
    SDL_UnlockAudio();
    const Uint32 played = SDL_GetTicks();
    bool placed = false;
    while (followsDevice && !placed) {
        SDL_LockAudio();
        placed = device.placed();
        SDL_UnlockAudio();
        if (!placed && SDL_GetTicks() - played >= limitMs) {
            followsDevice = false; // a device that does not mix: the plain clock
        } else if (!placed) {
            SDL_Delay(1);
        }
    }
    if (!followsDevice) {
        return showTicks();
    }
    SDL_LockAudio();
    const Uint64 soundsUs = device.soundsAtUs(first) - device.stalledUs;
    SDL_UnlockAudio();
    return static_cast<Uint32>((soundsUs + 500) / 1000);
}

Uint32 MusicTrack::showTicks() {
    Uint64 stalledUs = 0;
    if (followsDevice) {
        SDL_LockAudio();
        stalledUs = device.stalledUs;
        SDL_UnlockAudio();
    }
    const Uint32 ticks = static_cast<Uint32>((Uint64{SDL_GetTicks()} * 1000 - stalledUs) / 1000);
    // A stall found now holds the clock until the wall clock has made it up.
    if (static_cast<Sint32>(ticks - lastShowTicks) > 0) {
        lastShowTicks = ticks;
    }
    return lastShowTicks;
}

std::string noSoundDeviceLine(const std::string& cause) {
    return "no sound device (" + cause +
           "): play without sound with --mute, or pick another sound system with "
           "SDL_AUDIODRIVER (pipewire, pulseaudio, alsa)";
}
