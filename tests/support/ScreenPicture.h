// A picture composed the way a scene should compose its frame, and the pixels in which the
// screen differs from it.
#pragma once

#include <SDL.h>

#include "tests/support/TestSupport.h"

// A surface in the screen's own format, for pictures composed the way the scene should compose
// them.
struct Picture {
    SDL_Surface* surface;
    explicit Picture(SDL_Surface* screen) {
        const SDL_PixelFormat* f = screen->format;
        surface = SDL_CreateRGBSurface(SDL_SWSURFACE, screen->w, screen->h, f->BitsPerPixel,
                                       f->Rmask, f->Gmask, f->Bmask, f->Amask);
    }
    ~Picture() { SDL_FreeSurface(surface); }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    void blit(SDL_Surface* image, int x, int y) {
        SDL_Rect at{static_cast<Sint16>(x), static_cast<Sint16>(y), 0, 0};
        SDL_UpperBlit(image, nullptr, surface, &at);
    }
};

// Pixels that differ between the screen and a picture, within rows [top, bottom).
inline int differences(SDL_Surface* screen, const Picture& picture, int top = 0, int bottom = 480) {
    int n = 0;
    for (int y = top; y < bottom; ++y) {
        for (int x = 0; x < 640; ++x) {
            n += rgbAt(screen, x, y) != rgbAt(picture.surface, x, y) ? 1 : 0;
        }
    }
    return n;
}
