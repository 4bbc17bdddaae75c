#include "scenes/BurstScene.h"

#include "base/DemoContext.h"

BurstScene::BurstScene(DemoContext* context_, float duration)
    : context(context_), burst(context_, context_->images.spark, 0.005f), remaining(duration) {}

bool BurstScene::update() {
    const float e = context->elapsedSeconds;
    SDL_FillRect(context->screen, nullptr, SDL_MapRGB(context->screen->format, 0, 0, 0));
    burst.spawnBurst();
    // This frame's sparks already have their speed; the growth, in double, is rounded once.
    burst.addSpeed(static_cast<float>(static_cast<double>(e) * 0.035));
    remaining = remaining - e;
    return remaining <= 0.0f;
}
