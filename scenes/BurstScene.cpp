#include "scenes/BurstScene.h"

#include <cmath>

#include "core/DemoContext.h"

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

void ParticleField::spawnBurst() {
    for (int i = 0; i < 4; ++i) {
        const double angle = static_cast<double>(randomAngle());
        const double s = static_cast<double>(speed);
        // In double, each stored as float: the acceleration points along the velocity, at 0.28
        // of its size, so the spark speeds up on a straight line away from the centre.
        const float vx = static_cast<float>(s * std::cos(angle));
        const float vy = static_cast<float>(s * std::sin(angle));
        const float ax = static_cast<float>(0.28 * s * std::cos(angle));
        const float ay = static_cast<float>(0.28 * s * std::sin(angle));
        const float x = static_cast<float>(context->width / 2);
        const float y = static_cast<float>(context->height / 2);
        append(Particle(context, sprite, -1, x, y, vx, vy, ax, ay, 4, 4));
    }
    moveAndDrawAll();
}
