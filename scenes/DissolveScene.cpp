#include "scenes/DissolveScene.h"

#include <cstdlib>

#include "core/DemoContext.h"

namespace {

// A 4x4 surface with the screen's own flags, depth and masks (its pixels still to be filled).
SDL_Surface* makeSquareSprite(SDL_Surface* screen) {
    const SDL_PixelFormat* format = screen->format;
    return SDL_CreateRGBSurface(screen->flags, 4, 4, format->BitsPerPixel, format->Rmask,
                                format->Gmask, format->Bmask, format->Amask);
}

} // namespace

DissolveScene::DissolveScene(DemoContext* context_, float duration)
    : context(context_), squareSprite(makeSquareSprite(context_->screen)),
      squares(context_, squareSprite), remaining(duration) {
    SDL_FillRect(squareSprite, nullptr, SDL_MapRGB(context->screen->format, 0, 0, 0));
}

DissolveScene::~DissolveScene() {
    SDL_FreeSurface(squareSprite);
}

bool DissolveScene::update() {
    squares.spawnSquares();
    remaining = remaining - context->elapsedSeconds;
    return remaining <= 0.0f;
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
