// A solid disc written straight into the pixel memory of a 24-bit surface, row by row: no
// blit, no temporary surface, no test per pixel.
#pragma once

#include <SDL.h>

// Paints the disc of `radius` pixels around (`cx`, `cy`) with `colour`, a pixel value already
// mapped for the surface's format (SDL_MapRGB). The row at distance d from `cy` spans
// `cx` +- floor(sqrt(radius^2 - d^2)); the rows `cy` +- `radius` stay unpainted, so a disc
// covers 2 * radius - 1 rows. A radius below 1 paints nothing.
//
// The surface must have 3 bytes per pixel, and there is no clipping: the caller keeps
// `cx` - radius >= 0, `cx` + radius < w, `cy` - radius + 1 >= 0 and `cy` + radius - 1 < h.
void fillCircle(SDL_Surface* surface, int cx, int cy, int radius, Uint32 colour);
