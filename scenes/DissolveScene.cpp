#include "scenes/DissolveScene.h"

#include "base/DemoContext.h"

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
