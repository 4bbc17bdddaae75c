// The four-layer landscape of the last scene, drawn back to front: a sky that stands still,
// hills, trees and grass, each nearer layer faster than the one behind it.
#pragma once

#include <array>

#include "effects/ParallaxLayer.h"

struct DemoContext;

struct ParallaxLandscape {
    // sky 0, hills 4, trees 8, grass 12 pixels per second; all start at x = 0, y = 0.
    std::array<ParallaxLayer, 4> layers;

    explicit ParallaxLandscape(DemoContext* context);

    // Each layer in turn, so that each nearer one is blended over the ones behind it.
    void update();
};
