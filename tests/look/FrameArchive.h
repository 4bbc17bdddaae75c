// The pixel archive of the reference look: every frame of the show as R, G, B bytes, for a
// machine whose frames cannot equal the reference hashes (SDL 3's blend) and must be compared
// pixel by pixel. Made by `show_look --write-reference` only where the frames equal the hashes.
//
// The file: "BWZ-LOOK" and the frame's width and height (32-bit little-endian each); then per
// frame a 32-bit little-endian byte count and that many bytes of a zlib stream of the frame's
// R, G, B bytes XOR the previous frame's (all zero before the first), so that what stays put
// from frame to frame packs to almost nothing; at the end a count of 0 and the number of frames.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

struct FrameArchiveWriter {
    std::filesystem::path path;    // where the archive goes once it is complete
    std::filesystem::path partial; // written here first; removed unless committed
    std::FILE* file = nullptr;
    std::size_t frameBytes = 0;
    std::vector<std::uint8_t> previous;
    std::vector<std::uint8_t> delta;
    std::vector<std::uint8_t> packed;
    std::uint32_t frames = 0;

    FrameArchiveWriter() = default;
    FrameArchiveWriter(const FrameArchiveWriter&) = delete;
    FrameArchiveWriter& operator=(const FrameArchiveWriter&) = delete;
    ~FrameArchiveWriter();

    // Starts the archive for frames of `width` x `height` pixels. False with `error` set.
    bool open(const std::filesystem::path& archive, int width, int height, std::string& error);
    // Adds one frame of width * height * 3 bytes.
    bool add(const std::vector<std::uint8_t>& rgb, std::string& error);
    // Ends the archive and moves it into place.
    bool commit(std::string& error);
};

struct FrameArchiveReader {
    std::FILE* file = nullptr;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> frame; // the last frame read, R, G, B bytes
    std::vector<std::uint8_t> packed;
    std::vector<std::uint8_t> delta;
    std::uint32_t framesRead = 0;
    bool ended = false; // the end mark has been read

    FrameArchiveReader() = default;
    FrameArchiveReader(const FrameArchiveReader&) = delete;
    FrameArchiveReader& operator=(const FrameArchiveReader&) = delete;
    ~FrameArchiveReader();

    bool open(const std::filesystem::path& archive, std::string& error);
    // The next frame into `frame`. False at the end (`ended`, `error` empty) or with `error`
    // set for a damaged or cut-off archive.
    bool next(std::string& error);
};
