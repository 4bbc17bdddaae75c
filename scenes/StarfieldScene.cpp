#include "scenes/StarfieldScene.h"

#include "base/DemoContext.h"

StarfieldScene::StarfieldScene(DemoContext* context_, float duration_)
    : context(context_), dots(context_, context_->images.dot, 1000, 0.001f),
      fountain(context_, context_->images.dot, 0.04f),
      greetings(context_, context_->images.yellowFont, &context_->scrollTexts[0],
                context_->height / 2, 90.0f, 0.01f, 40.0f, 2),
      remaining(duration_), duration(duration_) {}

bool StarfieldScene::update() {
    dots.clearAndDraw();
    // The threshold is a float product: 0.6f * 25 is 15.000001, so a frame that begins with
    // exactly 15 s left already runs the fountain. Before it starts, its timer stands still.
    const float fountainStart = 0.6f * duration;
    if (remaining < fountainStart) {
        fountain.update();
    }
    greetings.update();
    remaining = remaining - context->elapsedSeconds;
    return remaining <= 0.0f;
}
