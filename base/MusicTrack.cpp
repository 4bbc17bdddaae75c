#include "base/MusicTrack.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/ProgramName.h"
#include "base/SoundDeviceState.h"
#include "base/SoundSystems.h"
#include "base/WavCheck.h"

namespace {

constexpr int bufferFrames = 16384; // the mixer's chunk, as the device is opened
constexpr Uint64 musicRate = 44100; // the only rate base/WavCheck lets through

// On the audio thread, after each mix, with the audio lock held.
void noteMixedBuffer(void* musicTrack, Uint8* stream, int len) {
    static_cast<MusicTrack*>(musicTrack)->mixed(stream, len);
}

// On the audio thread of a reopened device, as the mixer's music.
void feedMusic(void* musicTrack, Uint8* stream, int len) {
    static_cast<MusicTrack*>(musicTrack)->feed(stream, len);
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
    : loaded(false), track(nullptr), musicFrames(0), followsDevice(false), heard(false),
      ticks(SDL_GetTicks), device(44100, 0), stamping(stampFromTheStart()), frameBytes(4),
      silenceFrom(~Uint64{0}), silenceByte(0), lastShowUs(LLONG_MIN),
      plainShiftUs(0), musicStartFrame(0), loop(0), generation(1), lostGeneration(0),
      tryingSinceUs(0), keeperStops(false), frameBase(0), baseChosen(true), reopenPlaced(false),
      reopenShiftUs(0), deviceFormat(AUDIO_S16LSB), deviceChannels(2), musicDataOffset(0),
      musicChannels(0), musicBits(0), placeShowUs(0), placeAtUs(0), placeRuns(true),
      lastCallUs(0), awakeSinceUs(0), lossToldFor(0), soundGone(false), hangToldFor(0) {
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
    heard = followsDevice;
    noteOpened(followsDevice);
    // The mixer's WAV reader crashes or hangs on some malformed files: it gets only a file that
    // passes the check. A missing or unreadable file leaves the demo silent without a word.
    const WavCheck check = checkWavFile("music.wav");
    if (check.readable && check.problem != nullptr) {
        std::fprintf(stderr, "%s: music.wav not played: %s\n", programName(), check.problem);
    }
    if (check.readable && check.problem == nullptr) {
        track = Mix_LoadMUS("music.wav");
        musicFrames = static_cast<Uint64>(check.frames);
        musicDataOffset = check.dataOffset;
        musicChannels = check.channels;
        musicBits = check.bits;
    }
    loaded = track != nullptr;
}

void MusicTrack::noteOpened(bool stamp) {
    int rate = 0;
    Uint16 format = 0;
    int channels = 0;
    SDL_LockAudio();
    stamping.store(stamp, std::memory_order_relaxed);
    if (stamp) {
        // A mix made before this stamp shows the device open by then.
        const Uint64 now = ticks.nowUs();
        device.openedUs = device.mixes > 0 ? std::min(now, device.firstMixUs) : now;
    }
    if (Mix_QuerySpec(&rate, &format, &channels) != 0 && rate > 0 && channels > 0) {
        device.rate = static_cast<Uint64>(rate);
        frameBytes.store(static_cast<unsigned>((format & 0xFF) / 8 * channels),
                         std::memory_order_relaxed);
        silenceByte = format == AUDIO_U8 ? 0x80 : 0;
        deviceFormat = format;
        deviceChannels = channels;
    }
    SDL_UnlockAudio();
}

MusicTrack::~MusicTrack() {
    // A keeper stuck in a close or an open of a hung server is waited for: the shut-down's
    // bound ends the process then.
    keeperStops.store(true);
    if (keeper.joinable()) {
        keeper.join();
    }
    Mix_SetPostMix(nullptr, nullptr);
    Mix_HookMusic(nullptr, nullptr);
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
    if (!baseChosen) {
        chooseBase();
    }
    const Uint64 from = frameBase + device.frames;
    const Uint64 open = generation.load(std::memory_order_acquire);
    const bool lost = lostGeneration.load(std::memory_order_relaxed) >= open;
    const Uint64 quietFrom = lost ? 0 : silenceFrom.load(std::memory_order_relaxed);
    if (stream != nullptr && quietFrom < from + count) {
        const Uint64 keep = quietFrom > from ? (quietFrom - from) * bytes : 0;
        std::memset(stream + keep, silenceByte,
                    static_cast<std::size_t>(static_cast<Uint64>(len) - keep));
    }
    if (!stamping.load(std::memory_order_relaxed)) {
        device.frames += count;
        return;
    }
    device.mixed(ticks.nowUs(), count);
    if (lost) {
        return; // SDL 2 goes on mixing for a lost device at the nominal pace, into nowhere
    }
    SoundClockSnapshot snapshot = snapshotOf(device);
    snapshot.generation = open;
    if (open > 1) {
        // On the timeline of the devices before: the first frame where the show stood.
        if (snapshot.placed && !reopenPlaced) {
            reopenPlaced = true;
            reopenShiftUs =
                device.soundsAtUs(0) - device.shiftUs - timeline.showUsOfFrame(frameBase);
        }
        snapshot.frames += frameBase;
        snapshot.anchorFrame += frameBase;
        snapshot.shiftUs += reopenShiftUs;
    }
    board.publish(snapshot);
}

void MusicTrack::feed(Uint8* stream, int len) {
    if (!baseChosen) {
        chooseBase();
    }
    const auto bytes = static_cast<std::size_t>(std::max(len, 0));
    std::memset(stream, silenceByte, bytes);
    // Sample for sample only onto the device's own format: anything else stays silent.
    if (deviceFormat != AUDIO_S16LSB || deviceChannels != 2 || device.rate != musicRate ||
        musicSamples.size() != 2 * musicFrames || musicFrames == 0) {
        return;
    }
    const Uint64 count = bytes / 4;
    const Uint64 from = frameBase + device.frames;
    for (Uint64 i = 0; i < count;) {
        const Uint64 frame = from + i;
        if (frame < musicStartFrame) {
            ++i;
            continue;
        }
        const Uint64 at = (frame - musicStartFrame) % musicFrames; // the end runs into the start
        const Uint64 run = std::min(count - i, musicFrames - at);
        const auto bytesOfRun = static_cast<std::size_t>(run) * 4;
        std::memcpy(stream + i * 4, musicSamples.data() + 2 * at, bytesOfRun);
        i += run;
    }
}

void MusicTrack::chooseBase() {
    baseChosen = true;
    Sint64 place = placeShowUs.load(std::memory_order_relaxed);
    const Uint64 at = placeAtUs.load(std::memory_order_relaxed);
    const Uint64 nowUs = ticks.nowUs();
    if (placeRuns.load(std::memory_order_relaxed) && nowUs > at) {
        place += static_cast<Sint64>(nowUs - at);
    }
    frameBase = timeline.frameAtShowUs(place);
}

Uint32 MusicTrack::playTimed(bool loopForEver) {
    // One hold of the audio lock, so that the music starts at the first frame of the next mix
    // exactly.
    SDL_LockAudio();
    musicStartFrame = device.frames;
    play();
    SDL_UnlockAudio();
    if (heard && soundDeviceReopens() && !keeper.joinable()) {
        keeper = std::thread([this] { keep(); });
    }
    loop = 0;
    seen.rate = device.rate; // set with the device, before the first snapshot
    if (!loopForEver && musicFrames > 0) {
        silenceFrom.store(loopFrame(1), std::memory_order_relaxed);
    }
    Uint64 askedUs = ticks.nowUs();
    Uint64 lastLookUs = askedUs;
    while (followsDevice && !(board.read(seen) && seen.placed)) {
        const Uint64 nowUs = ticks.nowUs();
        if (nowUs - lastLookUs > frozenGapUs) {
            askedUs += nowUs - lastLookUs; // the process stood still: no time of the device's
        }
        lastLookUs = nowUs;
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
    if (!seen.placed) {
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
    if (lastCallUs != 0 && nowUs - lastCallUs > frozenGapUs) {
        awakeSinceUs = nowUs;
    }
    lastCallUs = nowUs;
    takeSnapshot(nowUs);
    Sint64 showUs = static_cast<Sint64>(nowUs) - plainShiftUs;
    bool runs = true;
    if (followsDevice) {
        const Uint64 silentSinceUs = std::max(seen.lastMixUs, awakeSinceUs);
        if (seen.placed && nowUs > silentSinceUs + Uint64{lostDeviceMs} * 1000) {
            loseDevice(nowUs, "has taken no sound");
            showUs = static_cast<Sint64>(nowUs) - plainShiftUs;
        } else {
            showUs = seen.showUsAt(nowUs);
            runs = !seen.placed || showUs < seen.endShowUs();
        }
    }
    lastShowUs = std::max(lastShowUs, showUs);
    placeShowUs.store(lastShowUs, std::memory_order_relaxed);
    placeAtUs.store(nowUs, std::memory_order_relaxed);
    placeRuns.store(runs, std::memory_order_relaxed);
    return static_cast<Uint32>(static_cast<Uint64>(lastShowUs) / 1000);
}

void MusicTrack::takeSnapshot(Uint64 nowUs) {
    SoundClockSnapshot latest;
    // A snapshot read while it was rewritten: the one before stands.
    if (board.read(latest)) {
        if (followsDevice && latest.generation == seen.generation) {
            seen = latest;
        } else if (latest.generation > seen.generation && latest.placed) {
            // A reopened device plays: the show's clock follows it from here.
            seen = latest;
            followsDevice = true;
            if (soundGone) {
                std::fprintf(stderr,
                             "%s: the sound device plays again: the music goes on at the "
                             "show's place\n",
                             programName());
                soundGone = false;
            }
        }
    }
    if (followsDevice && seen.placed && lostGeneration.load() >= seen.generation &&
        lossToldFor < seen.generation) {
        // Seen by the keeper: the picture waits for the sound, as for a stalled device, while
        // the device is opened again.
        lossToldFor = seen.generation;
        soundGone = true;
        std::fprintf(stderr, "%s: the sound device is lost: opening it again\n", programName());
    }
    const Uint64 trying = tryingSinceUs.load(std::memory_order_relaxed);
    if (trying != 0 && nowUs + 1 > trying + tryBoundUs && hangToldFor != trying) {
        hangToldFor = trying;
        std::fprintf(stderr,
                     "%s: opening the sound device again has not returned within %u s (is the "
                     "sound server hung?): the show goes on without sound until it does\n",
                     programName(), static_cast<unsigned>(tryBoundUs / 1000000));
    }
}

Uint32 MusicTrack::ticksOfFrame(Uint64 frame) const {
    return static_cast<Uint32>(static_cast<Uint64>(seen.showUsOfFrame(frame) + 500) / 1000);
}

Uint64 MusicTrack::loopFrame(Uint64 index) const {
    // The device plays the music at its own rate: a loop is the music's length at that rate.
    return musicStartFrame + index * musicFrames * seen.rate / musicRate;
}

void MusicTrack::loseDevice(Uint64 nowUs, const char* why) {
    std::fprintf(stderr,
                 "%s: the sound device %s for %u s: the show goes on without sound until it "
                 "plays again\n",
                 programName(), why, lostDeviceMs / 1000);
    soundGone = true;
    lossToldFor = std::max(lossToldFor, seen.generation);
    markLost(seen.generation);
    followsDevice = false;
    // On from the last reading, without a jump.
    const Sint64 lastUs = lastShowUs == LLONG_MIN ? static_cast<Sint64>(nowUs) : lastShowUs;
    plainShiftUs = static_cast<Sint64>(nowUs) - lastUs;
}

void MusicTrack::markLost(Uint64 which) {
    Uint64 lost = lostGeneration.load();
    while (lost < which && !lostGeneration.compare_exchange_weak(lost, which)) {
    }
}

void MusicTrack::keep() {
    Uint64 nextTryUs = 0;
    while (!keeperStops.load()) {
        SDL_Delay(keeperLookMs);
        if (silenceFrom.load(std::memory_order_relaxed) == 0) {
            continue; // the show is ending: no sound is wanted any more
        }
        const Uint64 open = generation.load();
        if (lostGeneration.load() < open) {
            if (soundDeviceStopped() || (serverGone && serverGone())) {
                markLost(open);
            }
            continue;
        }
        if (ticks.nowUs() < nextTryUs || (serverMayBeBack && !serverMayBeBack())) {
            continue;
        }
        if (!reopen()) {
            nextTryUs = ticks.nowUs() + retryUs;
        }
    }
}

bool MusicTrack::reopen() {
    SoundClockSnapshot latest;
    const bool placedNow = board.read(latest) && latest.placed;
    if (!placedNow && !timeline.placed) {
        return false; // a device that never played: there is no place to take the music on from
    }
    tryingSinceUs.store(ticks.nowUs() + 1);
    Mix_CloseAudio(); // the music halts; SDL 2 sleeps two mixes' length here
    // SDL's sound starts over, with a new connection to the server: a driver keeps the one it
    // made as it started (SDL 3's PulseAudio driver opens a device on it that never mixes once
    // its server has gone).
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    const bool started = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    // No audio thread now: the last snapshot is the lost device's last word.
    if (board.read(latest) && latest.placed) {
        timeline = latest;
    }
    if (musicSamples.empty() && musicFrames > 0 && !readMusicSamples()) {
        musicSamples.clear();
    }
    // A slow start of the new device is placed as the one before asked for its second mix.
    const Sint64 startLeadUs = device.placed() ? device.secondLeadUs : device.startLeadUs;
    device = SoundClock(device.rate, ticks.nowUs());
    device.startLeadUs = startLeadUs;
    baseChosen = false;
    frameBase = 0;
    reopenPlaced = false;
    reopenShiftUs = 0;
    const Uint64 next = generation.load() + 1;
    generation.store(next, std::memory_order_release);
    Mix_SetPostMix(noteMixedBuffer, this);
    Mix_HookMusic(feedMusic, this);
    const bool opened = started && Mix_OpenAudio(44100, AUDIO_S16LSB, 2, bufferFrames) != -1;
    if (opened) {
        noteOpened(true);
    } else {
        markLost(next);
    }
    tryingSinceUs.store(0);
    return opened;
}

bool MusicTrack::readMusicSamples() {
    std::FILE* file = std::fopen("music.wav", "rb");
    if (file == nullptr) {
        return false;
    }
    const Uint64 frameSize = musicChannels * musicBits / 8;
    std::vector<unsigned char> bytes(static_cast<std::size_t>(musicFrames * frameSize));
    const bool read = std::fseek(file, static_cast<long>(musicDataOffset), SEEK_SET) == 0 &&
                      std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
    std::fclose(file);
    if (!read || frameSize == 0) {
        return false;
    }
    musicSamples.resize(static_cast<std::size_t>(2 * musicFrames));
    for (std::size_t i = 0; i < musicSamples.size(); ++i) {
        // Sample `c` of the frame: a mono file's one sample in both channels.
        const std::size_t frame = i / 2;
        const std::size_t c = musicChannels == 2 ? i % 2 : 0;
        const unsigned char* at = bytes.data() + frame * frameSize + c * musicBits / 8;
        musicSamples[i] = musicBits == 16
                              ? static_cast<Sint16>(static_cast<Uint16>(at[0] | at[1] << 8))
                              : static_cast<Sint16>((at[0] - 128) * 256);
    }
    return true;
}

std::string noSoundDeviceLine(const std::string& cause) {
    return "no sound device (" + cause +
           "): play without sound with --mute, or pick another sound system with "
           "SDL_AUDIODRIVER (" + soundSystems() + ")";
}
