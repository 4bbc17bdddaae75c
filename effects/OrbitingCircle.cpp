#include "effects/OrbitingCircle.h"

#include <SDL.h>

#include <cmath>

#include "base/DemoContext.h"
#include "effects/FillCircle.h"

namespace {

const double twoPi = 6.283185307179586;

// amplitude * sin(phase / period) + centre in double precision, truncated toward zero.
// The result lies within centre +- amplitude, far inside the 16-bit range.
std::uint16_t swing(int amplitude, double phase, int period, int centre) {
    const double value = static_cast<double>(amplitude) * std::sin(phase / period) + centre;
    return static_cast<std::uint16_t>(static_cast<int>(value));
}

// One phase step; a phase at or past its wrap loses one whole sine period, never two.
void advance(double& phase, double delta, double wrap) {
    phase += delta;
    if (phase >= wrap) {
        phase -= wrap;
    }
}

} // namespace

OrbitingCircle::OrbitingCircle(DemoContext* context_, std::uint16_t minRadius_,
                               std::uint16_t maxRadius_, int radiusPeriod_, int xPeriod_,
                               int yPeriod_)
    : context(context_), x(static_cast<std::uint16_t>(context_->width / 2)),
      y(static_cast<std::uint16_t>(context_->height / 2)), radius(0), red(20), green(100), blue(20),
      minRadius(minRadius_), speed(0.1), radiusPhase(0.0), radiusPeriod(radiusPeriod_),
      maxRadius(maxRadius_), radiusWrap(twoPi * radiusPeriod_), xPhase(0.0), xPeriod(xPeriod_),
      xCentre(context_->width / 2), xWrap(twoPi * xPeriod_), yPhase(0.0), yPeriod(yPeriod_),
      yCentre(context_->height / 2), yWrap(twoPi * yPeriod_) {}

void OrbitingCircle::update() {
    // speed * 200 * e, left to right in double.
    const double delta = speed * 200.0 * static_cast<double>(context->elapsedSeconds);

    x = swing(xCentre - 1 - maxRadius, xPhase, xPeriod, xCentre);
    advance(xPhase, delta, xWrap);

    y = swing(yCentre - 1 - maxRadius, yPhase, yPeriod, yCentre);
    advance(yPhase, delta, yWrap);

    // Both halvings are whole-number divisions: an odd difference swings one pixel short of
    // maxRadius (5 to 99 for the pair 5 and 100).
    radius =
        swing((maxRadius - minRadius) / 2, radiusPhase, radiusPeriod, (maxRadius + minRadius) / 2);
    advance(radiusPhase, delta, radiusWrap);

    SDL_Surface* screen = context->screen;
    const Uint32 colour = SDL_MapRGB(screen->format, static_cast<Uint8>(red),
                                     static_cast<Uint8>(green), static_cast<Uint8>(blue));
    fillCircle(screen, x, y, radius, colour);
}
