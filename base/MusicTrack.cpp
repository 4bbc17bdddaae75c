#include "base/MusicTrack.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/ProgramName.h"
#include "base/SoundSystems.h"
#include "base/WavCheck.h"

namespace {

constexpr int bufferFrames = 16384; // the mixer's chunk, as the device is opened
constexpr Uint64 musicRate = 44100; // the only rate base/WavCheck lets through

// On the audio thread, after each mix, with the audio lock held.
void noteMixedBuffer(void* musicTrack, Uint8* stream, int len) {
    static_cast<MusicTrack*>(musicTrack)->mixed(stream, len);
}

// The driver SDL has picked; null before the audio subsystem has one.
const char* audioDriver(char* name, int size) {
    return SDL_AudioDriverName(name, size);
}

// True for the drivers that write the sound to no listener.
bool playsToNoOne() {
    char name[32] = {};
    if (audioDriver(name, sizeof name) == nullptr) {
        return true;
    }
    return std::strcmp(name, "dummy") == 0 || std::strcmp(name, "disk") == 0;
}

// Whether to stamp the mixes from the first on, before the device opens: unless the driver is
// already known to play to no one (that would read the clock on the audio thread for nothing).
bool stampFromTheStart() {
    char name[32] = {};
    return audioDriver(name, sizeof name) == nullptr || !playsToNoOne();
}

} // namespace

