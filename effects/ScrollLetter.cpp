#include "effects/ScrollLetter.h"

#include "base/DemoContext.h"
#include "base/Pixel.h"

SDL_Rect findGlyph(char character) {
    static const char glyphSet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ01,.";
    // The sheet is 160 pixels wide: ten cells a row. A constant of the lookup, not read from
    // the surface.
    Sint16 x = 0;
    Sint16 y = 0;
    for (const char* glyph = glyphSet; *glyph != '\0'; ++glyph) {
        if (character == *glyph) {
            return SDL_Rect{x, y, 16, 16};
        }
        x = static_cast<Sint16>(x + 16);
        if (x > 159) {
            x = 0;
            y = static_cast<Sint16>(y + 16);
        }
    }
    return SDL_Rect{0, 0, 16, 16};
}

ScrollLetter::ScrollLetter(DemoContext* context_, SDL_Surface* font_, char character, float posX_,
                           float posY_, float speed_, float phase, float frequency, float amplitude,
                           float phaseRate_)
    : drawRect(), posX(posX_), posY(posY_), speed(speed_), phaseRate(phaseRate_),
      glyphRect(findGlyph(character)), context(context_), font(font_),
      wave(frequency, amplitude, phase, phaseRate_, posY_, false) {}

void ScrollLetter::update() {
    const float e = context->elapsedSeconds;
    const float phaseStep = phaseRate * e;
    wave.setStep(phaseStep);
    posY = wave.next();
    drawRect.x = toSint16(posX);
    drawRect.y = toSint16(posY);
    // Exactly the positions at which at least one pixel of the 16x16 glyph is on the screen.
    if (drawRect.y > -16 && drawRect.y < context->height && drawRect.x < context->width &&
        drawRect.x > -16) {
        SDL_UpperBlit(font, &glyphRect, context->screen, &drawRect);
    }
    // Moves after drawing, also when nothing was drawn.
    const float travel = speed * e;
    posX = posX - travel;
}
