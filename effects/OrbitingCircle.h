// A dark green disc whose centre swings across the screen on two sine curves while its radius
// swells and shrinks on a third. Every update moves it and paints it onto the screen.
#pragma once

#include <cstdint>

struct DemoContext;

struct OrbitingCircle {
    DemoContext* context;    // not owned: screen, width, height, elapsedSeconds
    std::uint16_t x;         // centre column, pixels
    std::uint16_t y;         // centre row, pixels
    std::uint16_t radius;    // pixels; 0 until the first update
    std::uint16_t red;       // colour components, 0-255: 20, 100, 20
    std::uint16_t green;     //
    std::uint16_t blue;      //
    std::uint16_t minRadius; // smallest radius, pixels
    double speed;            // scales all three phase advances: 0.1 gives 20 phase units/s
    double radiusPhase;      // phase units, [0, radiusWrap) once wrapped
    int radiusPeriod;        // the phase is divided by it before the sine
    int maxRadius;           // largest radius, pixels
    double radiusWrap;       // 2 pi * radiusPeriod: one whole radius swing
    double xPhase;           // phase units
    int xPeriod;             //
    int xCentre;             // half the screen width, pixels
    double xWrap;            // 2 pi * xPeriod
    double yPhase;           // phase units
    int yPeriod;             //
    int yCentre;             // half the screen height, pixels
    double yWrap;            // 2 pi * yPeriod

    // Starts at the screen centre, radius 0, all phases 0. A swing takes
    // 2 pi * period / 20 seconds.
    OrbitingCircle(DemoContext* context, std::uint16_t minRadius, std::uint16_t maxRadius,
                   int radiusPeriod, int xPeriod, int yPeriod);

    // Takes centre and radius from the phases the frames before reached, advances the phases
    // by this frame's elapsed time, then paints the disc. The centre stays within
    // 1 + maxRadius and 2 * centre - 1 - maxRadius, so the disc never leaves the screen.
    void update();
};
