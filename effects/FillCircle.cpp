#include "effects/FillCircle.h"

#include <cmath>

namespace {

// One horizontal run of pixels from `left` to `right`, both included.
void fillRow(Uint8* row, int left, int right, const Uint8 (&bytes)[3]) {
    Uint8* p = row + 3 * left;
    for (int c = left; c <= right; ++c) {
        p[0] = bytes[0];
        p[1] = bytes[1];
        p[2] = bytes[2];
        p += 3;
    }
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
        const int right = cx + halfWidth;
        fillRow(pixels + (cy + radius - i) * pitch, left, right, bytes);
        fillRow(pixels + (cy - radius + i) * pitch, left, right, bytes);
    }
    if (mustLock) {
        SDL_UnlockSurface(surface);
    }
}
