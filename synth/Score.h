// The score's data: instruments, tracks of note or drum patterns, sections in an order list,
// and the note events the renderer plays.
//
// Time runs in steps of a sixteenth note. Two pattern notations:
// - Melodic tracks (lead, pad, bass, arp, bell, riser): tokens separated by spaces, each
//   NOTE/STEPS, e.g. "A4/4" (A4 held for four sixteenths), "A3+C4+E4/16" (a chord),
//   "-/2" (a rest). A NOTE is a letter, an optional # or b and an octave: C4 is middle C.
//   A trailing ! plays the note loud, a trailing ? soft. "|" may stand between tokens as a
//   bar line; it is ignored.
// - Drum tracks: one character per step: X loud, x normal, o soft, . silent; for toms the
//   digits 1 (high), 2 (mid), 3 (low). Spaces and | are ignored.
#pragma once

#include <string>
#include <vector>

namespace synth {

enum class Instrument {
    Lead,    // detuned saws through a resonant low-pass, vibrato: the theme
    Pad,     // slow detuned saws, one voice per chord note, wide in stereo
    Bass,    // saw and sine sub through a plucked low-pass
    Arp,     // short pulse-wave plucks, panned left and right in turn
    Bell,    // FM bell over a triangle: soft melodies and sparkle
    Riser,   // noise through a rising band-pass: the sweep into a change
    Kick,    // sine with a falling pitch; ducks the pad, bass and arp
    Snare,   // pitched body and high-passed noise
    HiHat,   // short high-passed noise
    OpenHat, // long high-passed noise
    Crash,   // long bright noise, separate left and right
    Tom,     // sine with a falling pitch, three sizes
    Count
};

bool isDrum(Instrument instrument);

struct Track {
    Instrument instrument;
    std::string pattern;         // in the notation above
    int at = 0;                  // step of the section at which the pattern starts
    int end = -1;                // step at which it stops (negative: the section's end)
    bool loop = true;            // repeat the pattern until `end`
    int transpose = 0;           // semitones added to every note
    float gain = 1.0f;           // level of its notes at the section's start, 0 .. 1
    float gainEnd = -1.0f;       // level at the section's end (negative: stays at gain)
    float brightness = 0.5f;     // filter opening at the section's start, 0 .. 1
    float brightnessEnd = -1.0f; // at its end (negative: stays at brightness)
};

struct Section {
    std::string name;
    int steps; // length in sixteenths
    std::vector<Track> tracks;
    float level = 1.0f; // multiplies the gain of every track: the section's dynamics
};

struct Song {
    double bpm;                    // quarter notes per minute
    std::vector<Section> sections; // the order list, played once from start to end

    int totalSteps() const;
    double framesPerStep() const; // sample frames per sixteenth (4410 at 150 BPM)
    int stepToFrame(int step) const;
    int lengthFrames() const { return stepToFrame(totalSteps()); }
};

// One note to play: where, how long, how loud.
struct NoteEvent {
    Instrument instrument;
    int start;        // first sample frame
    int length;       // frames the note is held (drums: one step)
    float note;       // MIDI note number (69 = A4); toms: 1, 2 or 3
    float velocity;   // 0 .. 1, track gain included
    float brightness; // 0 .. 1, filter opening
    float pan;        // -1 left .. 1 right
};

// The notes of the whole song in time order within each track. Throws std::invalid_argument
// naming the section and the token when a pattern cannot be read.
std::vector<NoteEvent> expandSong(const Song& song);

// MIDI note number of a name such as "C4", "F#3" or "Bb2"; throws std::invalid_argument.
int parseNoteName(const std::string& name);

} // namespace synth
