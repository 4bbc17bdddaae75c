/*
 * Builds the whole soundtrack as a Song made of text patterns; no sound is produced here. A chord
 * table gives each chord's spelling for pad, arpeggio and bass, and the part builders expand a
 * short progression such as "Am/16 F/16" into pattern strings in the Score.h notation. demoTune
 * hands one progression to several builders per section, so their harmony changes together, and
 * adds hand-written melodies and drum bars. Pattern lengths and section lengths are separate
 * numbers that must be kept in agreement by hand. The tables are constant, so each call builds the
 * same song.
 */
#include "synth/Tune.h"

#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace synth {

namespace {

// ---- Chords and the parts that follow them ---------------------------------------------------

struct Chord {
    // Lookup key, matched exactly and with case by findChord.
    const char* name;
    const char* pad;  // pad voicing, low to high, kept close to the neighbouring chords
    // Separated by spaces, since arpPart reads exactly three names from it, lowest first.
    const char* arp;  // the three notes the arpeggio climbs through
    // A single note name; the bass builders turn it into a MIDI number so that bassOctaves can add
    // 12 to it.
    const char* bass; // root in the bass register
};

// Pad notes are joined with + because padPart appends one length to the whole string, making a
// single chord token; arpeggio notes stay apart because each becomes a token of its own.
const Chord Chords[] = {
    {"Am", "A3+C4+E4", "A4 C5 E5", "A1"},       {"F", "A3+C4+F4", "A4 C5 F5", "F1"},
    {"C", "G3+C4+E4", "G4 C5 E5", "C2"},        {"G", "G3+B3+D4", "G4 B4 D5", "G1"},
    {"Dm", "A3+D4+F4", "A4 D5 F5", "D2"},       {"E", "G#3+B3+E4", "G#4 B4 E5", "E1"},
    {"Em", "G3+B3+E4", "G4 B4 E5", "E1"},       {"Am9", "A3+C4+E4+B4", "A4 C5 E5", "A1"},
    {"Fmaj7", "F3+A3+C4+E4", "A4 C5 E5", "F1"},
};

// Linear search of the table. The returned reference points into static data, so it stays valid
// after the call. "-" has no entry, so the builders test for a rest before they call this.
const Chord& findChord(const std::string& name) {
    for (const Chord& chord : Chords) {
        if (name == chord.name) {
            return chord;
        }
    }
    throw std::invalid_argument("unknown chord \"" + name + "\"");
}

// Turns a MIDI number back into a name that a pattern can hold, always spelled with sharps. The
// number must not be negative, as it indexes the name table.
std::string noteName(int midi) {
    static const char* const Names[12] = {"C",  "C#", "D",  "D#", "E",  "F",
                                          "F#", "G",  "G#", "A",  "A#", "B"};
    // For 69: 69 % 12 = 9 gives "A" and 69 / 12 - 1 = 4 gives the octave, so "A4". The - 1 makes
    // 60 come out as C4, middle C.
    return Names[midi % 12] + std::to_string(midi / 12 - 1);
}

// "Am/16 F/16": chord names with lengths in steps; "-" is a rest.
std::vector<std::pair<std::string, int>> progression(const std::string& text) {
    // Keeps the order of the text; an empty text gives an empty list, and so an empty part.
    std::vector<std::pair<std::string, int>> chords;
    std::istringstream tokens(text);
    std::string token;
    while (tokens >> token) {
        const size_t slash = token.find('/');
        // Unlike track patterns, a progression takes no "|" bar lines: such a token has no slash
        // and throws here.
        if (slash == std::string::npos) {
            throw std::invalid_argument("chord \"" + token + "\" has no length");
        }
        // std::stoi throws std::invalid_argument when no number follows the slash and
        // std::out_of_range when it does not fit an int.
        chords.emplace_back(token.substr(0, slash), std::stoi(token.substr(slash + 1)));
    }
    return chords;
}

// The trailing space here and in note() separates tokens, so the builders can simply append one
// after another.
std::string rest(int steps) {
    return "-/" + std::to_string(steps) + " ";
}

std::string note(int midi, int steps) {
    return noteName(midi) + "/" + std::to_string(steps) + " ";
}

// Whole chords, held for each chord's length.
std::string padPart(const std::string& chords) {
    std::string out;
    for (const auto& [name, steps] : progression(chords)) {
        // The std::string around the voicing is needed because two plain C strings cannot be
        // joined with +. "Am/32 E/4" becomes "A3+C4+E4/32 G#3+B3+E4/4 ".
        out += name == "-" ? rest(steps)
                           : std::string(findChord(name).pad) + "/" + std::to_string(steps) + " ";
    }
    return out;
}

// The root, held.
std::string bassHeld(const std::string& chords) {
    std::string out;
    for (const auto& [name, steps] : progression(chords)) {
        // The root goes from name to number and back, so "Am/32" gives "A1/32 ".
        out += name == "-" ? rest(steps) : note(parseNoteName(findChord(name).bass), steps);
    }
    return out;
}

// Eighth notes jumping between the root and its octave.
std::string bassOctaves(const std::string& chords) {
    std::string out;
    for (const auto& [name, steps] : progression(chords)) {
        if (name == "-") {
            out += rest(steps);
            continue;
        }
        const int root = parseNoteName(findChord(name).bass);
        // The count restarts with each chord, so every chord opens on its low root.
        for (int step = 0; step < steps; step += 2) {
            // Steps 0, 4, 8 take the root and 2, 6, 10 the octave: "E/4" gives "E1/2 E2/2 ". The
            // min shortens the last note when the length is odd, so the part stays exactly as long
            // as its progression.
            out += note(step % 4 == 0 ? root : root + 12, std::min(2, steps - step));
        }
    }
    return out;
}

// The root on every off-beat eighth.
std::string bassOffbeat(const std::string& chords) {
    std::string out;
    for (const auto& [name, steps] : progression(chords)) {
        if (name == "-") {
            out += rest(steps);
            continue;
        }
        const int root = parseNoteName(findChord(name).bass);
        for (int step = 0; step < steps; step += 2) {
            // "Am/16" gives "-/2 A1/2 " four times. Steps count from the chord's start, so the
            // notes fall off the beat only if the chord itself starts on one, at a multiple of
            // four steps.
            out += step % 4 == 0 ? rest(std::min(2, steps - step))
                                 : note(root, std::min(2, steps - step));
        }
    }
    return out;
}

// Sixteenths up and down the chord: 1 3 5 8 5 3, starting again with each chord.
std::string arpPart(const std::string& chords) {
    std::string out;
    for (const auto& [name, steps] : progression(chords)) {
        if (name == "-") {
            out += rest(steps);
            continue;
        }
        std::istringstream names(findChord(name).arp);
        int notes[3] = {0, 0, 0};
        for (int& n : notes) {
            std::string noteText;
            names >> noteText;
            n = parseNoteName(noteText);
        }
        // The fourth note is the lowest one raised an octave. For Am the cycle is A4 C5 E5 A5 E5
        // C5, or 69 72 76 81 76 72.
        const int cycle[6] = {notes[0], notes[1], notes[2], notes[0] + 12, notes[2], notes[1]};
        for (int step = 0; step < steps; ++step) {
            // Six notes do not divide a bar: a 16-step chord gets two full cycles and four more
            // notes, ending on the high one before the next chord starts its own cycle.
            out += note(cycle[step % 6], 1);
        }
    }
    return out;
}

// ---- The melodies ----------------------------------------------------------------------------

// The theme, one bar per line: A over Am F C G, A' (the answer, higher), and B over Dm E F.
const char* const ThemeA = "E5/4 A5/2 B5/2 C6/4 B5/2 A5/2 "
                           "C6/3 A5/3 F5/2 A5/4 C6/2 D6/2 "
                           "E6/4 D6/2 C6/2 G5/4 E5/2 G5/2 "
                           "D5/3 G5/3 B5/2 A5/8 ";
// 64 steps over the same four chords as ThemeA, so the two can be played in either order; the
// fountain section puts this one first. The trailing space keeps the last token apart from
// whatever is appended.
const char* const ThemeAnswer = "E5/4 A5/2 B5/2 C6/4 E6/2 C6/2 "
                                "F6/4 E6/2 D6/2 C6/4 A5/2 C6/2 "
                                "G5/3 C6/3 E6/2 G6/4 E6/2 C6/2 "
                                "D6/4 B5/2 G5/2 A5/8 ";
// Two bars, 32 steps. It closes on B5 and G#5, both notes of the E chord beneath.
const char* const ThemeB = "F6/4 E6/2 D6/2 A5/4 D6/2 F6/2 "
                           "E6/4 D6/2 C6/2 B5/4 G#5/4 ";
const char* const ThemeEnding = "A5/4 C6/4 F6/4 E6/8 "; // five beats over F and E

// The theme at half speed for the close, then a falling line over F G Em Am.
const char* const CloseMelody = "E5/8 A5/4 B5/4 C6/8 B5/4 A5/4 "
                                "C6/6 A5/6 F5/4 A5/8 C6/4 D6/4 "
                                "E6/8 D6/4 C6/4 G5/8 E5/4 G5/4 "
                                "D5/6 G5/6 B5/4 A5/16 "
                                "A5/8 G5/4 F5/4 C5/16 "
                                "B4/8 D5/8 G5/16 "
                                "G5/8 E5/8 B4/16 "
                                "C5/8 B4/8 A4/16 "
                                "E5/8 A5/16 -/20 ";

// ---- Drum grooves (one bar of sixteenths) ----------------------------------------------------

const char* const FourOnTheFloor = "X...X...X...X...";
// Loud and normal beats alternate, with an extra hit on step 14, an eighth before the next bar.
const char* const KickTheme = "X...x...X...x.x.";
// Loud hits on steps 4 and 12, the second and fourth beats.
const char* const Backbeat = "....X.......X...";
// Hits on steps 2, 6, 10 and 14, where bassOffbeat also places its notes. Used for both closed and
// open hats.
const char* const OffbeatHats = "..x...x...x...x.";
// Mostly eighths, normal on the beat and soft between; the soft hit on step 13 adds the one true
// sixteenth.
const char* const SixteenthHats = "x.o.x.o.x.o.xoo.";

// Makes the first operand of a + chain a std::string; the melody constants are pointers, which
// cannot be added to each other.
std::string str(const char* text) {
    return text;
}

} // namespace

