// One landscape layer: an image repeated side by side across the screen and sliding left at
// its own speed. The tiles repeat every image width, so wrapping the offset by one width
// leaves the picture unchanged and the layer scrolls without a seam.
#pragma once

#include <SDL.h>

struct DemoContext;

struct ParallaxLayer {
    SDL_Rect drawRect;    // blit destination: x written per tile, y fixed; w, h the image's
    float offsetX;        // x of the first tile, pixels; in [-tile width, 0] once updated
    float speed;          // leftward speed, pixels per second
    SDL_Surface* image;   // the tile, not owned; its width is the tile spacing
    DemoContext* context; // not owned: screen, width, elapsedSeconds

    // `x` and `y` in pixels (truncated toward zero for the blit), `speed` in pixels per
    // second.
    ParallaxLayer(DemoContext* context, SDL_Surface* image, float x, float y, float speed);

    // Draws the tiles at the offset the frames before reached, then moves the layer left and
    // wraps it once if it has gone strictly past one tile width.
    void update();
};
