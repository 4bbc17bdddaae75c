// The soundtrack: "music.wav" from the working directory, looped for the whole run, and the
// show's clock that follows the sound device playing it.
#pragma once

#include <SDL.h>
#include <SDL_mixer.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/SoundClock.h"

struct MusicTrack {
    bool loaded;        // true when "music.wav" was loaded
    Mix_Music* track;   // the loaded music; null when loading failed
    Uint64 musicFrames; // the music's length in its own sample frames (44 100 Hz); 0 unknown
    // True when the show's clock follows the device; false for the drivers that play to no
    // one (dummy, disk: --mute and the tests), for a device that never started to mix, and
    // for one given up on the way (no mix for `lostDeviceMs`) until a device opened again
    // plays. Main thread only.
    bool followsDevice;
    // The device was one someone hears when it opened: the show's clock is this track's for the
    // whole run, whether the device plays at the moment or not.
    bool heard;
    WideTicks ticks; // SDL_GetTicks widened; read by every thread

    // The device's place in the music, kept by the audio thread after each mix (at the start
    // also read under the audio lock), and its snapshot for the frame loop, read without one.
    SoundClock device;
    SoundClockBoard board;
    std::atomic<bool> stamping;        // the audio thread stamps and places its mixes
    std::atomic<unsigned> frameBytes;  // bytes of one frame as the device is opened (4)
    std::atomic<Uint64> silenceFrom;   // device frames from this one on are mixed as silence
    Uint8 silenceByte;                 // 0, or 0x80 for unsigned 8-bit samples

    // The show's clock, on the main thread.
    SoundClockSnapshot seen; // the latest snapshot read
    Sint64 lastShowUs;       // its last reading; it never goes back
    Sint64 plainShiftUs;     // after a lost device: the plain clock less this, without a jump
    Uint64 musicStartFrame;  // the device frame of the music's first sample
    Uint64 loop;             // the loop of the music the current pass started with

    // A device lost on the way is opened again by the keeper, a thread of its own, so that a
    // close or an open that hangs (a stopped sound server) never holds up the frame loop. The
    // device frames run on across the devices: a reopened device's first frame is the frame of
    // the timeline the show stands at then, and it plays music.wav from there itself (the
    // mixer cannot seek a WAV, and closing the device halts the music).
    std::atomic<Uint64> generation;     // the device open, or being opened: 1 the first
    std::atomic<Uint64> lostGeneration; // the latest device found lost, 0 none: its mixes are
                                        // silence and place nothing, and the keeper reopens
    std::atomic<Uint64> tryingSinceUs;  // 1 + when the keeper's running close and open began; 0
    std::atomic<bool> keeperStops;
    std::thread keeper;
    // Asked by the keeper besides SDL 2 (base/SoundDeviceState.h): true when the sound server
    // has gone from under the device, and whether it may be back (platform/SoundServerProbe.h).
    // A try waits for the second: SDL's sound is started over at every try, and that is done no
    // more than it must. Set before playTimed(); empty: gone never, back always.
    std::function<bool()> serverGone;
    std::function<bool()> serverMayBeBack;
    // The timeline a reopened device goes on with: the last one placed, before it opened.
    SoundClockSnapshot timeline;
    Uint64 frameBase;       // the timeline's frame of the device's first (audio thread)
    bool baseChosen;        // ...chosen, at its first mix
    bool reopenPlaced;      // the reopened device has been placed on the timeline
    Sint64 reopenShiftUs; // what its shift lacks to put its frames where the timeline has them
    Uint16 deviceFormat;    // as the device opened
    int deviceChannels;
    std::vector<Sint16> musicSamples; // music.wav as stereo 16-bit, read at the first reopening
    long long musicDataOffset;        // where its samples are, and their layout (base/WavCheck.h)
    unsigned musicChannels;
    unsigned musicBits;
    // The show's place for the audio thread that chooses a reopened device's first frame: the
    // show clock's latest reading, when it was read, and whether it was running then.
    std::atomic<Sint64> placeShowUs;
    std::atomic<Uint64> placeAtUs;
    std::atomic<bool> placeRuns;
    // The frame loop's own view, on the main thread.
    Uint64 lastCallUs;   // the previous showTicks()
    Uint64 awakeSinceUs; // a process that stood still went on then: the device's silence counts
                         // from no earlier
    Uint64 lossToldFor;  // the device whose loss has been told
    bool soundGone;      // a line has told the sound is gone: the one that it is back is due
    Uint64 hangToldFor;  // the try whose hang has been told (its tryingSinceUs)

