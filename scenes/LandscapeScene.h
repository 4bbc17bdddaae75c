// The last scene: the four-layer parallax landscape scrolls slowly left while the SDL text
// runs across the sky in the blue font, its letters bobbing on a sine wave.
#pragma once

#include "effects/ParallaxLandscape.h"
#include "effects/Scroller.h"

struct DemoContext;

struct LandscapeScene {
    DemoContext* context;        // not owned
    ParallaxLandscape landscape; // sky, hills, trees, grass
    Scroller message;            // the SDL text, row 120 +- 20
    float remaining;             // seconds left

    LandscapeScene(DemoContext* context, float duration);

    // Draws one frame, then counts down; true once `remaining` is <= 0.
    bool update();
};
