// A sprite that moves under a constant acceleration. Each frame it is drawn where the frames
// before left it, then moved by one explicit Euler step, the position first. Motion counts
// time in hundredths of a second: the frame's elapsed seconds are multiplied by 100 at each use.
#pragma once

#include <SDL.h>

struct DemoContext;

struct Particle {
    int life;             // frame counter, lowered while positive, else unused; -1 stays -1
    DemoContext* context; // not owned
    SDL_Surface* sprite;  // not owned; shared with the other particles of its pattern
    SDL_Rect drawRect;    // blit destination: x, y the position truncated toward zero (saturated
                          // to Sint16); w, h the sprite's size (the blit may write back its clip)
    float x, y;           // top-left corner, pixels
    float vx, vy;         // velocity, pixels per 1/100 s
    float ax, ay;         // acceleration, pixels per (1/100 s)^2, constant

    Particle(DemoContext* context, SDL_Surface* sprite, int life, float x, float y, float vx,
             float vy, float ax, float ay, int width, int height);

    // Draws the whole sprite if the float position lies on the screen (a particle at x = -0.5
    // is not drawn, though it would truncate to 0), then moves it by the frame's elapsed time.
    void moveAndDraw();
};

// A random direction for a new particle, in radians: one rand() call, its result taken to float,
// then fmod(r, 2 pi) in double, stored as float.
float randomAngle();
