// A field of dots scattered over the whole screen, all made at construction. Each dot drifts
// off in a random direction, slows to a stop against its own acceleration, then speeds away
// the other way: the field starts almost still and scatters off the screen.
#pragma once

#include <SDL.h>

#include <vector>

#include "effects/Particle.h"

struct DemoContext;

struct DotField {
    std::vector<Particle> particles; // the dots, creation order; the length never changes
    DemoContext* context;            // not owned
    Uint32 count;                    // number of dots, fixed at construction
    float speed;                     // scale of the start velocity; read only by the constructor

    // Makes `count` dots with `sprite` (not owned, not kept), five rand() calls per dot.
    DotField(DemoContext* context, SDL_Surface* sprite, Uint32 count, float speed);

    // Paints the whole screen black, then moves and draws dots 0 to count - 1.
    void clearAndDraw();
};
