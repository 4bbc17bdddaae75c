#include "effects/ParallaxLayer.h"

#include "base/DemoContext.h"
#include "base/Pixel.h"

ParallaxLayer::ParallaxLayer(DemoContext* context_, SDL_Surface* image_, float x, float y,
                             float speed_)
    : drawRect(), offsetX(x), speed(speed_), image(image_), context(context_) {
    drawRect.x = toSint16(x);
    drawRect.y = toSint16(y);
    drawRect.w = static_cast<Uint16>(image->w);
    drawRect.h = static_cast<Uint16>(image->h);
}

void ParallaxLayer::update() {
    const unsigned tileWidth = static_cast<unsigned>(image->w);
    const unsigned screenWidth = static_cast<unsigned>(context->width);

    // Enough tiles to cover the screen from any offset in [-tile width, 0]: four of 300 on a
    // 640 screen. Each tile's x is offset + i * width summed in single precision and then
    // truncated, so neighbouring tiles may overlap by a column; the screen clips the rest.
    for (unsigned i = 0; i * tileWidth < tileWidth + screenWidth; ++i) {
        const float tileX = offsetX + static_cast<float>(i * tileWidth);
        drawRect.x = toSint16(tileX);
        SDL_UpperBlit(image, nullptr, context->screen, &drawRect);
    }

    const float step = speed * context->elapsedSeconds;
    offsetX = offsetX - step;
    // Strictly past one tile: an offset of exactly -width stays. At most one wrap a frame, so
    // after a very long frame the layer stays off to the left for a while (x saturates).
    const float width = static_cast<float>(tileWidth);
    if (offsetX < -width) {
        offsetX = offsetX + width;
    }
}
