// make_wav_seeds: writes the seed corpus for wav_fuzzer, one small file per case, into a
// directory (made if missing; files of the same names are replaced).
//
//   make_wav_seeds OUTDIR
//
// The seeds are the music tests' own table (tests/WavBytes.h): the bad music files the demo
// refuses (README, "Bad input") and small good ones of every layout it plays: 8 and 16 bits,
// mono and stereo, LIST chunks before "fmt ", other chunks between "fmt " and "data". The build
// runs it for the fuzz smoke test.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/WavBytes.h"

using wavbytes::MusicFile;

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
    for (const MusicFile& seed : wavbytes::musicFiles()) {
        if (!seed.seed) {
            continue;
        }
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
