// A line of bobbing 16x16 glyphs built from one scroll text: every character that is not a
// space becomes a ScrollLetter, all starting beyond the right edge, 18 pixels apart, and moving
// left together. Each character slot starts its wave `phaseStep` further on than the last.
#pragma once

#include <SDL.h>

#include <string>
#include <vector>

#include "effects/ScrollLetter.h"

struct DemoContext;

struct Scroller {
    DemoContext* context;              // not owned
    const std::string* text;           // one of context->scrollTexts; not copied, not owned
    std::vector<ScrollLetter> letters; // one per character that is not a space, in text order
    Uint32 spaceCount;                 // number of spaces in `text`

    // `font`: a 160x48 font sheet (not owned). `row`: the line's top edge in pixels when the
    // wave is at zero. `speed`: pixels per second to the left. `frequency` and `amplitude`
    // (pixels) shape every letter's wave; `phaseStep`: wave phase between neighbouring slots.
    Scroller(DemoContext* context, SDL_Surface* font, const std::string* text, int row, float speed,
             float frequency, float amplitude, unsigned phaseStep);

    // Moves, bobs and draws every letter in text order.
    void update();
};
