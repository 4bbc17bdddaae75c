/*
 * Enlarges a frame by a whole factor, or hands the screen straight back at factor 1. The copy is
 * allocated by the first apply() and overwritten by each later one, so a caller has to be done
 * with a frame before asking for the next. It belongs to the scaler and is freed with it.
 */
#include "render/FrameScaler.h"

#include <cstring>

FrameScaler::~FrameScaler() {
    if (scaled != nullptr) {
        SDL_FreeSurface(scaled);
    }
}

SDL_Surface* FrameScaler::apply(SDL_Surface* screen) {
    if (factor == 1) {
        return screen;
    }
    const SDL_PixelFormat* format = screen->format;
    if (scaled == nullptr) {
        // Later calls reuse this size and format, so the screen must keep both.
        scaled = SDL_CreateRGBSurface(SDL_SWSURFACE, screen->w * factor, screen->h * factor,
                                      format->BitsPerPixel, format->Rmask, format->Gmask,
                                      format->Bmask, format->Amask);
        if (scaled == nullptr) {
            return nullptr;
        }
    }
    // Some surfaces have valid pixels only while locked; `locked` records whether an unlock is
    // due.
    const bool locked = SDL_MUSTLOCK(screen) && SDL_LockSurface(screen) == 0;
    const std::size_t pixelBytes = format->BytesPerPixel;
    const std::size_t rowBytes = static_cast<std::size_t>(scaled->w) * pixelBytes;
    const std::size_t step = static_cast<std::size_t>(factor);
    for (int y = 0; y < screen->h; ++y) {
        const Uint8* from = static_cast<const Uint8*>(screen->pixels) + y * screen->pitch;
        // Rows are found by pitch, which may exceed the row's pixel bytes. At factor 3, screen row
        // 2 starts at output row 6.
        Uint8* first = static_cast<Uint8*>(scaled->pixels) +
                       static_cast<std::size_t>(y) * step * static_cast<std::size_t>(scaled->pitch);
        // The first row of the block: each pixel `factor` times; then that row copied down.
        Uint8* to = first;
        for (int x = 0; x < screen->w; ++x, from += pixelBytes) {
            for (std::size_t i = 0; i < step; ++i, to += pixelBytes) {
                std::memcpy(to, from, pixelBytes);
            }
        }
        for (std::size_t row = 1; row < step; ++row) {
            std::memcpy(first + row * static_cast<std::size_t>(scaled->pitch), first, rowBytes);
        }
    }
    if (locked) {
        SDL_UnlockSurface(screen);
    }
    return scaled;
}
