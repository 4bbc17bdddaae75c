// Where the sound device is in the music, told only by when the audio thread mixes. SDL 1.2
// says when a mix is made, never when it is heard; this places every mixed frame on the wall
// clock from the pattern of the mixes, whatever their lengths:
// - the device plays frame after frame from the moment its stream starts, so frame f sounds
//   f frames after frame 0, as long as it never runs dry;
// - a fresh stream plays its first mix at once and asks for the next when what it holds has
//   run down to its own latency, so the second mix comes less than the first's length after
//   the device opened (PulseAudio: 0.15 s less), or up to a quarter of a length more where
//   the device asks for each mix only as the one before has all been taken (SDL 3's PipeWire
//   driver, whose 8192-frame device sdl2-compat feeds a 16384-frame mix at every second
//   request): frame 0 sounds as it is mixed;
// - when the device wrote a mix of silence of its own first (SDL's thread ran before the mixer
//   unpaused it; the mixer never sees it), the stream started as the device opened, and the
//   second mix comes 1.25 to two lengths after the opening (PulseAudio: 1.4): frame 0 sounds
//   one length after it;
// - a slow start (a busy server, a Bluetooth sink: the second mix more than two lengths after
//   the opening) cannot be told apart from a long latency by the mixes alone; the stream is
//   taken to ask for the second mix as far ahead as a fresh stream does: as far as the device
//   before it on the same server asked for its own second mix (`startLeadUs`, a device opened
//   again), or else `slowStartLeadPercent` of a mix (PulseAudio's). A device opened again whose
//   second mix comes more than `lateStartUs` less far ahead than the one before asked for its
//   own (a stream that began late: the mixes show it as a short lead) is placed as a fresh
//   stream asks, and no further ahead than the one before;
// - a mix made after the moment its first frame was due to sound means the device ran dry (an
//   underrun) for at least as long as the mix came late: a frame never sounds before it is
//   mixed. What that misses (the device ran dry inside what it was playing, or took its time
//   to start again) shows once it has filled up again: it then asks for each mix less far
//   ahead of the moment placed for it than it did at first;
// - the lead (how far ahead of its moment each mix is made) is measured over windows of mixes
//   and held against the first window of the same length: a device slower or faster than its
//   nominal rate makes it shrink or grow, and the timeline is moved by the difference, both
//   ways. So it follows a sound card whose clock is a few hundred ppm off, in steps of a few ms.
//   A window's lead is its longest: a busy machine wakes the audio thread late, which only ever
//   shortens a lead, and among a window's mixes some come on time. The longest of more mixes
//   is longer, so long windows are held to a long one: held to the short first window, a
//   device on time read as a fast one, and the picture ran 10-17 ms ahead within 46 s on an
//   idle PulseAudio;
// - a gap of more than `frozenGapUs` between two mixes is the process (and, on a paused
//   virtual machine or a frozen desktop, the sound server with it) standing still. A server
//   that stood still catches up on the time as it goes on: it asks for several mixes at once
//   and plays them as fast as they come (a null sink, PulseAudio's: up to 1.3 s of them), so
//   afterwards it asks for each mix further ahead of the moment placed for it than before. The
//   refill after such a gap is measured from the first mix asked for at its pace again, and
//   held against the lead the device kept before it both ways: the timeline goes back to where
//   the server plays. A server that does not catch up (PipeWire's null sink) goes on with what
//   it held, so its mixes come as late after the freeze as it held sound before it, and then
//   just as due: a mix found a little late in that refill moves the timeline on by as much
//   and leaves the window running (a new window would forget the freeze);
// Everything mixed has sounded by `endUs()`: if no mix comes by then, the device is playing
// silence, and the show's clock holds there until the next mix (which then counts as late by
// as much, and moves the timeline on by it).
//
// The model runs on the audio thread; a snapshot of it goes to the frame loop without a lock
// (SoundClockBoard). Times are microseconds on one monotone 64-bit clock (WideTicks), so a
// wrap of SDL's 32-bit millisecond counter after 49.7 days is not seen here.
#pragma once

#include <SDL.h>

#include <atomic>
#include <functional>

