// Which SDL lies under the SDL 1.2 API in this process, found while the show runs.
//
// sdl12-compat draws the show's blended images with the SDL 2 API. Over real SDL 2 (Debian 12
// and 13) that blend rounds as it did when the reference look was made; over sdl2-compat,
// which hands everything to SDL 3 (Debian unstable), SDL 3's blend rounds differently on the
// anti-aliased edges. The one sure sign of the second stack is SDL 3's library mapped into
// the process.
#pragma once

#include <string>

struct SdlStack {
    std::string sdl12Version; // what the SDL 1.2 API reports, e.g. "1.2.60"
    std::string sdl2Library;  // path of the loaded libSDL2-2.0, empty when none is loaded
    std::string sdl2Version;  // what that library's SDL_GetVersion reports, e.g. "2.26.5"
    std::string sdl3Library;  // path of the loaded libSDL3, empty when none is loaded

    // True when SDL 3 does the drawing, under sdl2-compat.
    bool blendIsSdl3() const { return !sdl3Library.empty(); }
    // One line: the libraries found and their versions.
    std::string describe() const;
};

// Looks at the shared objects loaded now: call it with SDL started (from a frame hook).
SdlStack detectSdlStack();
