/*
 * Scatters a fixed number of dots by random draws at construction, then on each later call wipes
 * the screen and has every dot move and draw itself.
 */
#include "effects/DotField.h"

#include <cmath>
#include <cstdlib>

#include "base/DemoContext.h"

// With a non-zero count, `sprite` must not be null, and the context's width and height must not be
// 0, since both are divisors.
DotField::DotField(DemoContext* context_, SDL_Surface* sprite, Uint32 count_, float speed_)
    : particles(), context(context_), count(count_), speed(speed_) {
    particles.reserve(count);
    const float inverse255 = 1.0f / 255.0f; // the float 0.003921569
    for (Uint32 i = 0; i < count; ++i) {
        // The rand() calls in order: direction, vertical strength, horizontal strength, y, x.
        const float theta = randomAngle();
        const double angle = static_cast<double>(theta);
        // Each axis pulls against the start velocity with its own strength in [0, 254/255].
        const float f1 = static_cast<float>(std::rand() % 255) * inverse255;
        const float ay = static_cast<float>(-0.0008 * std::sin(angle) * static_cast<double>(f1));
        const float f2 = static_cast<float>(std::rand() % 255) * inverse255;
        // For theta 0 and a draw of 51, f2 is 0.2 and ax is -0.00016; a draw of 0 leaves this axis
        // without any pull.
        const float ax = static_cast<float>(-0.0008 * std::cos(angle) * static_cast<double>(f2));
        const float vx = static_cast<float>(4.0 * std::cos(angle) * static_cast<double>(speed));
        const float vy = static_cast<float>(4.0 * std::sin(angle) * static_cast<double>(speed));
        // Drawn into locals because C++ leaves the evaluation order of constructor arguments open,
        // which could swap y and x.
        const float y = static_cast<float>(std::rand() % context->height);
        const float x = static_cast<float>(std::rand() % context->width);
        particles.push_back(
            Particle(context, sprite, -1, x, y, vx, vy, ax, ay, sprite->w, sprite->h));
    }
}

void DotField::clearAndDraw() {
    SDL_FillRect(context->screen, nullptr, SDL_MapRGB(context->screen->format, 0, 0, 0));
    // The index is unchecked, so `particles` must keep at least `count` elements.
    for (Uint32 i = 0; i < count; ++i) {
        particles[i].moveAndDraw();
    }
}
