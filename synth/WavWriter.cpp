/*
 * Turns 16-bit samples into a PCM WAV, either as bytes in memory or straight into a file. Both
 * routes take the header from putHeader and the sample bytes from putSamples, so they share one
 * layout. The header states the data size and goes out first, so the sample count must be known
 * before writing starts. Numbers are split into bytes by shifts, which gives little-endian output
 * on any host.
 */
#include "synth/WavWriter.h"

#include <algorithm>
#include <cstdio>

namespace synth {

namespace {

void put32(uint8_t* out, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

void put16(uint8_t* out, uint16_t value) {
    out[0] = static_cast<uint8_t>(value);
    out[1] = static_cast<uint8_t>(value >> 8);
}

void putTag(uint8_t* out, const char* tag) {
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<uint8_t>(tag[i]);
    }
}

// sampleCount counts single values over all channels, not frames. With 2 channels at 44100 Hz,
// blockAlign is 4 and the byte rate 176400.
void putHeader(uint8_t* out, size_t sampleCount, int channels, int sampleRate) {
    const uint32_t dataBytes = static_cast<uint32_t>(sampleCount * 2);
    const uint16_t blockAlign = static_cast<uint16_t>(channels * 2);
    putTag(out, "RIFF");
    put32(out + 4, 36 + dataBytes); // everything after this field
    putTag(out + 8, "WAVE");
    putTag(out + 12, "fmt ");
    put32(out + 16, 16); // chunk size
    put16(out + 20, 1);  // PCM
    put16(out + 22, static_cast<uint16_t>(channels));
    put32(out + 24, static_cast<uint32_t>(sampleRate));
    put32(out + 28, static_cast<uint32_t>(sampleRate) * blockAlign); // bytes per second
    put16(out + 32, blockAlign);                                     // bytes per frame
    put16(out + 34, 16);                                             // bits per sample
    putTag(out + 36, "data");
    put32(out + 40, dataBytes);
}

void putSamples(uint8_t* out, const int16_t* samples, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        put16(out + 2 * i, static_cast<uint16_t>(samples[i]));
    }
}

} // namespace

std::vector<uint8_t> encodeWav(const std::vector<int16_t>& samples, int channels, int sampleRate) {
    std::vector<uint8_t> out(WavHeaderBytes + 2 * samples.size());
    putHeader(out.data(), samples.size(), channels, sampleRate);
    putSamples(out.data() + WavHeaderBytes, samples.data(), samples.size());
    return out;
}

bool writeWav(const std::string& path, const std::vector<int16_t>& samples, int channels,
              int sampleRate) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    uint8_t buffer[1 << 16];
    putHeader(buffer, samples.size(), channels, sampleRate);
    bool ok = std::fwrite(buffer, 1, WavHeaderBytes, file) == WavHeaderBytes;
    constexpr size_t Chunk = sizeof(buffer) / 2; // samples per write
    // 100000 samples go out as three writes of 32768 and one of 1696. A short write clears ok and
    // ends the loop.
    for (size_t first = 0; ok && first < samples.size(); first += Chunk) {
        const size_t count = std::min(Chunk, samples.size() - first);
        putSamples(buffer, samples.data() + first, count);
        ok = std::fwrite(buffer, 1, 2 * count, file) == 2 * count;
    }
    // fclose stands first so that the file is closed even after a failed write. It also flushes
    // buffered bytes, so its own failure counts too.
    return std::fclose(file) == 0 && ok;
}

} // namespace synth