// Appends the sections in playing order. Each block keeps its progression local and passes it to
// that section's pad, bass and arpeggio.
Song demoTune() {
    using enum Instrument;
    // At 150 BPM a step lasts 0.1 s, so a section of 36 steps takes 3.6 s. Changing the tempo or
    // one section's steps moves every later section away from its scene.
    Song song{150.0, {}};

    // 0.0 s, the burst: everything starts with a bang and swells into the theme.
    {
        // 32 + 4 = 36 steps, the section's length.
        const std::string chords = "Am/32 E/4";
        // Patterns loop by default, so a lone "X" needs loop = false or it would strike on every
        // step. The snare fill starts at 28 and has 8 characters, ending exactly at 36. Designated
        // initializers must follow the order in which Track declares its fields.
        song.sections.push_back(
            {"intro",
             36,
             {
                 {.instrument = Crash, .pattern = "X", .loop = false},
                 {.instrument = Kick, .pattern = "X", .loop = false},
                 {.instrument = Pad, .pattern = padPart(chords), .gain = 0.6f, .brightness = 0.3f},
                 {.instrument = Bass,
                  .pattern = bassHeld(chords),
                  .gain = 0.6f,
                  .brightness = 0.2f},
                 {.instrument = Arp,
                  .pattern = arpPart(chords),
                  .gain = 0.5f,
                  .gainEnd = 0.9f,
                  .brightness = 0.05f,
                  .brightnessEnd = 0.9f},
                 {.instrument = Riser, .pattern = "A7/36", .loop = false, .gain = 0.8f},
                 {.instrument = Snare, .pattern = "o.o.xxXX", .at = 28, .loop = false},
             }});
    }

    // 3.6 s, logo and credits: the theme.
    {
        const std::string chords = "Am/16 F/16 C/16 G/16 Am/16 F/16 C/16 G/16 Dm/16 E/16 F/16 E/4";
        // The kick and backbeat stop at 176, after eleven whole bars, to leave the last four steps
        // to the snare fill. The lead's parts add up to 64 + 64 + 32 + 20 = 180. With the level of
        // 0.8, the kick's gain of 0.75 acts as 0.6.
        song.sections.push_back(
            {"theme",
             180,
             {
                 {.instrument = Crash, .pattern = "X", .loop = false},
                 {.instrument = Kick, .pattern = KickTheme, .end = 176, .gain = 0.75f},
                 {.instrument = Snare, .pattern = Backbeat, .end = 176, .gain = 0.75f},
                 {.instrument = Snare, .pattern = "xxXX", .at = 176, .loop = false},
                 {.instrument = HiHat, .pattern = SixteenthHats, .gain = 0.7f},
                 {.instrument = Bass,
                  .pattern = bassOctaves(chords),
                  .gain = 0.9f,
                  .brightness = 0.4f},
                 {.instrument = Pad, .pattern = padPart(chords), .gain = 0.55f, .brightness = 0.4f},
                 {.instrument = Arp, .pattern = arpPart(chords), .gain = 0.45f, .brightness = 0.5f},
                 {.instrument = Lead,
                  .pattern = str(ThemeA) + ThemeAnswer + ThemeB + ThemeEnding,
                  .gain = 0.75f,
                  .brightness = 0.5f},
             },
             0.8f}); // level: two decibels under the climax to come
    }

    // 21.6 s, the dissolve: a quiet, dark break; bells remember the theme.
    {
        const std::string chords = "Am9/16 Fmaj7/16 E/8";
        // The bell takes the first four pitches of ThemeA, E5 A5 B5 C6, in even quarters, and its
        // G#5 falls on the E chord at step 32. The riser ends with the section: 24 + 16 = 40.
        song.sections.push_back(
            {"break",
             40,
             {
                 {.instrument = Crash, .pattern = "x", .loop = false, .gain = 0.45f},
                 {.instrument = Pad, .pattern = padPart(chords), .gain = 0.5f, .brightness = 0.12f},
                 {.instrument = Bass,
                  .pattern = bassHeld(chords),
                  .gain = 0.45f,
                  .brightness = 0.0f},
                 {.instrument = Bell,
                  .pattern = "E5/4 A5/4 B5/4 C6/4 A5/8 E5/8 G#5/8",
                  .gain = 0.55f},
                 {.instrument = Riser, .pattern = "E7/16", .at = 24, .loop = false, .gain = 0.45f},
             }});
    }

    // 25.6 s, the circles: the build-up. Twelve bars adding a layer every four, three beats of
    // snare roll, two steps of silence, and the drop lands on the starfield.
    {
        // Kept apart from the full progression because the bass lines use only these 64 steps; the
        // off-beat bass loops them twice between 64 and 192.
        const std::string bars = "Am/16 F/16 C/16 G/16";
        const std::string chords = bars + " " + bars + " " + bars + " E/12";
        // The silence before the drop depends on several tracks all stopping at 202: the roll (190
        // + 12), the last bass note (192 + 10), the riser (128 + 74), and the pad and arpeggio
        // through their end. Move them together. The bass tracks hand over at 64 and 192 without
        // overlapping. Gain and brightness ramps are defined over the section, not the track, so a
        // layer entering late starts part way along its ramp.
        song.sections.push_back(
            {"build",
             204,
             {
                 {.instrument = Crash, .pattern = "x", .loop = false, .gain = 0.8f},
                 {.instrument = Kick,
                  .pattern = FourOnTheFloor,
                  .end = 192,
                  .gain = 0.65f,
                  .gainEnd = 0.95f},
                 {.instrument = HiHat, .pattern = OffbeatHats, .at = 64, .end = 128, .gain = 0.6f},
                 {.instrument = HiHat,
                  .pattern = SixteenthHats,
                  .at = 128,
                  .end = 192,
                  .gain = 0.8f},
                 {.instrument = Snare, .pattern = Backbeat, .at = 128, .end = 192, .gain = 0.8f},
                 {.instrument = Snare,
                  .pattern = "oooo xxxx XXXX",
                  .at = 190,
                  .end = 202,
                  .loop = false,
                  .gain = 0.9f},
                 {.instrument = Bass,
                  .pattern = bassHeld(bars),
                  .end = 64,
                  .gain = 0.7f,
                  .brightness = 0.2f},
                 {.instrument = Bass,
                  .pattern = bassOffbeat(bars),
                  .at = 64,
                  .end = 192,
                  .gain = 0.8f,
                  .brightness = 0.3f,
                  .brightnessEnd = 0.6f},
                 {.instrument = Bass,
                  .pattern = "E1/10",
                  .at = 192,
                  .loop = false,
                  .gain = 0.8f,
                  .brightness = 0.6f},
                 {.instrument = Pad,
                  .pattern = padPart(chords),
                  .end = 202,
                  .gain = 0.45f,
                  .gainEnd = 0.75f,
                  .brightness = 0.15f,
                  .brightnessEnd = 0.6f},
                 {.instrument = Arp,
                  .pattern = arpPart(chords),
                  .end = 202,
                  .gain = 0.5f,
                  .gainEnd = 0.8f,
                  .brightness = 0.05f,
                  .brightnessEnd = 0.9f},
                 {.instrument = Bell,
                  .pattern = "E5/4 A5/4 B5/4 C6/4 -/16 G5/4 C6/4 E6/4 D6/4 -/16",
                  .at = 64,
                  .end = 192,
                  .gain = 0.5f},
                 {.instrument = Lead,
                  .pattern = "A5/16 C6/16 E6/16 G6/16",
                  .at = 128,
                  .end = 192,
                  .gain = 0.55f,
                  .brightness = 0.25f,
                  .brightnessEnd = 0.6f},
                 {.instrument = Riser, .pattern = "A7/74", .at = 128, .loop = false, .gain = 1.0f},
             }});
    }

    // 46.0 s, the starfield: the drop, the full groove with the theme.
    {
        // The E is held for 20 steps rather than 16 to carry the harmony under the four-step snare
        // fill.
        const std::string chords = "Am/16 F/16 C/16 G/16 Dm/16 E/20";
        // ThemeA and ThemeB fill 96 steps. The lead's closing "-/4" brings it to 100; without it
        // the looping pattern would start again with E5 during the fill.
        song.sections.push_back(
            {"peak",
             100,
             {
                 {.instrument = Crash, .pattern = "X", .loop = false},
                 {.instrument = Kick, .pattern = FourOnTheFloor, .end = 96},
                 {.instrument = Snare, .pattern = Backbeat, .end = 96},
                 {.instrument = Snare, .pattern = "xXXX", .at = 96, .loop = false},
                 {.instrument = HiHat, .pattern = SixteenthHats, .end = 96, .gain = 0.9f},
                 {.instrument = OpenHat, .pattern = OffbeatHats, .end = 96, .gain = 0.7f},
                 {.instrument = Bass, .pattern = bassOctaves(chords), .brightness = 0.7f},
                 {.instrument = Pad, .pattern = padPart(chords), .gain = 0.75f, .brightness = 0.6f},
                 {.instrument = Arp, .pattern = arpPart(chords), .gain = 0.7f, .brightness = 0.85f},
                 {.instrument = Lead, .pattern = str(ThemeA) + ThemeB + "-/4", .brightness = 0.75f},
             }});
    }

    // 56.0 s, the fountain: the climax; bells double the lead an octave up, then a tom fill
    // and a stop lead into the close.
    {
        const std::string bars = "Am/16 F/16 C/16 G/16";
        const std::string chords = bars + " " + bars + " Dm/8 E/14";
        // 64 + 64 + 22 = 150 steps. F6 lies over the Dm and E6 over the E, and the final rest
        // keeps the looping melody from restarting in the stop. Lead and bell share this string,
        // so an edit changes both.
        const std::string melody = str(ThemeAnswer) + ThemeA + "F6/8 E6/8 -/6";
        // The groove comes apart in stages: backbeat and open hat end at 128, the snare fill
        // covers 130 to 135, kick and closed hat end at 136, and the chord parts at 144. The last
        // tom falls on step 146, leaving three steps where no pattern plays. The second crash, at
        // 64, marks the start of ThemeA.
        song.sections.push_back(
            {"fountain",
             150,
             {
                 {.instrument = Crash, .pattern = "X", .loop = false},
                 {.instrument = Crash, .pattern = "x", .at = 64, .loop = false},
                 {.instrument = Kick, .pattern = FourOnTheFloor, .end = 136},
                 {.instrument = Snare, .pattern = Backbeat, .end = 128},
                 {.instrument = Snare, .pattern = "x.xxXX", .at = 130, .loop = false},
                 {.instrument = Tom, .pattern = "1122 2333 3...", .at = 138, .loop = false},
                 {.instrument = HiHat, .pattern = SixteenthHats, .end = 136},
                 {.instrument = OpenHat, .pattern = OffbeatHats, .end = 128, .gain = 0.8f},
                 {.instrument = Bass,
                  .pattern = bassOctaves(chords),
                  .end = 144,
                  .brightness = 0.85f},
                 {.instrument = Pad,
                  .pattern = padPart(chords),
                  .end = 144,
                  .gain = 0.8f,
                  .brightness = 0.7f},
                 {.instrument = Arp,
                  .pattern = arpPart(chords),
                  .end = 144,
                  .gain = 0.75f,
                  .brightness = 1.0f},
                 {.instrument = Lead, .pattern = melody, .brightness = 0.9f},
                 {.instrument = Bell, .pattern = melody, .transpose = 12, .gain = 0.4f},
             }});
    }

    // 71.0 s, the landscape: a calm close at half the harmonic pace, thinning out bar by bar;
    // the last chord has died away by 100 s and its reverb rings over the loop's start.
    {
        // Eight chords of 32 steps make 256, then 30 + 14 reach 300. The rest is needed because
        // pad and bass loop: without it they would begin the opening Am again at step 286.
        const std::string chords = "Am/32 F/32 C/32 G/32 F/32 G/32 Em/32 Am/32 Am9/30 -/14";
        // Layers leave at 128 (kick), 192 (hats) and 256 (arpeggio). The bell's last note is held
        // to 280 and the final chord to 286, which is 99.6 s into the song; the remaining 1.4 s
        // leave room for the sound to die away.
        song.sections.push_back(
            {"close",
             300,
             {
                 {.instrument = Crash, .pattern = "x", .loop = false, .gain = 0.55f},
                 {.instrument = Kick, .pattern = "X.......x.......", .end = 128, .gain = 0.55f},
                 {.instrument = HiHat,
                  .pattern = OffbeatHats,
                  .end = 192,
                  .gain = 0.55f,
                  .gainEnd = 0.2f},
                 {.instrument = Bass,
                  .pattern = bassHeld(chords),
                  .gain = 0.6f,
                  .gainEnd = 0.4f,
                  .brightness = 0.15f},
                 {.instrument = Pad,
                  .pattern = padPart(chords),
                  .gain = 0.7f,
                  .gainEnd = 0.4f,
                  .brightness = 0.35f,
                  .brightnessEnd = 0.1f},
                 {.instrument = Arp,
                  .pattern = arpPart(chords),
                  .end = 256,
                  .gain = 0.3f,
                  .gainEnd = 0.1f,
                  .brightness = 0.3f,
                  .brightnessEnd = 0.1f},
                 {.instrument = Bell, .pattern = CloseMelody, .gain = 0.75f, .gainEnd = 0.5f},
             }});
    }
    // The sections add up to 1010 steps, or 101.0 s.
    return song;
}

} // namespace synth
