// SDL 2.26 crashes (SIGSEGV inside SDL_Init, in its Wayland driver's mouse set-up)
// on a Wayland compositor that offers no seat: weston's headless back end, or a kiosk screen
// with no keyboard or pointer plugged in. Under weston as a desktop, with its seat, it runs.
// Before SDL starts, the program finds out whether SDL is about to take that way, and goes
// round it through XWayland where an X server answers, or ends with one line.
#pragma once

#include <string>

struct SeatlessWayland {
    enum class Way {
        fine,      // SDL will not start its Wayland driver there, or survives it
        useX11,    // go round through the X server at DISPLAY (SDL_VIDEODRIVER=x11)
        cannotShow // nothing else to show on: end with `line`
    };
    Way way = Way::fine;
    std::string line; // without the program's name; for useX11 and cannotShow

    // Looks at SDL_VIDEODRIVER, DISPLAY and WAYLAND_DISPLAY, asks the X server and the
    // compositor (each up to `timeoutMs` a step), and at the SDL 2 that sdl12-compat has
    // loaded. Call it before SDL_Init.
    static SeatlessWayland find(int timeoutMs);
};

// The version of the SDL 2 library loaded under sdl12-compat (on SDL 3, sdl2-compat's),
// as major * 10000 + minor * 100 + patch; 0 when none is loaded.
int loadedSdl2Version();
