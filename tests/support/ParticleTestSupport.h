// Helpers shared by the particle and particle-scene tests: painting and counting screen
// pixels, and replaying the C library's random sequence.
#pragma once

#include <SDL.h>

#include <cstdlib>
#include <vector>

#include "tests/support/TestSupport.h"

// Paints the whole surface one colour, 0xRRGGBB.
inline void fillScreen(SDL_Surface* surface, Uint32 rgb) {
    SDL_FillRect(surface, nullptr,
                 SDL_MapRGB(surface->format, static_cast<Uint8>(rgb >> 16),
                            static_cast<Uint8>(rgb >> 8), static_cast<Uint8>(rgb)));
}

// How many pixels of the surface have the colour 0xRRGGBB.
inline int countPixels(SDL_Surface* surface, Uint32 rgb) {
    int n = 0;
    for (int y = 0; y < surface->h; ++y) {
        for (int x = 0; x < surface->w; ++x) {
            n += rgbAt(surface, x, y) == rgb ? 1 : 0;
        }
    }
    return n;
}

// The first `n` results of rand() after srand(seed). Leaves the generator seeded with `seed`.
inline std::vector<int> randSequence(unsigned seed, std::size_t n) {
    std::srand(seed);
    std::vector<int> values(n);
    for (int& v : values) {
        v = std::rand();
    }
    std::srand(seed);
    return values;
}

inline bool insideAny(const std::vector<SDL_Rect>& rects, int x, int y) {
    for (const SDL_Rect& r : rects) {
        if (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h) {
            return true;
        }
    }
    return false;
}

inline bool isGrey(Uint32 rgb) {
    return (rgb >> 16) == ((rgb >> 8) & 0xFF) && ((rgb >> 8) & 0xFF) == (rgb & 0xFF);
}
