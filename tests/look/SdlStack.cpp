/*
 * Finds out which SDL libraries are loaded in the running process and which versions they report.
 * The SDL 1.2 API is asked directly; then a walk over the loaded objects notes the paths of SDL 2
 * and SDL 3. SDL 2's version comes last because the lookup needs the path from that walk. What is
 * not found stays an empty string, which describe() puts into words.
 */
#include "tests/look/SdlStack.h"

#include <SDL.h>
#include <dlfcn.h>
#include <link.h>

#include <string_view>

namespace {

std::string versionText(unsigned major, unsigned minor, unsigned patch) {
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

int noteLibrary(dl_phdr_info* info, std::size_t, void* data) {
    SdlStack& stack = *static_cast<SdlStack*>(data);
    const std::string_view path = info->dlpi_name != nullptr ? info->dlpi_name : "";
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is taken as the
    // name.
    const std::string_view name = path.substr(path.rfind('/') + 1);
    if (name.starts_with("libSDL3.so")) {
        stack.sdl3Library = path;
    } else if (name.starts_with("libSDL2-2.0.so")) {
        stack.sdl2Library = path;
    }
    // Anything but 0 would stop dl_iterate_phdr before it has shown the remaining objects.
    return 0;
}

} // namespace

SdlStack detectSdlStack() {
    SdlStack stack;
    const SDL_version* linked = SDL_Linked_Version();
    stack.sdl12Version = versionText(linked->major, linked->minor, linked->patch);
    dl_iterate_phdr(noteLibrary, &stack);
    if (!stack.sdl2Library.empty()) {
        // Already loaded (by sdl12-compat, privately): RTLD_NOLOAD only finds it. SDL 2's
        // SDL_version is three bytes, as SDL 1.2's.
        void* sdl2 = dlopen(stack.sdl2Library.c_str(), RTLD_LAZY | RTLD_NOLOAD);
        if (sdl2 != nullptr) {
            using GetVersion = void (*)(SDL_version*);
            const auto getVersion = reinterpret_cast<GetVersion>(dlsym(sdl2, "SDL_GetVersion"));
            if (getVersion != nullptr) {
                SDL_version version = {};
                getVersion(&version);
                stack.sdl2Version = versionText(version.major, version.minor, version.patch);
            }
            // Gives back only the reference taken by dlopen above; the library stays loaded for
            // sdl12-compat.
            dlclose(sdl2);
        }
    }
    return stack;
}

std::string SdlStack::describe() const {
    std::string text = "SDL 1.2 API " + sdl12Version;
    if (sdl2Library.empty()) {
        text += ", no libSDL2 loaded";
    } else {
        text += " over " + sdl2Library + " (reports " +
                (sdl2Version.empty() ? std::string("no version") : sdl2Version) + ")";
    }
    text += sdl3Library.empty() ? ", no libSDL3 loaded" : " over " + sdl3Library;
    return text;
}
