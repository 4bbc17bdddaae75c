// The twelve images of the demo, decoded once at start and kept for the whole run.
#pragma once

#include <SDL.h>

#include "base/EmbeddedImages.h"

struct ImageSet {
    SDL_Surface* spark;            // 4x4 orange spark sprite (burst)
    SDL_Surface* dot;              // 2x2 grey dot sprite (dot field, fountain)
    SDL_Surface* yellowFont;       // 160x48 font sheet, 30 glyphs of 16x16
    SDL_Surface* blueFont;         // 160x48 font sheet, same grid
    SDL_Surface* bigLogo;          // 200x210 emblem
    SDL_Surface* smallLogo;        // 40x42 emblem
    SDL_Surface* purpleBackground; // 640x480, opaque
    SDL_Surface* brownBackground;  // 640x480, opaque
    SDL_Surface* sky;              // 300x480 landscape layers, back to front
    SDL_Surface* hills;
    SDL_Surface* trees;
    SDL_Surface* grass;

    // Decodes the embedded PNG files in their decode order and converts each to the display
    // format with alpha. Needs a video mode already set.
    ImageSet();
    ~ImageSet();
    ImageSet(const ImageSet&) = delete;
    ImageSet& operator=(const ImageSet&) = delete;
};

// Decodes one embedded PNG file and converts it to the display format with alpha.
// A file that fails to decode or convert would leave the scenes a null surface to crash on:
// it prints one line naming the image on standard error and ends the program with exit code 1.
SDL_Surface* decodeImage(const EmbeddedImage& image);
