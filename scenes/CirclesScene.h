// The fourth scene: the brown background with up to four dark green discs swinging across it.
// One disc is there from the start; the others join once a sixth, a third and a half of the
// scene's time have gone by, each starting at the screen centre with its middle radius.
#pragma once

#include <array>

#include "effects/OrbitingCircle.h"

struct DemoContext;

struct CirclesScene {
    DemoContext* context;                  // not owned
    std::array<OrbitingCircle, 4> circles; // painted in this order, all the same colour
    float remaining;                       // seconds left
    float duration;                        // seconds, as constructed

    CirclesScene(DemoContext* context, float duration);

    // Draws one frame, then counts down; true once `remaining` is <= 0.
    bool update();
};
