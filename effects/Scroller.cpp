/*
 * Turns a text into letters once, at construction, and afterwards runs them by index. The letter
 * count is worked out again each frame from the text's current length, so the string must outlive
 * the scroller and keep its length.
 */
#include "effects/Scroller.h"

#include "base/DemoContext.h"

Scroller::Scroller(DemoContext* context_, SDL_Surface* font, const std::string* text_, int row,
                   float speed, float frequency, float amplitude, unsigned phaseStep)
    : context(context_), text(text_), letters(), spaceCount(0) {
    // Character i (spaces counted) starts at x = width + 18 i with wave phase i * phaseStep.
    int slotX = context->width;
    float phase = 0.0f;
    const float phaseIncrement = static_cast<float>(phaseStep);
    const float rowY = static_cast<float>(row);
    const float phaseRate = 40.0f;
    for (const char character : *text) {
        if (character == ' ') {
            ++spaceCount;
        } else {
            letters.emplace_back(context, font, character, static_cast<float>(slotX), rowY, speed,
                                 phase, frequency, amplitude, phaseRate);
        }
        // A space takes up a slot too: on a 640 screen "A B" puts A at 640 and B at 676, two phase
        // steps on.
        slotX += 18;
        phase = phase + phaseIncrement;
    }
}

void Scroller::update() {
    const std::size_t length = text->size();
    // True for an empty text as well as for one made of spaces.
    if (length == spaceCount) {
        return;
    }
    const std::size_t letterCount = length - spaceCount;
    for (std::size_t i = 0; i < letterCount; ++i) {
        letters[i].update();
    }
}
