// Canonical RIFF/WAVE for 16-bit PCM: "RIFF", "WAVE", the 16-byte "fmt " chunk, then "data",
// nothing else, all little-endian: the form every WAV reader accepts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace synth {

constexpr int WavHeaderBytes = 44;

// The whole file in memory: header and samples (interleaved when channels > 1).
std::vector<uint8_t> encodeWav(const std::vector<int16_t>& samples, int channels, int sampleRate);

// The same bytes, written to path; false if the file cannot be written.
bool writeWav(const std::string& path, const std::vector<int16_t>& samples, int channels,
              int sampleRate);

} // namespace synth
