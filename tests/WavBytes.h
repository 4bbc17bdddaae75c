// WAV files built chunk by chunk, for the music tests and the fuzzer's seed corpus: good
// layouts of every kind the demo plays, and the pieces to build the bad ones from.
#pragma once

#include <cstdint>
#include <string>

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

} // namespace wavbytes
