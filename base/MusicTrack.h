// The soundtrack: "music.wav" from the working directory, looped for the whole run, and the
// show's clock that follows the sound device playing it.
#pragma once

#include <SDL.h>
#include <SDL_mixer.h>

#include <atomic>
#include <string>

#include "base/SoundClock.h"

struct MusicTrack {
    bool loaded;        // true when "music.wav" was loaded
    Mix_Music* track;   // the loaded music; null when loading failed
    Uint64 musicFrames; // the music's length in its own sample frames (44 100 Hz); 0 unknown
    // True when the show's clock follows the device; false for the drivers that play to no
    // one (dummy, disk: --mute and the tests), for a device that never started to mix, and
    // for one lost on the way (no mix for `lostDeviceMs`). Main thread only.
    bool followsDevice;
    WideTicks ticks; // SDL_GetTicks widened; read by both threads

    // The device's place in the music, kept by the audio thread after each mix (at the start
    // also read under the audio lock), and its snapshot for the frame loop, read without one.
    SoundClock device;
    SoundClockBoard board;
    std::atomic<bool> stamping;        // the audio thread stamps and places its mixes
    std::atomic<unsigned> frameBytes;  // bytes of one frame as the device is opened (4)
    std::atomic<Uint64> silenceFrom;   // device frames from this one on are mixed as silence
    Uint64 soundFrames;                // the device frames mixed with sound (audio thread)
    Uint8 silenceByte;                 // 0, or 0x80 for unsigned 8-bit samples

    // The show's clock, on the main thread.
    SoundClockSnapshot seen; // the latest snapshot read
    Sint64 lastShowUs;       // its last reading; it never goes back
    Sint64 plainShiftUs;     // after a lost device: the plain clock less this, without a jump
    Uint64 musicStartFrame;  // the device frame of the music's first sample
    Uint64 loop;             // the loop of the music the current pass started with

    // No mix for this long: the device is lost, and the show goes on without it.
    static constexpr Uint32 lostDeviceMs = 10000;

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
    // When the last sound mixed ends, on the show clock (as of the latest showTicks()), in ms
    // rounded down as showTicks() rounds: the clock held at the end of what was mixed reaches it.
    Uint32 soundEndTicks() const {
        return static_cast<Uint32>(static_cast<Uint64>(seen.showUsOfFrame(seen.soundFrames)) /
                                   1000);
    }

    // On the audio thread, after each mix of `len` bytes at `stream`.
    void mixed(Uint8* stream, int len);

  private:
    // The show clock's moment of device frame `frame`, in ms, rounded.
    Uint32 ticksOfFrame(Uint64 frame) const;
    // The device frame at which loop `index` of the music starts.
    Uint64 loopFrame(Uint64 index) const;
    // The device is given up: one line, silence, the plain clock on from the show clock's
    // last reading.
    void loseDevice(Uint64 nowUs, const char* why);
};

// The line for a sound device that cannot be had, without the program's name: `cause` in
// brackets, then the ways round it (--mute, SDL_AUDIODRIVER).
std::string noSoundDeviceLine(const std::string& cause);