MusicTrack::MusicTrack()
    : loaded(false), track(nullptr), musicFrames(0), followsDevice(false), ticks(SDL_GetTicks),
      device(44100, 0), stamping(stampFromTheStart()), frameBytes(4), silenceFrom(~Uint64{0}),
      soundFrames(0), silenceByte(0), lastShowUs(LLONG_MIN), plainShiftUs(0), musicStartFrame(0), loop(0) {
    // Set before the device opens: the audio thread mixes its first buffer as soon as it is
    // open, and the clock must see every buffer.
    Mix_SetPostMix(noteMixedBuffer, this);
    if (Mix_OpenAudio(44100, AUDIO_S16LSB, 2, bufferFrames) == -1) {
        // Exit status 248. The way round it is in the line: --mute plays on SDL's silent
        // device, SDL_AUDIODRIVER picks another sound system.
        std::fprintf(stderr, "%s: %s\n", programName(), noSoundDeviceLine(Mix_GetError()).c_str());
        std::exit(-8);
    }
    followsDevice = !playsToNoOne();
    int rate = 0;
    Uint16 format = 0;
    int channels = 0;
    SDL_LockAudio();
    stamping.store(followsDevice, std::memory_order_relaxed);
    if (followsDevice) {
        // A mix made before this stamp shows the device open by then.
        const Uint64 now = ticks.nowUs();
        device.openedUs = device.mixes > 0 ? std::min(now, device.firstMixUs) : now;
    }
    if (Mix_QuerySpec(&rate, &format, &channels) != 0 && rate > 0 && channels > 0) {
        device.rate = static_cast<Uint64>(rate);
        frameBytes.store(static_cast<unsigned>((format & 0xFF) / 8 * channels),
                         std::memory_order_relaxed);
        silenceByte = format == AUDIO_U8 ? 0x80 : 0;
    }
    SDL_UnlockAudio();
    // The mixer's WAV reader crashes or hangs on some malformed files: it gets only a file that
    // passes the check. A missing or unreadable file leaves the demo silent without a word.
    const WavCheck check = checkWavFile("music.wav");
    if (check.readable && check.problem != nullptr) {
        std::fprintf(stderr, "%s: music.wav not played: %s\n", programName(), check.problem);
    }
    if (check.readable && check.problem == nullptr) {
        track = Mix_LoadMUS("music.wav");
        musicFrames = static_cast<Uint64>(check.frames);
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

void MusicTrack::mixed(Uint8* stream, int len) {
    const unsigned bytes = std::max(frameBytes.load(std::memory_order_relaxed), 1u);
    const Uint64 count = len > 0 ? static_cast<Uint64>(len) / bytes : 0;
    const Uint64 from = device.frames;
    const Uint64 quietFrom = silenceFrom.load(std::memory_order_relaxed);
    if (stream != nullptr && quietFrom < from + count) {
        const Uint64 keep = quietFrom > from ? (quietFrom - from) * bytes : 0;
        std::memset(stream + keep, silenceByte, static_cast<std::size_t>(len) - keep);
    }
    if (quietFrom > from) {
        soundFrames = std::min(from + count, quietFrom);
    }
    if (stamping.load(std::memory_order_relaxed)) {
        device.mixed(ticks.nowUs(), count);
        SoundClockSnapshot snapshot = snapshotOf(device);
        snapshot.soundFrames = soundFrames;
        board.publish(snapshot);
    } else {
        device.frames += count;
    }
}

Uint32 MusicTrack::playTimed(bool loopForEver) {
    // One hold of the audio lock, so that the music starts at the first frame of the next mix
    // exactly.
    SDL_LockAudio();
    musicStartFrame = device.frames;
    play();
    SDL_UnlockAudio();
    loop = 0;
    seen.rate = device.rate; // set with the device, before the first snapshot
    if (!loopForEver && musicFrames > 0) {
        silenceFrom.store(loopFrame(1), std::memory_order_relaxed);
    }
    const Uint64 askedUs = ticks.nowUs();
    while (followsDevice && !(board.read(seen) && seen.placed)) {
        const Uint64 nowUs = ticks.nowUs();
        if (nowUs - askedUs >= Uint64{lostDeviceMs} * 1000) {
            loseDevice(nowUs, "has not started to play");
            break;
        }
        // A quit request or Escape is left in the queue for the first frame to take.
        SDL_PumpEvents();
        SDL_Event queued[16];
        const int count = SDL_PeepEvents(queued, 16, SDL_PEEKEVENT, SDL_ALLEVENTS);
        const bool quit = std::any_of(queued, queued + std::max(count, 0), [](const SDL_Event& e) {
            return e.type == SDL_QUIT ||
                   (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_ESCAPE);
        });
        if (quit) {
            return showTicks();
        }
        SDL_Delay(1);
    }
    if (!followsDevice) {
        return showTicks();
    }
    return ticksOfFrame(musicStartFrame);
}

Uint32 MusicTrack::nextLoopTicks() {
    if (!followsDevice) {
        return showTicks();
    }
    showTicks();
    const Sint64 nowUs = lastShowUs;
    ++loop;
    // A pass that ran longer than a whole loop (it cannot, unless the device stood still for
    // that long): the latest loop that has started.
    while (seen.showUsOfFrame(loopFrame(loop + 1)) <= nowUs) {
        ++loop;
    }
    return ticksOfFrame(loopFrame(loop));
}

Uint32 MusicTrack::showTicks() {
    const Uint64 nowUs = ticks.nowUs();
    Sint64 showUs = static_cast<Sint64>(nowUs) - plainShiftUs;
    if (followsDevice) {
        board.read(seen); // a snapshot read while it was rewritten: the one before stands
        if (seen.placed && nowUs > seen.lastMixUs + Uint64{lostDeviceMs} * 1000) {
            loseDevice(nowUs, "has taken no sound");
            showUs = static_cast<Sint64>(nowUs) - plainShiftUs;
        } else {
            showUs = seen.showUsAt(nowUs);
        }
    }
    lastShowUs = std::max(lastShowUs, showUs);
    return static_cast<Uint32>(static_cast<Uint64>(lastShowUs) / 1000);
}

Uint32 MusicTrack::ticksOfFrame(Uint64 frame) const {
    return static_cast<Uint32>(static_cast<Uint64>(seen.showUsOfFrame(frame) + 500) / 1000);
}

Uint64 MusicTrack::loopFrame(Uint64 index) const {
    // The device plays the music at its own rate: a loop is the music's length at that rate.
    return musicStartFrame + index * musicFrames * seen.rate / musicRate;
}

void MusicTrack::loseDevice(Uint64 nowUs, const char* why) {
    std::fprintf(stderr, "%s: the sound device %s for %u s: the show goes on without sound\n",
                 programName(), why, lostDeviceMs / 1000);
    stopSound();
    followsDevice = false;
    // On from the last reading, without a jump.
    const Sint64 lastUs = lastShowUs == LLONG_MIN ? static_cast<Sint64>(nowUs) : lastShowUs;
    plainShiftUs = static_cast<Sint64>(nowUs) - lastUs;
}

std::string noSoundDeviceLine(const std::string& cause) {
    return "no sound device (" + cause +
           "): play without sound with --mute, or pick another sound system with "
           "SDL_AUDIODRIVER (" + soundSystems() + ")";
}
