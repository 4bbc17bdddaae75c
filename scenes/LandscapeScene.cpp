#include "scenes/LandscapeScene.h"

#include "base/DemoContext.h"

LandscapeScene::LandscapeScene(DemoContext* context_, float duration)
    : context(context_), landscape(context_),
      // A quarter of the way down, over the sky: 120 px/s, a bob of +-20 px lasting 1.25 s,
      // one wave along every 50 character slots.
      message(context_, context_->images.blueFont, &context_->scrollTexts[2], context_->height / 4,
              120.0f, 0.02f, 20.0f, 1),
      remaining(duration) {}

bool LandscapeScene::update() {
    // The opaque sky covers the whole screen, so nothing is cleared first.
    landscape.update();
    message.update();
    remaining = remaining - context->elapsedSeconds;
    return remaining <= 0.0f;
}