    // No mix for this long: the device is lost, and the show goes on without it.
    static constexpr Uint32 lostDeviceMs = 10000;
    // A gap this long between two readings of the show clock by the frame loop: the whole
    // process stood still (SIGSTOP, a paused virtual machine, a frozen cgroup), the audio
    // thread with it, and the time is not the device's silence. A frame takes far less, even a
    // flip held by the display (cut at 0.1 s).
    static constexpr Uint64 frozenGapUs = 1000000;
    // The keeper looks at the device this often, tries to open it again at most this often,
    // and tells of a close or an open that has not returned for this long.
    static constexpr Uint32 keeperLookMs = 50;
    static constexpr Uint64 retryUs = 1000000;
    static constexpr Uint64 tryBoundUs = 5000000;

    // Opens the audio device (44 100 Hz, signed 16-bit, stereo, 16384-byte chunks) and loads
    // "music.wav". No audio device ends the program with exit(-8) after one line on standard
    // error naming the cause and the ways round it (--mute, SDL_AUDIODRIVER); a missing or
    // unplayable file leaves the demo silent. A file that the mixer cannot read safely (see
    // base/WavCheck.h) is not handed to it, and one line on standard error says why.
    MusicTrack();
    ~MusicTrack();
    MusicTrack(const MusicTrack&) = delete;
    MusicTrack& operator=(const MusicTrack&) = delete;

    // Plays from the start and loops for ever, seamlessly (the file's end runs into its start).
    void play();

    // Plays like play() and gives the moment, on the show clock, at which the music's first
    // sample sounds: up to a mix ahead, or a little in the past. The music starts at the
    // beginning of the first mix made after this call. Waits until the device's start is
    // placed (two mixes), at most `lostDeviceMs`, or until a quit request or Escape is queued.
    // A device that does not start is lost: one line on standard error, and the show clock is
    // SDL_GetTicks from then on. Unless `loopForEver`, the sound ends where the music first
    // ends, so that the start of the next loop is never heard.
    Uint32 playTimed(bool loopForEver);

    // After playTimed: the moment, on the show clock, at which the next loop of the music
    // starts (or the latest that has started, when whole loops went by).
    Uint32 nextLoopTicks();

    // The show clock in ms: SDL_GetTicks less the time by which the device's timeline has
    // moved (the silences it played, its drift), and held where everything mixed has been
    // played until the device mixes again. Never goes back. Takes no lock: the audio thread
    // may hold the audio lock for as long as it likes.
    Uint32 showTicks();

    // Everything mixed from now on is silence: the sound ends with what the device holds.
    void stopSound() { silenceFrom.store(0, std::memory_order_relaxed); }

    // On the audio thread, after each mix of `len` bytes at `stream`.
    void mixed(Uint8* stream, int len);
    // On the audio thread of a reopened device, as the music of each mix: music.wav's samples
    // at the device's frames.
    void feed(Uint8* stream, int len);

  private:
    // The show clock's moment of device frame `frame`, in ms, rounded.
    Uint32 ticksOfFrame(Uint64 frame) const;
    // The device frame at which loop `index` of the music starts.
    Uint64 loopFrame(Uint64 index) const;
    // The device is given up: one line, its mixes silenced, the plain clock on from the show
    // clock's last reading, and the keeper opens it again.
    void loseDevice(Uint64 nowUs, const char* why);
    // Device `which` is lost, unless a later one is already.
    void markLost(Uint64 which);
    // Under the audio lock after an open: the opening's stamp, and the format the device has.
    void noteOpened(bool stamp);
    // The frame loop takes a reopened device once it is placed, and tells of losses and hangs.
    void takeSnapshot(Uint64 nowUs);
    // The keeper's thread, and one close and open of the device; true when it opened.
    void keep();
    bool reopen();
    // The audio thread of a reopened device: its first frame, at the show's place.
    void chooseBase();
    bool readMusicSamples();
};

// The line for a sound device that cannot be had, without the program's name: `cause` in
// brackets, then the ways round it (--mute, SDL_AUDIODRIVER).
std::string noSoundDeviceLine(const std::string& cause);
