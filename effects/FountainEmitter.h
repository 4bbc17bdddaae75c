// A fountain of dots from the screen centre: every 0.05 s one dot leaves in a random
// direction and speeds up along it, while the whole spray is pulled upward.
#pragma once

#include <SDL.h>

#include "effects/ParticleField.h"

struct DemoContext;

struct FountainEmitter {
    ParticleField field; // the emitted dots; `speed` scales their velocity and acceleration
    float timer;         // seconds until the next emission, starts at 0.05

    FountainEmitter(DemoContext* context, SDL_Surface* sprite, float speed);

    // Counts the timer down; once it is below zero, emits one dot (one rand() call) and
    // reloads it to 0.05. Then moves and draws every dot, a new one first at the centre.
    void update();
    // Appends one dot at the screen centre leaving along `theta` (radians, y downwards).
    void emit(float theta);
};
