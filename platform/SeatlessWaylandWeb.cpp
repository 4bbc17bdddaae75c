#include "platform/SeatlessWayland.h"

// A browser page has no Wayland: SDL's own driver draws into the page's canvas.
SeatlessWayland SeatlessWayland::find(int) {
    return {};
}

// SDL 2 is linked into the page's program, not loaded beneath sdl12-compat.
int loadedSdl2Version() {
    return 0;
}
