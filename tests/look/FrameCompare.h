// A frame of the show against the reference look: the screen packed as R, G, B bytes, the
// 64-bit FNV-1a hash that pins it exactly, and the per-pixel difference that the tolerant
// rule judges (at most 2 levels in a channel, on at most 1 % of a frame's pixels).
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// The tolerant rule's bounds: levels of 255 in one channel, and the share of a frame's pixels
// that may differ at all, in per cent.
constexpr int toleratedLevels = 2;
constexpr std::size_t toleratedPercent = 1;

// How two frames of the same size differ.
struct FrameDifference {
    std::size_t pixelsDiffering = 0; // pixels with at least one channel not equal
    int maxLevels = 0;               // largest difference in one channel, 0 to 255
};

// 64-bit FNV-1a (offset basis 0xcbf29ce484222325, prime 0x100000001b3) of `count` bytes,
// one byte at a time.
std::uint64_t fnv1a64(const std::uint8_t* bytes, std::size_t count);

// A frame's hash: the 64-bit FNV-1a of its rows' 64-bit FNV-1a hashes, each taken as 8 bytes
// little-endian, rows top to bottom. `rgb` holds `height` rows of `rowBytes` bytes. Hashing
// rows apart lets four of them go through the multiplier side by side: a frame in a quarter
// of the time of one FNV-1a over all its bytes.
std::uint64_t frameHash(const std::uint8_t* rgb, std::size_t rowBytes, std::size_t height);

// `surface` (24 or 32 bits a pixel, each channel a whole byte, in any order) as R, G, B bytes, rows
// top to bottom, without the padding at the end of each row. False, with `rgb` untouched, for any
// other format.
bool packRgb(SDL_Surface* surface, std::vector<std::uint8_t>& rgb);

// `a` and `b`: `pixels` pixels of R, G, B bytes each.
FrameDifference compareRgb(const std::uint8_t* a, const std::uint8_t* b, std::size_t pixels);

// The tolerant rule: no channel off by more than toleratedLevels, and no more than
// toleratedPercent of the frame's `pixels` differing.
bool withinTolerance(const FrameDifference& difference, std::size_t pixels);
