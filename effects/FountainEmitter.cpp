#include "effects/FountainEmitter.h"

#include <cmath>

#include "base/DemoContext.h"

FountainEmitter::FountainEmitter(DemoContext* context, SDL_Surface* sprite, float speed)
    : field(context, sprite, speed), timer(0.05f) {}

void FountainEmitter::update() {
    timer = timer - field.context->elapsedSeconds;
    if (timer < 0.0f) {
        // Reloaded, not advanced: time below zero is dropped, so an update emits one dot at most.
        timer = 0.05f;
        emit(randomAngle());
    }
    field.moveAndDrawAll();
}

void FountainEmitter::emit(float theta) {
    const double angle = static_cast<double>(theta);
    const double s = static_cast<double>(field.speed);
    // In double, each stored as float. The +0.0006 gives a slight downward start; the -0.0003
    // pulls the spray upward.
    const float vx = static_cast<float>(2.0 * s * std::cos(angle));
    const float vy = static_cast<float>(2.0 * s * std::sin(angle) + 0.0006);
    const float ax = static_cast<float>(0.01 * s * std::cos(angle));
    const float ay = static_cast<float>(0.01 * s * std::sin(angle) - 0.0003);
    const float x = static_cast<float>(field.context->width / 2);
    const float y = static_cast<float>(field.context->height / 2);
    field.append(Particle(field.context, field.sprite, -1, x, y, vx, vy, ax, ay, field.sprite->w,
                          field.sprite->h));
}
