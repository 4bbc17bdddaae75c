/*
 * Parses a look's hashes file line by line into clock readings and 64-bit hashes, a frame's number
 * being its index in the vector, and stops at the first line that breaks the format.
 */
#include "tests/look/ReferenceHashes.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

bool readHashes(const fs::path& path, std::vector<ReferenceFrame>& frames, std::string& error) {
    std::ifstream file(path);
    if (!file) {
        error = "cannot read the reference hashes " + path.string();
        return false;
    }
    std::string line;
    for (unsigned number = 1; std::getline(file, line); ++number) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream fields(line);
        unsigned frame = 0;
        Uint32 ms = 0;
        std::string hash;
        std::string rest;
        // The number must equal the count so far, so a gap, a duplicate or a vector passed in
        // non-empty fails. A fourth field fails too.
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
