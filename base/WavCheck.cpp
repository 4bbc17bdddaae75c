#include "base/WavCheck.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

std::uint32_t le32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

std::uint16_t le16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// Reads `n` bytes at byte `offset`; false on a short read or an error.
bool readAt(std::FILE* file, long long offset, unsigned char* out, std::size_t n) {
    return std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0 &&
           std::fread(out, 1, n, file) == n;
}

// The shortest "data" chunk played, in sample frames: 0.1 s. The mixer loops a song that ends
// inside a buffer by calling itself for the rest of the buffer, so a chunk of one sample frame
// goes 16384 calls deep in every 16384-frame buffer and keeps the audio thread busy. From
// 0.1 s on a buffer holds at most four loops.
constexpr long long minimumFrames = 4410;

// The layout check proper; `size` is the file's length in bytes. Sets the frames, the samples'
// place and their layout in `out` for a file that passes.
const char* layoutProblem(std::FILE* file, long long size, WavCheck& out) {
    unsigned char riff[12];
    if (!readAt(file, 0, riff, sizeof riff) || std::memcmp(riff, "RIFF", 4) != 0 ||
        std::memcmp(riff + 8, "WAVE", 4) != 0) {
        return "not a RIFF WAVE file";
    }
    bool formatSeen = false;
    long long frameBytes = 0; // bytes per sample frame, from "fmt "
    long long at = 12;        // the next chunk header
    for (;;) {
        unsigned char header[8];
        if (at + 8 > size || !readAt(file, at, header, sizeof header)) {
            return formatSeen ? "no \"data\" chunk" : "no \"fmt \" chunk";
        }
        const long long length = le32(header + 4);
        at += 8;
        if (length > size - at) {
            return "a chunk runs past the end of the file (truncated?)";
        }
        if (!formatSeen) {
            if (std::memcmp(header, "LIST", 4) == 0) {
                at += length;
                continue;
            }
            if (std::memcmp(header, "fmt ", 4) != 0) {
                return "a chunk other than LIST before \"fmt \"";
            }
            unsigned char format[16]; // code, channels, rate, bytes/s, block align, bits
            if (length < 16 || !readAt(file, at, format, sizeof format)) {
                return "the \"fmt \" chunk is too short";
            }
            const unsigned channels = le16(format + 2);
            const unsigned bits = le16(format + 14);
            if (le16(format) != 1) {
                return "not uncompressed PCM";
            }
            if (channels != 1 && channels != 2) {
                return "not mono or stereo";
            }
            if (bits != 8 && bits != 16) {
                return "not 8 or 16 bits per sample";
            }
            if (le32(format + 4) != 44100) {
                return "not 44100 samples per second";
            }
            formatSeen = true;
            frameBytes = channels * bits / 8;
            out.channels = channels;
            out.bits = bits;
        } else if (std::memcmp(header, "data", 4) == 0) {
            if (length == 0) {
                return "an empty \"data\" chunk";
            }
            if (length < minimumFrames * frameBytes) {
                return "less than 0.1 s of samples";
            }
            out.frames = length / frameBytes;
            out.dataOffset = at;
            return nullptr;
        }
        at += length; // the mixer reads no pad byte after an odd length, nor does this walk
    }
}

} // namespace

WavCheck checkWavFile(const char* path) {
    struct stat info {};
    if (stat(path, &info) != 0) {
        return {false, nullptr, 0};
    }
    if (!S_ISREG(info.st_mode)) {
        return {true, "not a regular file", 0};
    }
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        return {false, nullptr, 0};
    }
    WavCheck found{true, nullptr, 0};
    const char* problem = layoutProblem(file, static_cast<long long>(info.st_size), found);
    const bool readable = std::ferror(file) == 0;
    std::fclose(file);
    if (!readable || problem != nullptr) {
        return {readable, readable ? problem : nullptr, 0};
    }
    return found;
}
