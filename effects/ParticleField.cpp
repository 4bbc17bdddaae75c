#include "effects/ParticleField.h"

#include <cmath>
#include <cstdlib>

#include "base/DemoContext.h"

ParticleField::ParticleField(DemoContext* context_, SDL_Surface* sprite_)
    : particles(), context(context_), sprite(sprite_), count(0), speed(0.0f) {}

ParticleField::ParticleField(DemoContext* context_, SDL_Surface* sprite_, float speed_)
    : particles(), context(context_), sprite(sprite_), count(0), speed(speed_) {}

void ParticleField::append(const Particle& particle) {
    particles.push_back(particle);
    count = count + 1;
}

void ParticleField::moveAndDrawAll() {
    for (Uint32 i = 0; i < count; ++i) {
        particles[i].moveAndDraw();
    }
}

void ParticleField::addSpeed(float delta) {
    speed = speed + delta;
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

void ParticleField::spawnSquares() {
    const float inverse63 = 1.0f / 63.0f;   // the float 0.015873017
    const float inverse255 = 1.0f / 255.0f; // the float 0.003921569
    const float twoOver255 = 2.0f / 255.0f; // the float 0.007843138
    for (int i = 0; i < 4; ++i) {
        // Five rand() calls in this order: upward speed, side, sideways speed, y, x.
        const int r1 = std::rand();
        const int r2 = std::rand();
        float vx = 0.0f;
        if (r2 % 10 <= 5) {
            // Six cases in ten to the left, vx in [-1.3, -0.3]; q in float, the sum in double.
            const float q = static_cast<float>(std::rand() & 63) * inverse63;
            vx = static_cast<float>(-0.3 - static_cast<double>(q));
        } else {
            // To the right, vx in [0.3, 1.3].
            const float q = static_cast<float>(std::rand() & 255) * inverse255;
            vx = static_cast<float>(0.3 + static_cast<double>(q));
        }
        const float y = static_cast<float>(std::rand() % context->height);
        const float x = static_cast<float>(std::rand() % context->width);
        // Always upward, vy in [-2.3, -0.3]: a rise of at most about 33 pixels before the fall.
        const float p = static_cast<float>(r1 & 255) * twoOver255;
        const float vy = static_cast<float>(-0.3 - static_cast<double>(p));
        append(Particle(context, sprite, -1, x, y, vx, vy, 0.0f, 0.08f, 4, 4));
    }
    moveAndDrawAll();
}
