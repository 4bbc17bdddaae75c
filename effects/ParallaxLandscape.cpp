/*
 * Hands each frame to four layers in array order, which is also paint order; the layer constructor
 * reads image sizes, so the context's images must be loaded first.
 */
#include "effects/ParallaxLandscape.h"

#include "base/DemoContext.h"

ParallaxLandscape::ParallaxLandscape(DemoContext* context)
    : layers{{ParallaxLayer(context, context->images.sky, 0.0f, 0.0f, 0.0f),
              ParallaxLayer(context, context->images.hills, 0.0f, 0.0f, 4.0f),
              ParallaxLayer(context, context->images.trees, 0.0f, 0.0f, 8.0f),
              ParallaxLayer(context, context->images.grass, 0.0f, 0.0f, 12.0f)}} {}

void ParallaxLandscape::update() {
    for (ParallaxLayer& layer : layers) {
        layer.update();
    }
}
