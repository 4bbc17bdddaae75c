#include "scenes/CirclesScene.h"

#include <SDL.h>

#include "base/DemoContext.h"

CirclesScene::CirclesScene(DemoContext* context_, float duration_)
    : context(context_),
      // minRadius, maxRadius, radiusPeriod, xPeriod, yPeriod
      circles{{OrbitingCircle(context_, 10, 40, 12, 35, 13),
               OrbitingCircle(context_, 20, 80, 10, 20, 17),
               OrbitingCircle(context_, 10, 50, 14, 34, 13),
               OrbitingCircle(context_, 5, 100, 11, 40, 10)}},
      remaining(duration_), duration(duration_) {}

bool CirclesScene::update() {
    // The background is opaque and covers the screen: nothing of the last frame remains.
    SDL_UpperBlit(context->images.brownBackground, nullptr, context->screen, nullptr);

    // The later circles join once `remaining`, before this frame's count-down, is strictly
    // below 5/6, 2/3 and 1/2 of the duration. Each product is rounded to single precision;
    // 0.8333334f is one float step above the float nearest 5/6.
    circles[0].update();
    if (remaining < duration * 0.8333334f) {
        circles[1].update();
    }
    if (remaining < duration * 0.6666667f) {
        circles[2].update();
    }
    if (remaining < duration * 0.5f) {
        circles[3].update();
    }

    remaining = remaining - context->elapsedSeconds;
    return remaining <= 0.0f;
}
