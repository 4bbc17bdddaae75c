// One 16x16 glyph of a scroll line: it travels left at a constant speed and takes its row from
// its own full-wave oscillator, so that neighbouring letters with growing phases form a wave.
#pragma once

#include <SDL.h>

#include "effects/Oscillator.h"

struct DemoContext;

// The cell of `character` in a 160x48 font sheet holding "ABCDEFGHIJKLMNOPQRSTUVWXYZ01,."
// row by row, ten 16x16 cells a row ('0' is the heart, '1' the star). Exact byte comparison;
// any other character gets the cell of "A" at (0, 0).
SDL_Rect findGlyph(char character);

struct ScrollLetter {
    SDL_Rect drawRect;    // blit destination; x and y written before every blit
    float posX;           // left edge of the glyph, pixels
    float posY;           // top edge of the glyph, pixels; the last sample of `wave`
    float speed;          // leftward speed, pixels per second
    float phaseRate;      // wave phase units per second (40 for every letter)
    SDL_Rect glyphRect;   // the glyph's cell in the font sheet, 16x16
    DemoContext* context; // not owned
    SDL_Surface* font;    // the font sheet, not owned
    Oscillator wave;      // full wave; its offset is the line's row

    ScrollLetter(DemoContext* context, SDL_Surface* font, char character, float posX, float posY,
                 float speed, float phase, float frequency, float amplitude, float phaseRate);

    // Takes the row from the wave, draws the glyph where the letter stands if any of it is on
    // the screen, then moves left: a frame shows the position the frames before it reached.
    void update();
};
