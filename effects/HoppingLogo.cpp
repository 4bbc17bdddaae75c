#include "effects/HoppingLogo.h"

#include "base/DemoContext.h"
#include "base/Pixel.h"

HoppingLogo::HoppingLogo(DemoContext* context_, SDL_Surface* image_, int x, int y, float pauseBase,
                         float hopFrequency, float hopHeight)
    : position(), context(context_), hop(hopFrequency, hopHeight, 0.0f, 1.0f, 0.0f, true),
      restSeconds(0.0f), restLeft(0.0f), baseY(0.0f), image(image_) {
    // -2 * frequency and the sum in single precision, the 0.002 taken off in double.
    const float twiceFrequency = -2.0f * hopFrequency;
    const float shortened = twiceFrequency + pauseBase;
    restSeconds = static_cast<float>(static_cast<double>(shortened) - 0.002);
    position.y = static_cast<Sint16>(y);
    baseY = static_cast<float>(y);
    restLeft = restSeconds;
    position.x = static_cast<Sint16>(x);
}

void HoppingLogo::update() {
    const float e = context->elapsedSeconds;
    hop.setStep(1000.0f * e);
    if (restLeft > 0.0f) {
        restLeft = restLeft - e;
    } else {
        // The sample belongs to the phase reached by the frames before this one.
        const float lift = hop.next();
        position.y = toSint16(baseY - lift);
        if (hop.completed) {
            // Landing: this frame's sample is dropped and the logo sits on its base row.
            hop.completed = false;
            restLeft = restSeconds;
            hop.setPhase(0.0f);
            position.y = toSint16(baseY);
        }
    }
    // Blit through a copy: a clipped blit writes its rectangle back and must not move the logo.
    SDL_Rect destination = position;
    SDL_UpperBlit(image, nullptr, context->screen, &destination);
}
