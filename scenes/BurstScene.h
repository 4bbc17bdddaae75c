// The opening scene: orange sparks fly out of the screen centre on black, four per frame, each
// speeding up along its line. Sparks born later start faster, so the burst widens and quickens.
#pragma once

#include "effects/ParticleField.h"

struct DemoContext;

struct BurstScene {
    DemoContext* context; // not owned
    ParticleField burst;  // the `spark` sprite; `speed` is a new spark's start speed,
                          // pixels per 1/100 s, from 0.005 growing by 0.035 per second
    float remaining;      // seconds left

    BurstScene(DemoContext* context, float duration);

    // Clears to black, spawns and draws the sparks, raises the start speed; true once the
    // time is up.
    bool update();
};
