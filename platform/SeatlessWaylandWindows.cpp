#include "platform/SeatlessWayland.h"

#include <windows.h>

// Windows has no Wayland: SDL's own Windows driver always shows the show.
SeatlessWayland SeatlessWayland::find(int) {
    return {};
}

// sdl12-compat loads SDL2.dll by its name; SDL 2's SDL_version is three bytes.
int loadedSdl2Version() {
    const HMODULE sdl2 = GetModuleHandleA("SDL2.dll");
    if (sdl2 == nullptr) {
        return 0;
    }
    struct Version {
        unsigned char major, minor, patch;
    };
    using GetVersion = void (*)(Version*);
    const auto getVersion =
        reinterpret_cast<GetVersion>(reinterpret_cast<void*>(GetProcAddress(sdl2, "SDL_GetVersion")));
    if (getVersion == nullptr) {
        return 0;
    }
    Version v = {};
    getVersion(&v);
    return v.major * 10000 + v.minor * 100 + v.patch;
}
