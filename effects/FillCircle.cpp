#include "effects/FillCircle.h"

#include <cmath>
#include <cstring>

namespace {

// Eight pixels of one colour: whole runs are copied from it, 24 bytes at a time, instead of
// being written byte by byte.
struct ColourRun {
    Uint8 bytes[24];
};

// `count` pixels of the run's colour from `p` on.
void fillRow(Uint8* p, int count, const ColourRun& run) {
    for (; count >= 8; count -= 8, p += 24) {
        std::memcpy(p, run.bytes, 24);
    }
    std::memcpy(p, run.bytes, static_cast<std::size_t>(3 * count));
}

} // namespace

void fillCircle(SDL_Surface* surface, int cx, int cy, int radius, Uint32 colour) {
    if (radius < 1) {
        return;
    }
    // SDL keeps a 24-bit pixel as the low three bytes of its 32-bit value in the machine's
    // byte order: lowest byte first on a little-endian machine, the highest of the three
    // first on a big-endian one. The format's masks are defined against that same value (it
    // is what SDL_MapRGB returns and what SDL's own blitters and fills read and write), so
    // laying the value's bytes out this way is right for every 24-bit format, B,G,R and
    // R,G,B alike.
#if SDL_BYTEORDER == SDL_LIL_ENDIAN
    const Uint8 bytes[3] = {static_cast<Uint8>(colour), static_cast<Uint8>(colour >> 8),
                            static_cast<Uint8>(colour >> 16)};
#else
    const Uint8 bytes[3] = {static_cast<Uint8>(colour >> 16), static_cast<Uint8>(colour >> 8),
                            static_cast<Uint8>(colour)};
#endif
    ColourRun run;
    for (int k = 0; k < 24; ++k) {
        run.bytes[k] = bytes[k % 3];
    }

    const bool mustLock = SDL_MUSTLOCK(surface);
    if (mustLock) {
        SDL_LockSurface(surface);
    }
    Uint8* pixels = static_cast<Uint8*>(surface->pixels);
    const int pitch = surface->pitch; // bytes per row
    const double r = radius;
    // Row pairs from the top and bottom edges inwards; i = radius is the centre row, which
    // both rows of the pair name and which is painted twice.
    for (int i = 1; i <= radius; ++i) {
        const double di = i;
        const int halfWidth = static_cast<int>(std::floor(std::sqrt(2.0 * r * di - di * di)));
        const int left = cx - halfWidth;
        const int count = 2 * halfWidth + 1; // columns left to left + 2 * halfWidth
        fillRow(pixels + (cy + radius - i) * pitch + 3 * left, count, run);
        fillRow(pixels + (cy - radius + i) * pitch + 3 * left, count, run);
    }
    if (mustLock) {
        SDL_UnlockSurface(surface);
    }
}
