#include "scenes/CreditsScene.h"

#include "base/DemoContext.h"

// The logo is centred horizontally; the letters (rows 360 to 375) never meet it (45 to 274).
CreditsScene::CreditsScene(DemoContext* context_, float duration)
    : context(context_), logo(context_, context_->images.bigLogo, context_->width / 2 - 100,
                              context_->height / 4 - 55, 0.45454547f, 0.0018f, 20.0f),
      credits(context_, context_->images.yellowFont, &context_->scrollTexts[1],
              context_->height / 4 * 3, 150.0f, 0.02f, 0.0f, 1),
      remaining(duration) {}

bool CreditsScene::update() {
    // The opaque background covers the whole frame; nothing is cleared before it.
    SDL_UpperBlit(context->images.purpleBackground, nullptr, context->screen, nullptr);
    logo.update();
    credits.update();
    remaining = remaining - context->elapsedSeconds;
    return remaining <= 0.0f;
}
