// The look's hashes files (tests/look/show-30fps*.hashes, docs/look.md): comment lines that
// start with "#", then one line a frame, from frame 0 on: "FRAME MS HASH", the frame's
// number, its clock reading in ms and its hash (frameHash of its R, G, B bytes) as 16
// lower-case hex digits. Read by show_look and frames_look, written by their --update.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct HashedFrame {
    std::uint32_t ms;   // the frame's clock reading
    std::uint64_t hash; // frameHash of its 640x480 R, G, B bytes
};

// 16 lower-case hex digits, as the files hold them.
std::string hashHex(std::uint64_t hash);

// The frames of PATH, in order; false with `error` set when it cannot be read, a line is out
// of form or of order ("PATH:LINE: ..."), or it holds no frame.
bool readHashFile(const std::filesystem::path& path, std::vector<HashedFrame>& frames,
                  std::string& error);

// HEADER (whole "# ...\n" lines) and the frames, written to PATH.partial and moved onto PATH
// only when all of it is written: a failed update leaves the old file as it was.
bool writeHashFile(const std::filesystem::path& path, const char* header,
                   const std::vector<HashedFrame>& frames, std::string& error);
