#include "base/SoundDeviceState.h"

#include <dlfcn.h>

namespace {

// SDL 2's SDL_AudioDeviceID and SDL_AudioStatus (SDL_AUDIO_STOPPED is 0).
using DeviceStatus = int (*)(unsigned);
constexpr unsigned legacyDevice = 1;
constexpr int stopped = 0;

// SDL 2's SDL_GetAudioDeviceStatus, from the library sdl12-compat has loaded (never loads
// one itself); null without it.
DeviceStatus deviceStatus() {
    void* sdl2 = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_NOLOAD);
    if (sdl2 == nullptr) {
        return nullptr;
    }
    void* symbol = dlsym(sdl2, "SDL_GetAudioDeviceStatus");
    DeviceStatus status = nullptr;
    static_assert(sizeof symbol == sizeof status);
    __builtin_memcpy(&status, &symbol, sizeof status); // a data pointer to a function pointer
    return status;
}

} // namespace

bool soundDeviceStopped() {
    static const DeviceStatus status = deviceStatus();
    return status != nullptr && status(legacyDevice) == stopped;
}

bool soundDeviceReopens() {
    return true;
}
