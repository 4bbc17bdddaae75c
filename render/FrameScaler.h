// Nearest-neighbour upscaling for the offline render: every pixel of the screen becomes an
// N x N block of the same bytes, so pixel art keeps its hard edges through a video site's
// re-encoding and its scaling to the viewer's screen.
#pragma once

#include <SDL.h>

struct FrameScaler {
    int factor = 1;                // 1 to 8: output pixels per screen pixel, across and down
    SDL_Surface* scaled = nullptr; // factor > 1: the screen's format, factor times its size

    explicit FrameScaler(int scaleFactor) : factor(scaleFactor) {}
    FrameScaler(const FrameScaler&) = delete;
    FrameScaler& operator=(const FrameScaler&) = delete;
    ~FrameScaler();

    // The frame to save or send: `screen` itself at factor 1, else the scaled copy, redrawn
    // from it. Null when the copy cannot be made (out of memory).
    SDL_Surface* apply(SDL_Surface* screen);
};
