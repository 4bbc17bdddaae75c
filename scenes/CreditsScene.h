// The second scene: the purple background, the big logo hopping in the upper middle and the
// credits running right to left along row 360 in the yellow font, in a straight line.
#pragma once

#include "effects/HoppingLogo.h"
#include "effects/Scroller.h"

struct DemoContext;

struct CreditsScene {
    DemoContext* context; // not owned
    HoppingLogo logo;     // the big logo, 200x210, resting at (220, 65)
    Scroller credits;     // the credits text in the yellow font
    float remaining;      // seconds left of the scene

    CreditsScene(DemoContext* context, float duration);

    // Draws one frame; true once the scene's time is up.
    bool update();
};
