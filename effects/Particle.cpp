/*
 * Keeps two forms of a particle's position: the float one, which accumulates fractions of a pixel,
 * and the truncated one in the blit rectangle. A frame draws from the rectangle, steps the floats
 * and refreshes the rectangle for the next frame.
 */
#include "effects/Particle.h"

#include <cmath>
#include <cstdlib>

#include "base/DemoContext.h"
#include "base/Pixel.h"

namespace {

// value + (rate * e) * 100, the product, the second product and the sum each rounded to float.
float eulerStep(float value, float rate, float e) {
    // At e = 0.02 s a rate of 1.5 gives 0.03, then 3 pixels.
    const float perSecond = rate * e;
    const float perFrame = perSecond * 100.0f;
    return value + perFrame;
}

} // namespace

Particle::Particle(DemoContext* context_, SDL_Surface* sprite_, int life_, float x_, float y_,
                   float vx_, float vy_, float ax_, float ay_, int width, int height)
    : life(life_), context(context_), sprite(sprite_), drawRect(), x(x_), y(y_), vx(vx_), vy(vy_),
      ax(ax_), ay(ay_) {
    drawRect.x = toSint16(x);
    drawRect.y = toSint16(y);
    drawRect.w = static_cast<Uint16>(width);
    drawRect.h = static_cast<Uint16>(height);
}

void Particle::moveAndDraw() {
    const float e = context->elapsedSeconds;
    const bool visible = x >= 0.0f && y >= 0.0f && x < static_cast<float>(context->width) &&
                         y < static_cast<float>(context->height);
    if (visible) {
        SDL_UpperBlit(sprite, nullptr, context->screen, &drawRect);
    }
    // Position first, with the velocity from before this frame.
    y = eulerStep(y, vy, e);
    x = eulerStep(x, vx, e);
    // Rewritten even when nothing was drawn, since the rectangle must match the float position the
    // next visibility test uses.
    drawRect.x = toSint16(x);
    drawRect.y = toSint16(y);
    if (life > 0) {
        life = life - 1;
    }
    vx = eulerStep(vx, ax, e);
    vy = eulerStep(vy, ay, e);
}

float randomAngle() {
    const float r = static_cast<float>(std::rand());
    // A rand() result of 7 gives about 0.717.
    return static_cast<float>(std::fmod(static_cast<double>(r), 6.283185307179586));
}
