// Saving the screen to a PNG file, for the offline render and the pictures in docs/.
#pragma once

#include <SDL.h>

// Writes `surface` (24- or 32-bit, any byte order) as an 8-bit RGB PNG. Returns false with
// nothing left behind when the file cannot be written.
bool saveSurfacePng(SDL_Surface* surface, const char* path);
