#include "scenes/LandscapeScene.h"

#include "core/DemoContext.h"

LandscapeScene::LandscapeScene(DemoContext* context_, float duration)
    : context(context_), remaining(duration) {}

bool LandscapeScene::update() {
    SDL_FillRect(context->screen, nullptr, SDL_MapRGB(context->screen->format, 0, 0, 0));
    remaining = remaining - context->elapsedSeconds;
    return remaining <= 0.0f;
}
