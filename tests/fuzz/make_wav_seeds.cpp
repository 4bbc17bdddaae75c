// make_wav_seeds: writes the seed corpus for wav_fuzzer, one small file per case, into a
// directory (made if missing; files of the same names are replaced).
//
//   make_wav_seeds OUTDIR
//
// The cases are the bad music files the demo refuses (README, "Bad input") and small good ones
// of every layout it plays: 8 and 16 bits, mono and stereo, LIST chunks before "fmt ", other
// chunks between "fmt " and "data". The build runs it for the fuzz smoke test.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/WavBytes.h"

namespace {

using namespace wavbytes;

struct Seed {
    const char* name;
    Bytes bytes;
};

std::vector<Seed> seeds() {
    const Bytes good = wav(2, 16);
    const Bytes stereo16 = fmt(1, 2, 44100, 16);
    const Bytes data = chunk("data", samples(2, 16));
    Bytes random(2000, '\0');
    std::uint32_t state = 12345;
    for (char& c : random) {
        state = state * 1103515245u + 12345u;
        c = char(state >> 16);
    }
    return {
        // Played.
        {"stereo16", good},
        {"mono16", wav(1, 16)},
        {"stereo8", wav(2, 8)},
        {"mono8", wav(1, 8)},
        {"list-before-fmt", riff(chunk("LIST", "INFOISFT" + le32(2) + "x!") + stereo16 + data)},
        {"chunks-between-fmt-and-data",
         riff(stereo16 + chunk("JUNK", Bytes(11, 'j')) + chunk("LIST", "INFO") + data)},
        {"long-fmt", riff(chunk("fmt ", stereo16.substr(8) + le16(0)) + data)},
        // Refused.
        {"empty", ""},
        {"random", random},
        {"riff-only", "RIFF"},
        {"not-wave", "RIFF" + le32(4) + "AVI "},
        {"aiff", "FORM" + le32(4) + "AIFF"},
        {"truncated-header", good.substr(0, 30)},
        {"truncated-samples", good.substr(0, good.size() / 2)},
        {"no-data", riff(stereo16)},
        {"empty-data", riff(stereo16 + chunk("data", ""))},
        {"short-data", riff(stereo16 + chunk("data", samples(2, 16, 441)))},
        {"data-past-end", riff(stereo16 + "data" + le32(0xFFFFFFF0u) + "abcd")},
        {"junk-before-fmt", riff(chunk("JUNK", Bytes(28, 'j')) + stereo16 + data)},
        {"fact-before-fmt", riff(chunk("fact", le32(4410)) + stereo16 + data)},
        {"odd-list-padded", riff(chunk("LIST", "INFOabc") + Bytes(1, '\0') + stereo16 + data)},
        {"short-fmt", riff(chunk("fmt ", le16(1) + le16(2)) + data)},
        {"rate-22050", wav(2, 16, 22050)},
        {"rate-48000", wav(2, 16, 48000)},
        {"bits-24", wav(2, 24, 44100, 441)},
        {"channels-6", wav(6, 16, 44100, 441)},
        {"float32", riff(fmt(3, 2, 44100, 32) + chunk("data", Bytes(800, '\0')))},
    };
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_wav_seeds OUTDIR\n");
        return 2;
    }
    const std::filesystem::path directory = argv[1];
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    if (error) {
        std::fprintf(stderr, "make_wav_seeds: cannot make %s: %s\n", argv[1],
                     error.message().c_str());
        return 1;
    }
    for (const Seed& seed : seeds()) {
        const std::filesystem::path file = directory / (std::string(seed.name) + ".wav");
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << seed.bytes;
        out.close();
        if (!out) {
            std::fprintf(stderr, "make_wav_seeds: cannot write %s\n", file.c_str());
            return 1;
        }
    }
    return 0;
}