struct SoundClock {
    Uint64 rate;     // the device's frames a second, as opened (44 100)
    Uint64 openedUs; // when the device opened
    Uint64 mixes;    // mixes made since it opened
    Uint64 frames;   // frames mixed since it opened
    Uint64 firstMixUs;
    Uint64 firstFrames; // frames in the first mix
    Uint64 lastMixUs;
    // The timeline: frame `anchorFrame` sounds at `anchorUs`, and every later or earlier frame
    // one frame length a frame from it. Valid once placed().
    Uint64 anchorFrame;
    Sint64 anchorUs;
    // How far the timeline has moved from where it was placed, in all: later by the silences
    // found and by a slow device, earlier by a fast one. The show's clock is the wall clock less
    // this, so it runs with the music.
    Sint64 shiftUs;
    Uint64 stalledUs; // the silences found, in all (a part of shiftUs)
    // The window of leads being measured: the mixes from frame `windowFrom` on (those before
    // it do not count), until it holds `leadMixes` mixes and `windowUs` (or `steadyWindowUs`)
    // of sound.
    Uint64 windowFrom;
    Uint64 windowMixes;
    Uint64 windowFrames;
    Sint64 windowLeadMaxUs; // the longest lead of the window's mixes so far
    bool referenced;        // the first window has given `referenceLeadUs`
    Sint64 referenceLeadUs; // longest lead of the first window, 2 s after the device was placed
    bool steadyReferenced;  // the first steady window has given `steadyReferenceLeadUs`
    Sint64 steadyReferenceLeadUs; // its longest lead: what later steady windows are held to
    bool refilling;         // the window measures the device filling up after it ran dry
    bool afterFreeze;       // ...after a gap of more than frozenGapUs between two mixes
    bool paced;             // ...and a mix has come at its pace since (the catching up is over)
    // Before the first window: the longest lead of the mixes placed so far, the lead held to
    // after a freeze that came before the first window was measured.
    bool earlyLeadKnown;
    Sint64 earlyLeadMaxUs;
    // How far ahead of its moment the second mix was made (placed() only), and how far a
    // slow start is taken to have asked for it: the second mix's lead of the device before
    // this one on the same server, or negative (unknown: `slowStartLeadPercent` of a mix).
    Sint64 secondLeadUs;
    Sint64 startLeadUs;

    SoundClock(Uint64 rate_, Uint64 openedUs_);

    // On the audio thread, as a mix of `mixFrames` frames has been made, at `nowUs`.
    void mixed(Uint64 nowUs, Uint64 mixFrames);

    // The device's start is placed once two mixes have been made.
    bool placed() const { return mixes >= 2; }

    // When frame `frame` sounds (placed() only), rounded down to the microsecond.
    Sint64 soundsAtUs(Uint64 frame) const;
    // When everything mixed so far has sounded: the device runs dry then unless mixed for.
    Sint64 endUs() const { return soundsAtUs(frames); }

    // A second mix up to this share of the first's length after the first's length from the
    // opening is still a fresh stream's: a device that asks for each mix just as it is due is
    // that late by the audio thread's wake-ups (SDL 3 on PipeWire: seen up to 0.05 s, 12 %).
    // One behind its own silent mix comes two lengths after the opening less the device's lead,
    // so past this line unless the device keeps more than three quarters of a mix ahead
    // (PulseAudio keeps 0.6: the second mix at 1.4 lengths).
    static constexpr Uint64 freshStreamLatePercent = 25;
    // A mix is placed as late, at most, as a fresh stream asks for its second: this share of
    // the first mix's length ahead (PulseAudio: 0.22 s of 0.37 s).
    static constexpr Uint64 slowStartLeadPercent = 60;
    // A device opened again whose second mix comes this much less far ahead than the one
    // before asked for its own: its stream began late. The same server's fresh streams ask
    // 20 ms less far ahead than one behind its own silent mix (PulseAudio: 0.22 and 0.24 s).
    static constexpr Sint64 lateStartUs = 50000;
    // The shortest window: six mixes (two cycles of the server's requests, which move a single
    // mix by up to 25 ms) and 2 s of sound (for short mixes, many more of them).
    static constexpr Uint64 leadMixes = 6;
    static constexpr Uint64 windowUs = 2000000;
    // After the first window and the refill's, the windows are longer: drift shows slowly, and
    // a longer mean moves less with the requests' pattern.
    static constexpr Uint64 steadyWindowUs = 8000000;
    // A refill's lead this much short of the first is a silence missed; the windows' leads
    // themselves agree closer.
    static constexpr Sint64 refillToleranceUs = 25000;
    // A steady window's lead this far from the first moves the timeline (drift): at 0.05 % off
    // the nominal rate, 8 s of sound drift 4 ms. By at most 0.1 % of the window's sound.
    static constexpr Sint64 driftToleranceUs = 3000;
    static constexpr Uint64 driftMostPpm = 1000;
    // Two mixes this far apart: the process stood still between them. A device that runs dry
    // leaves a mix late by far less (a mix is 0.37 s); a frame takes far less.
    static constexpr Uint64 frozenGapUs = 1000000;
    // The refill's window after a freeze: three mixes (one and a half cycles of the server's
    // requests) and 1 s of sound. What it corrects is hundreds of ms, far past the tolerance.
    static constexpr Uint64 freezeLeadMixes = 3;
    static constexpr Uint64 freezeWindowUs = 1000000;

