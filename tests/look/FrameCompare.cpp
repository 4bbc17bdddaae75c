/*
 * Turns an SDL surface into tightly packed R, G, B bytes, boils such bytes down to one 64-bit
 * hash, and measures how far two packed frames lie apart. Packing comes first: hashing and
 * comparing take plain byte pointers and know nothing of pixel formats or pitch. The hash settles
 * exact equality; compareRgb gathers the counts that withinTolerance then judges. Nothing is kept
 * between calls, and the buffers must be as long as the counts passed with them say.
 */
#include "tests/look/FrameCompare.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr std::uint64_t fnvOffset = 0xcbf29ce484222325ull;
constexpr std::uint64_t fnvPrime = 0x100000001b3ull;

} // namespace

// The xor comes before the multiply, which is what sets FNV-1a apart from FNV-1. The product wraps
// modulo 2^64. With a count of 0 no byte is read and the offset basis comes back.
std::uint64_t fnv1a64(const std::uint8_t* bytes, std::size_t count) {
    std::uint64_t hash = fnvOffset;
    for (std::size_t i = 0; i < count; ++i) {
        hash ^= bytes[i];
        hash *= fnvPrime;
    }
    return hash;
}

std::uint64_t frameHash(const std::uint8_t* rgb, std::size_t rowBytes, std::size_t height) {
    std::vector<std::uint8_t> rowHashes(8 * height);
    auto put = [&rowHashes](std::size_t row, std::uint64_t hash) {
        for (std::size_t b = 0; b < 8; ++b) {
            // Shifting fixes the byte order, so the hash is the same on a big-endian machine.
            rowHashes[8 * row + b] = static_cast<std::uint8_t>(hash >> (8 * b));
        }
    };
    std::size_t y = 0;
    // Written as y + 4 <= height because height - 4 would wrap round for fewer than four rows.
    // Seven rows make one round here and leave three for the loop below.
    for (; y + 4 <= height; y += 4) {
        const std::uint8_t* row = rgb + y * rowBytes;
        std::uint64_t h0 = fnvOffset;
        std::uint64_t h1 = fnvOffset;
        std::uint64_t h2 = fnvOffset;
        std::uint64_t h3 = fnvOffset;
        // The four chains do not depend on each other, so their multiplies can overlap; each ends
        // at what fnv1a64 gives for its row.
        for (std::size_t i = 0; i < rowBytes; ++i) {
            h0 = (h0 ^ row[i]) * fnvPrime;
            h1 = (h1 ^ row[rowBytes + i]) * fnvPrime;
            h2 = (h2 ^ row[2 * rowBytes + i]) * fnvPrime;
            h3 = (h3 ^ row[3 * rowBytes + i]) * fnvPrime;
        }
        put(y, h0);
        put(y + 1, h1);
        put(y + 2, h2);
        put(y + 3, h3);
    }
    for (; y < height; ++y) {
        put(y, fnv1a64(rgb + y * rowBytes, rowBytes));
    }
    return fnv1a64(rowHashes.data(), rowHashes.size());
}

bool packRgb(SDL_Surface* surface, std::vector<std::uint8_t>& rgb) {
    const SDL_PixelFormat* format = surface->format;
    const int bytesPerPixel = format->BytesPerPixel;
    auto wholeByte = [](Uint32 mask, Uint8 shift) {
        return shift % 8 == 0 && mask == Uint32{0xFF} << shift;
    };
    if ((bytesPerPixel != 3 && bytesPerPixel != 4) || !wholeByte(format->Rmask, format->Rshift) ||
        !wholeByte(format->Gmask, format->Gshift) || !wholeByte(format->Bmask, format->Bshift)) {
        return false;
    }
    const std::size_t width = static_cast<std::size_t>(surface->w);
    const std::size_t height = static_cast<std::size_t>(surface->h);
    // With 8 bits a channel each channel is one byte of the pixel; pixels are stored in the
    // machine's byte order, so a channel's byte follows from its shift.
    auto byteOf = [bytesPerPixel](int shift) {
        // Red at shift 16 is byte 2 on a little-endian machine; on a big-endian one it is byte 0
        // of 3 or byte 1 of 4.
        const int low = shift / 8;
        return static_cast<std::size_t>(SDL_BYTEORDER == SDL_LIL_ENDIAN ? low
                                                                        : bytesPerPixel - 1 - low);
    };
    const std::size_t r = byteOf(format->Rshift);
    const std::size_t g = byteOf(format->Gshift);
    const std::size_t b = byteOf(format->Bshift);
    const std::size_t step = static_cast<std::size_t>(bytesPerPixel);
    rgb.resize(width * height * 3);
    const bool locked = SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) == 0;
    std::uint8_t* out = rgb.data();
    for (std::size_t y = 0; y < height; ++y) {
        // Each row starts from the pitch, not from where the last one ended, which skips the
        // padding.
        const Uint8* p = static_cast<const Uint8*>(surface->pixels) +
                         y * static_cast<std::size_t>(surface->pitch);
        for (std::size_t x = 0; x < width; ++x, p += step, out += 3) {
            out[0] = p[r];
            out[1] = p[g];
            out[2] = p[b];
        }
    }
    if (locked) {
        SDL_UnlockSurface(surface);
    }
    return true;
}

FrameDifference compareRgb(const std::uint8_t* a, const std::uint8_t* b, std::size_t pixels) {
    FrameDifference difference;
    for (std::size_t i = 0; i < pixels; ++i) {
        int worst = 0;
        for (std::size_t c = 3 * i; c < 3 * i + 3; ++c) {
            // Keeps the largest of the three channel differences, so a pixel off in two channels
            // still counts once.
            worst = std::max(worst, std::abs(static_cast<int>(a[c]) - static_cast<int>(b[c])));
        }
        if (worst != 0) {
            ++difference.pixelsDiffering;
            difference.maxLevels = std::max(difference.maxLevels, worst);
        }
    }
    return difference;
}

// Multiplied out to stay in whole numbers: of 1000 pixels, 10 differing give 1000 <= 1000 and
// pass, 11 give 1100 and fail.
bool withinTolerance(const FrameDifference& difference, std::size_t pixels) {
    return difference.maxLevels <= toleratedLevels &&
           difference.pixelsDiffering * 100 <= pixels * toleratedPercent;
}
