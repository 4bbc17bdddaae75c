// The reference look's hashes file (tests/look/show-30fps.hashes): one line a frame, "FRAME MS
// HASH", the frames in order from 0, the hash 16 lower-case hex digits (FrameCompare.h's
// frameHash); lines starting with # are comments.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct ReferenceFrame {
    Uint32 ms; // the frame's clock reading
    std::uint64_t hash;
};

// Reads `path` into `frames`. False, with `error` saying where, for a file that cannot be
// read, a malformed line or a file without frames.
bool readHashes(const std::filesystem::path& path, std::vector<ReferenceFrame>& frames,
                std::string& error);
