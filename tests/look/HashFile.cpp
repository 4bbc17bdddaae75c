/*
 * Turns a list of frame clock readings and hashes into text and back. The reader insists on the
 * form the writer gives each frame line, numbers counting up from 0 and hashes as hashHex prints
 * them, so the two must change together.
 */
#include "tests/look/HashFile.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

std::string hashHex(std::uint64_t hash) {
    // 16 digits and the terminating null; zero padding turns 255 into 00000000000000ff, the full
    // length readHashFile demands.
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, hash);
    return text;
}

bool readHashFile(const fs::path& path, std::vector<HashedFrame>& frames, std::string& error) {
    std::ifstream file(path);
    if (!file) {
        error = "cannot read the hashes file " + path.string();
        return false;
    }
    std::string line;
    for (unsigned number = 1; std::getline(file, line); ++number) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream fields(line);
        unsigned frame = 0;
        std::uint32_t ms = 0;
        std::string hash;
        std::string rest;
        // A fourth field fails the line. `frames` must come in empty, as its size is the number
        // expected next: after frames 0 and 1, only 2 passes.
        if (!(fields >> frame >> ms >> hash) || (fields >> rest) || frame != frames.size() ||
            hash.size() != 16 || hash.find_first_not_of("0123456789abcdef") != std::string::npos) {
            error = path.string() + ":" + std::to_string(number) +
                    ": not \"FRAME MS HASH\" for frame " + std::to_string(frames.size());
            return false;
        }
        frames.push_back({ms, std::strtoull(hash.c_str(), nullptr, 16)});
    }
    if (frames.empty()) {
        error = path.string() + " holds no frames";
        return false;
    }
    return true;
}

bool writeHashFile(const fs::path& path, const char* header,
                   const std::vector<HashedFrame>& frames, std::string& error) {
    fs::path partial = path;
    partial += ".partial";
    {
        std::ofstream file(partial);
        file << header;
        for (std::size_t k = 0; k < frames.size(); ++k) {
            file << k << ' ' << frames[k].ms << ' ' << hashHex(frames[k].hash) << '\n';
        }
        // Flushing brings out a late write error before the rename; the end of the block then
        // closes the file.
        if (!file.flush()) {
            error = "cannot write " + partial.string();
            return false;
        }
    }
    std::error_code failure;
    fs::rename(partial, path, failure);
    if (failure) {
        error =
            "cannot move " + partial.string() + " to " + path.string() + ": " + failure.message();
        // `error` is built first because this call overwrites `failure`.
        fs::remove(partial, failure);
        return false;
    }
    return true;
}
