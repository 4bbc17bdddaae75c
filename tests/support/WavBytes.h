// WAV files built chunk by chunk, for the music tests and the fuzzer's seed corpus: the
// pieces, and one table of good files of every layout the demo plays and bad ones of every
// kind it refuses.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wavbytes {

using Bytes = std::string;

inline Bytes le32(std::uint32_t v) {
    return {char(v & 0xFF), char(v >> 8 & 0xFF), char(v >> 16 & 0xFF), char(v >> 24 & 0xFF)};
}
inline Bytes le16(unsigned v) {
    return {char(v & 0xFF), char(v >> 8 & 0xFF)};
}
// A chunk with no pad byte after an odd length, as the mixer reads them.
inline Bytes chunk(const char* id, const Bytes& payload) {
    return Bytes(id, 4) + le32(std::uint32_t(payload.size())) + payload;
}
inline Bytes fmt(unsigned code, unsigned channels, std::uint32_t rate, unsigned bits) {
    const unsigned block = channels * bits / 8;
    return chunk("fmt ", le16(code) + le16(channels) + le32(rate) + le32(rate * block) +
                             le16(block) + le16(bits));
}
// `frames` sample frames of a quiet square wave (period 100 frames), so that a played file is
// not all zeros and mixing does real work. 4410 frames (0.1 s) is the shortest song played.
inline Bytes samples(unsigned channels, unsigned bits, unsigned frames = 4410) {
    Bytes data;
    for (unsigned i = 0; i < frames; ++i) {
        const bool high = (i / 50) % 2 == 0;
        for (unsigned c = 0; c < channels; ++c) {
            data += bits == 8 ? Bytes(1, char(high ? 0x90 : 0x70)) : le16(high ? 0x0800 : 0xF800);
        }
    }
    return data;
}
inline Bytes riff(const Bytes& chunks) {
    return "RIFF" + le32(std::uint32_t(4 + chunks.size())) + "WAVE" + chunks;
}
inline Bytes wav(unsigned channels = 2, unsigned bits = 16, std::uint32_t rate = 44100,
                 unsigned frames = 4410) {
    return riff(fmt(1, channels, rate, bits) + chunk("data", samples(channels, bits, frames)));
}

// A music file and what the demo makes of it.
struct MusicFile {
    const char* name; // for messages, and the file's name in the seed corpus (+ ".wav")
    Bytes bytes;
    const char* problem; // null: played; else the reason checkWavFile gives for refusing it
    bool seed = true;    // false: a boundary for the tests only, not in the seed corpus
};

// Each refused file breaks one rule, keeps the others and names the check that refuses it, so
// that a case stands for that one check. (The 24-bit and six-channel files hold only 0.01 s
// of samples: the format is refused before the data is looked at.)
inline std::vector<MusicFile> musicFiles() {
    const Bytes good = wav(2, 16);
    const Bytes stereo16 = fmt(1, 2, 44100, 16);
    const Bytes data = chunk("data", samples(2, 16));
    Bytes random(2000, '\0');
    std::uint32_t state = 12345;
    for (char& c : random) {
        state = state * 1103515245u + 12345u;
        c = char(state >> 16);
    }
    const char* const notWave = "not a RIFF WAVE file";
    const char* const pastTheEnd = "a chunk runs past the end of the file (truncated?)";
    const char* const notListFirst = "a chunk other than LIST before \"fmt \"";
    const char* const tooShort = "less than 0.1 s of samples";
    return {
        // Played.
        {"stereo16", good, nullptr},
        {"mono16", wav(1, 16), nullptr},
        {"stereo8", wav(2, 8), nullptr},
        {"mono8", wav(1, 8), nullptr}, // 4410 bytes of samples: the shortest song played
        {"list-before-fmt", riff(chunk("LIST", "INFOISFT" + le32(2) + "x!") + stereo16 + data),
         nullptr},
        {"chunks-between-fmt-and-data",
         riff(stereo16 + chunk("JUNK", Bytes(11, 'j')) + chunk("LIST", "INFO") + data), nullptr},
        {"long-fmt", riff(chunk("fmt ", stereo16.substr(8) + le16(0)) + data), nullptr},
        // Refused.
        {"empty", "", notWave},
        {"random", random, notWave},
        {"riff-only", "RIFF", notWave},
        {"not-wave", "RIFF" + le32(4) + "AVI ", notWave},
        {"aiff", "FORM" + le32(4) + "AIFF", notWave},
        {"truncated-header", good.substr(0, 30), pastTheEnd},
        {"truncated-samples", good.substr(0, good.size() / 2), pastTheEnd},
        {"no-data", riff(stereo16), "no \"data\" chunk"},
        {"empty-data", riff(stereo16 + chunk("data", "")), "an empty \"data\" chunk"},
        {"short-data", riff(stereo16 + chunk("data", samples(2, 16, 441))), tooShort},
        {"one-frame-short", riff(stereo16 + chunk("data", samples(2, 16, 4409))), tooShort, false},
        {"data-past-end", riff(stereo16 + "data" + le32(0xFFFFFFF0u) + "abcd"), pastTheEnd},
        {"junk-before-fmt", riff(chunk("JUNK", Bytes(28, 'j')) + stereo16 + data), notListFirst},
        {"fact-before-fmt", riff(chunk("fact", le32(4410)) + stereo16 + data), notListFirst},
        // The mixer reads no pad byte after the odd LIST, so it takes the pad as a chunk's start.
        {"odd-list-padded", riff(chunk("LIST", "INFOabc") + Bytes(1, '\0') + stereo16 + data),
         notListFirst},
        {"short-fmt", riff(chunk("fmt ", le16(1) + le16(2)) + data),
         "the \"fmt \" chunk is too short"},
        {"rate-22050", wav(2, 16, 22050), "not 44100 samples per second"},
        {"rate-48000", wav(2, 16, 48000), "not 44100 samples per second"},
        {"bits-24", wav(2, 24, 44100, 441), "not 8 or 16 bits per sample"},
        {"channels-6", wav(6, 16, 44100, 441), "not mono or stereo"},
        {"float32", riff(fmt(3, 2, 44100, 32) + chunk("data", Bytes(800, '\0'))),
         "not uncompressed PCM"},
    };
}

} // namespace wavbytes
