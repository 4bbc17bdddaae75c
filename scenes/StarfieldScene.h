// A thousand grey dots drift and scatter on black while the greetings line bobs across the
// middle; once four tenths of the scene have passed, a fountain of dots sprays from the centre.
#pragma once

#include "effects/DotField.h"
#include "effects/FountainEmitter.h"
#include "effects/Scroller.h"

struct DemoContext;

struct StarfieldScene {
    DemoContext* context;     // not owned
    DotField dots;            // 1000 dots with the `dot` sprite
    FountainEmitter fountain; // `dot` sprite, runs once remaining < 0.6 * duration
    Scroller greetings;       // the greetings text in the yellow font, bobbing about row 240
    float remaining;          // seconds left
    float duration;           // seconds, as constructed; read only for the fountain's start

    StarfieldScene(DemoContext* context, float duration);

    // Black screen, field dots, fountain dots (once it runs), greetings letters; true once the
    // time is up.
    bool update();
};
