#include "platform/SeatlessWayland.h"

#include <dlfcn.h>
#include <link.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/DisplayProbe.h"
#include "platform/WaylandProbe.h"

namespace {

// SDL 2 releases from this one on start their Wayland driver without a seat: 2.26 (Debian 12)
// crashes, 2.32 (Debian 13) and sdl2-compat on SDL 3 run; 2.30 was the first release after
// SDL's fix (January 2024). The releases between were not tried.
constexpr int firstSeatlessSdl2 = 23000;

int noteSdl2(dl_phdr_info* info, std::size_t, void* data) {
    const std::string_view path = info->dlpi_name != nullptr ? info->dlpi_name : "";
    if (path.substr(path.rfind('/') + 1).starts_with("libSDL2-2.0.so")) {
        *static_cast<std::string*>(data) = path;
        return 1;
    }
    return 0;
}

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

} // namespace

int loadedSdl2Version() {
    std::string library;
    dl_iterate_phdr(noteSdl2, &library);
    if (library.empty()) {
        return 0;
    }
    // Loaded privately by sdl12-compat: RTLD_NOLOAD only finds it. SDL 2's SDL_version is
    // three bytes.
    void* sdl2 = dlopen(library.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (sdl2 == nullptr) {
        return 0;
    }
    struct Version {
        unsigned char major, minor, patch;
    };
    using GetVersion = void (*)(Version*);
    int version = 0;
    if (const auto getVersion = reinterpret_cast<GetVersion>(dlsym(sdl2, "SDL_GetVersion"))) {
        Version v = {};
        getVersion(&v);
        version = v.major * 10000 + v.minor * 100 + v.patch;
    }
    dlclose(sdl2);
    return version;
}

SeatlessWayland SeatlessWayland::find(int timeoutMs) {
    SeatlessWayland result;
    // SDL 2 takes the driver asked for, else X11 where an X server answers, else Wayland.
    const std::string asked = variable("SDL_VIDEODRIVER");
    if (!asked.empty() && asked != "wayland") {
        return result;
    }
    const bool xAnswers = DisplayProbe::fromEnvironment().answers(timeoutMs);
    if (asked.empty() && xAnswers) {
        return result;
    }
    const int sdl2 = loadedSdl2Version();
    if (sdl2 == 0 || sdl2 >= firstSeatlessSdl2) {
        return result;
    }
    const WaylandProbe compositor = WaylandProbe::fromEnvironment();
    if (compositor.seat(timeoutMs) != WaylandProbe::Seat::none) {
        return result; // a seat, or no compositor: SDL says what it finds
    }
    const std::string version = std::to_string(sdl2 / 10000) + "." +
                                std::to_string(sdl2 / 100 % 100) + "." + std::to_string(sdl2 % 100);
    const std::string problem = "the Wayland compositor at WAYLAND_DISPLAY=" + compositor.display +
                                " offers no keyboard or pointer (no seat), on which SDL " +
                                version + " cannot start";
    if (xAnswers) {
        result.way = Way::useX11;
        result.line = problem +
                      ": showing it through the X server at DISPLAY=" + variable("DISPLAY") +
                      " instead";
    } else {
        result.way = Way::cannotShow;
        result.line = problem + "; run it under XWayland (set DISPLAY), on a desktop with a "
                                "keyboard, or make a video with --render show.mp4";
    }
    return result;
}
