// A growing array of particles that share one sprite, moved and drawn in creation order.
// A spawning pattern is an operation of the field that appends the frame's new particles and
// then moves and draws them all, so a particle is first drawn where it was born.
#pragma once

#include <SDL.h>

#include <vector>

#include "effects/Particle.h"

struct DemoContext;

struct ParticleField {
    std::vector<Particle> particles; // all appended so far, creation order; never shrinks
    DemoContext* context;            // not owned; handed to every new particle
    SDL_Surface* sprite;             // not owned; handed to every new particle
    Uint32 count;                    // particles appended so far, the length of `particles`
    float speed;                     // pattern parameter (burst, fountain: pixels per 1/100 s)

    // Without a speed for patterns that never read it; it starts at 0.
    ParticleField(DemoContext* context, SDL_Surface* sprite);
    ParticleField(DemoContext* context, SDL_Surface* sprite, float speed);

    void append(const Particle& particle);
    // Moves and draws particles 0 to count - 1: later ones are drawn over earlier ones.
    void moveAndDrawAll();
    // speed + delta, in float.
    void addSpeed(float delta);

    // Four orange sparks from the screen centre along random directions, four rand() calls;
    // then moves and draws the whole field. The burst scene's pattern.
    void spawnBurst();
    // Four black squares jumping up from random places, five rand() calls each; then moves
    // and draws the whole field. The dissolve scene's pattern.
    void spawnSquares();
};
