// A logo that rests on its base row, then hops along a half-sine arch and lands again, for as
// long as its owner updates it. The arch is a half-wave oscillator whose phase counts
// milliseconds; the rest is a count-down in seconds.
#pragma once

#include <SDL.h>

#include "effects/Oscillator.h"

struct DemoContext;

struct HoppingLogo {
    SDL_Rect position;    // x, y: top-left corner in pixels; x never changes
    DemoContext* context; // not owned
    Oscillator hop;       // half wave, phase in ms, amplitude = hop height in pixels
    float restSeconds;    // seconds of rest, reloaded after every landing
    float restLeft;       // seconds left of the current rest; hops while not above 0
    float baseY;          // the resting row, pixels
    SDL_Surface* image;   // not owned

    // `pauseBase` in seconds, `hopFrequency` in sine periods per millisecond (a hop lasts
    // 1 / (2 * hopFrequency) ms), `hopHeight` in pixels. A new logo starts resting.
    HoppingLogo(DemoContext* context, SDL_Surface* image, int x, int y, float pauseBase,
                float hopFrequency, float hopHeight);

    // Advances the rest or the hop by the frame's elapsed time, then draws the logo.
    void update();
};
