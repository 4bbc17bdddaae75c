/*
 * Turns the text patterns of a song into a flat list of note events with frame positions. Each
 * track's pattern is parsed once into notes at step offsets, then laid out over its section,
 * repeated if the track loops and cut at the track's end. Steps become frames only at that last
 * stage, counted from the start of the song. Malformed text throws std::invalid_argument, so a
 * song expands whole or not at all. The events come out section by section and track by track, not
 * in time order; renderSong sorts them.
 */
#include "synth/Score.h"

#include "synth/Dsp.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <stdexcept>

namespace synth {

namespace {

constexpr float NormalVelocity = 0.8f;
constexpr float LoudVelocity = 1.0f;
constexpr float SoftVelocity = 0.5f;

struct PatternNote {
    int step;                 // offset inside the pattern
    int steps;                // held for
    std::vector<float> notes; // chord notes (drums: the variant)
    float velocity;
};

// The length counts rests as well as notes, so a loop keeps the silence at the end of a pattern.
// Notes are stored in rising step order, which expandSong relies on.
struct Pattern {
    int steps = 0; // length of one pass
    std::vector<PatternNote> notes;
};

// Being noreturn, it ends the parse at once: code after a call can take the checked condition as
// met.
[[noreturn]] void fail(const std::string& section, const std::string& what) {
    throw std::invalid_argument("section \"" + section + "\": " + what);
}

// Reads tokens such as C4+E4/4!, a chord held for four steps and played loud. The running step
// total is the start of the next note, so tokens simply follow one another.
Pattern parseMelodic(const std::string& text, const std::string& section) {
    Pattern pattern;
    std::istringstream tokens(text);
    std::string token;
    while (tokens >> token) {
        if (token == "|") {
            continue;
        }
        float velocity = NormalVelocity;
        if (token.back() == '!') {
            velocity = LoudVelocity;
            token.pop_back();
        } else if (token.back() == '?') {
            velocity = SoftVelocity;
            token.pop_back();
        }
        const size_t slash = token.find('/');
        if (slash == std::string::npos || slash == 0 || slash + 1 == token.size()) {
            fail(section, "token \"" + token + "\" is not NOTE/STEPS");
        }
        int steps = 0;
        try {
            size_t used = 0;
            steps = std::stoi(token.substr(slash + 1), &used);
            // stoi stops at the first character that is no digit: "4x" gives 4 with one character
            // used out of two. Setting 0 sends it to the same error as a missing, overflowing or
            // negative length.
            if (used != token.size() - slash - 1) {
                steps = 0;
            }
        } catch (const std::exception&) {
            steps = 0;
        }
        if (steps <= 0) {
            fail(section, "token \"" + token + "\" has no positive length");
        }
        const std::string pitches = token.substr(0, slash);
        // A rest adds no note but still moves the step total on.
        if (pitches != "-") {
            PatternNote note{pattern.steps, steps, {}, velocity};
            size_t begin = 0;
            // With <=, a trailing plus as in "C4+" leaves an empty last name, which parseNoteName
            // rejects. After the last name begin is size + 1, which ends the loop.
            while (begin <= pitches.size()) {
                size_t plus = pitches.find('+', begin);
                if (plus == std::string::npos) {
                    plus = pitches.size();
                }
                try {
                    note.notes.push_back(
                        static_cast<float>(parseNoteName(pitches.substr(begin, plus - begin))));
                } catch (const std::invalid_argument& error) {
                    fail(section, error.what());
                }
                begin = plus + 1;
            }
            pattern.notes.push_back(note);
        }
        pattern.steps += steps;
    }
    return pattern;
}

Pattern parseDrums(const std::string& text, const std::string& section) {
    Pattern pattern;
    for (const char c : text) {
        float velocity = 0.0f;
        float variant = 0.0f;
        switch (c) {
        case ' ':
        case '|':
            // Continues the for loop, so spaces and bars take no step, while a dot breaks out of
            // the switch and counts as a silent one.
            continue;
        case '.':
            break;
        case 'X':
            velocity = LoudVelocity;
            break;
        case 'x':
            velocity = 0.75f;
            break;
        case 'o':
            velocity = 0.45f;
            break;
        case '1':
        case '2':
        case '3':
            velocity = NormalVelocity;
            variant = static_cast<float>(c - '0');
            break;
        default:
            fail(section, std::string("drum step '") + c + "' is not one of X x o . 1 2 3");
        }
        if (velocity > 0.0f) {
            pattern.notes.push_back({pattern.steps, 1, {variant}, velocity});
        }
        ++pattern.steps;
    }
    return pattern;
}

float ramp(float from, float to, float position) {
    return to < 0.0f ? from : from + (to - from) * position;
}

} // namespace

bool isDrum(Instrument instrument) {
    switch (instrument) {
    case Instrument::Kick:
    case Instrument::Snare:
    case Instrument::HiHat:
    case Instrument::OpenHat:
    case Instrument::Crash:
    case Instrument::Tom:
        return true;
    default:
        return false;
    }
}

int Song::totalSteps() const {
    int steps = 0;
    for (const Section& section : sections) {
        steps += section.steps;
    }
    return steps;
}

double Song::framesPerStep() const {
    return static_cast<double>(SampleRate) * 60.0 / bpm / 4.0;
}

// Rounds once from the absolute step, so errors don't build up: at 100.4 frames per step, step 10
// falls on 1004, where adding rounded steps would give 1000.
int Song::stepToFrame(int step) const {
    return static_cast<int>(std::lround(static_cast<double>(step) * framesPerStep()));
}

int parseNoteName(const std::string& name) {
    static const int Semitones[7] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G
    if (name.size() < 2 || name[0] < 'A' || name[0] > 'G') {
        throw std::invalid_argument("\"" + name + "\" is not a note name");
    }
    int semitone = Semitones[name[0] - 'A'];
    size_t i = 1;
    if (name[i] == '#') {
        ++semitone;
        ++i;
    } else if (name[i] == 'b') {
        --semitone;
        ++i;
    }
    if (i + 1 != name.size() || name[i] < '0' || name[i] > '9') {
        throw std::invalid_argument("\"" + name + "\" is not a note name");
    }
    const int octave = name[i] - '0';
    // C4 gives 12 * 5 + 0 = 60 and A4 gives 69. An accidental may cross the octave: Cb4 is 59, the
    // same as B3.
    return 12 * (octave + 1) + semitone;
}

std::vector<NoteEvent> expandSong(const Song& song) {
    std::vector<NoteEvent> events;
    int sectionStart = 0;
    for (const Section& section : song.sections) {
        for (const Track& track : section.tracks) {
            const Pattern pattern = isDrum(track.instrument)
                                        ? parseDrums(track.pattern, section.name)
                                        : parseMelodic(track.pattern, section.name);
            // An empty pattern would never move passStart on, and the loop below would not end.
            if (pattern.steps == 0) {
                continue;
            }
            const int trackEnd = track.end < 0 ? section.steps : std::min(track.end, section.steps);
            int noteIndex = 0;
            for (int passStart = track.at; passStart < trackEnd; passStart += pattern.steps) {
                for (const PatternNote& note : pattern.notes) {
                    const int step = passStart + note.step;
                    if (step >= trackEnd) {
                        // Later notes of the pass start later still, and so does the next pass, so
                        // nothing more can fit.
                        break;
                    }
                    const int endStep = std::min(step + note.steps, trackEnd);
                    const float position =
                        static_cast<float>(step) / static_cast<float>(section.steps);
                    const float gain = section.level * ramp(track.gain, track.gainEnd, position);
                    const float brightness = ramp(track.brightness, track.brightnessEnd, position);
                    const int start = song.stepToFrame(sectionStart + step);
                    // The difference of two rounded positions, so a note ends on the exact frame
                    // where one at the next step starts.
                    const int length = song.stepToFrame(sectionStart + endStep) - start;
                    const size_t voices = note.notes.size();
                    for (size_t v = 0; v < voices; ++v) {
                        // Chord notes fan out across the stereo image; arpeggios alternate.
                        float pan = 0.0f;
                        if (voices > 1) {
                            // Three notes land at -0.3, 0 and 0.3.
                            pan = 0.6f * (static_cast<float>(v) / static_cast<float>(voices - 1)) -
                                  0.3f;
                        } else if (track.instrument == Instrument::Arp) {
                            // noteIndex runs on across passes, so a looped pattern with an odd
                            // number of notes swaps sides on each repeat.
                            pan = noteIndex % 2 == 0 ? -0.45f : 0.45f;
                        }
                        // For drums this carries the variant number, which a transpose must not
                        // shift.
                        const float pitch =
                            isDrum(track.instrument)
                                ? note.notes[v]
                                : note.notes[v] + static_cast<float>(track.transpose);
                        events.push_back({track.instrument, start, length, pitch,
                                          note.velocity * gain, brightness, pan});
                    }
                    ++noteIndex;
                }
                if (!track.loop) {
                    break;
                }
            }
        }
        sectionStart += section.steps;
    }
    return events;
}

} // namespace synth