    // How far ahead a fresh stream asks for its second mix, taken for a slow or late start:
    // `slowStartLeadPercent` of the first mix's length `firstUs`.
    static Sint64 freshLeadUs(Sint64 firstUs) {
        return firstUs * static_cast<Sint64>(slowStartLeadPercent) / 100;
    }

    // The length of `count` frames, rounded down to the microsecond.
    Sint64 lengthUs(Sint64 count) const {
        return count >= 0 ? static_cast<Sint64>(static_cast<Uint64>(count) * 1000000 / rate)
                          : -static_cast<Sint64>(static_cast<Uint64>(-count) * 1000000 / rate);
    }

  private:
    void startWindow(Uint64 fromFrame, bool afterRefill, bool freeze = false);
    void moveTimeline(Sint64 byUs); // later when positive
};

// What the frame loop reads of the model: a copy made after every mix.
struct SoundClockSnapshot {
    Uint64 generation = 1;  // the device it is of: 1 the first, one more at each reopening
    bool placed = false;
    Uint64 frames = 0;      // frames mixed so far
    Uint64 lastMixUs = 0;   // when the last mix was made
    Uint64 anchorFrame = 0; // the timeline, as in SoundClock
    Sint64 anchorUs = 0;
    Sint64 shiftUs = 0;
    Uint64 rate = 44100;

    // The show's clock (the wall clock less the timeline's shift) at which `frame` sounds.
    Sint64 showUsOfFrame(Uint64 frame) const;
    // ...and at which everything mixed so far has sounded.
    Sint64 endShowUs() const { return showUsOfFrame(frames); }
    // The last frame that sounds at or before show time `showUs` on this timeline (carried on
    // past its end, and back before its anchor), 0 at the least.
    Uint64 frameAtShowUs(Sint64 showUs) const;
    // The show's clock at `nowUs` on the wall clock: the wall clock less the shift, held where
    // everything mixed has sounded (the device plays silence from there until it mixes again).
    // The plain wall clock before the device is placed.
    Sint64 showUsAt(Uint64 nowUs) const;
};

SoundClockSnapshot snapshotOf(const SoundClock& clock);

// The snapshot handed from the audio thread to the frame loop without a lock: a sequence
// count, odd while the one writer writes, around fields that are each atomic. A reader that
// meets a write in progress tries again a few times and otherwise keeps what it read before,
// so neither side ever waits for the other.
struct SoundClockBoard {
    void publish(const SoundClockSnapshot& snapshot); // the audio thread only
    // Fills `out` with the latest whole snapshot; false (and `out` untouched) when none was
    // read whole.
    bool read(SoundClockSnapshot& out) const;

  private:
    std::atomic<Uint64> sequence{0};
    std::atomic<Uint64> generation{1};
    std::atomic<bool> placed{false};
    std::atomic<Uint64> frames{0};
    std::atomic<Uint64> lastMixUs{0};
    std::atomic<Uint64> anchorFrame{0};
    std::atomic<Sint64> anchorUs{0};
    std::atomic<Sint64> shiftUs{0};
    std::atomic<Uint64> rate{44100};
};

// A millisecond tick counter of 32 bits (SDL_GetTicks, which wraps after 49.7 days) widened to
// a monotone count of microseconds in 64 bits, shared by threads without a lock. Every reading
// adds the counter's step since the latest reading of any thread; a reading a little behind
// another thread's adds nothing. Needs a reading at least every 24.8 days (2^31 ms): every
// frame and every mix reads it.
struct WideTicks {
    std::function<Uint32()> source; // SDL_GetTicks; tests script it

    explicit WideTicks(std::function<Uint32()> source_);
    Uint64 nowUs();

  private:
    std::atomic<Uint64> lastMs; // the widened count, in ms
};
