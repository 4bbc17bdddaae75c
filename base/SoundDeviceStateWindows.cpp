#include "base/SoundDeviceState.h"

#include <windows.h>

namespace {

// SDL 2's SDL_AudioDeviceID and SDL_AudioStatus (SDL_AUDIO_STOPPED is 0).
using DeviceStatus = int (*)(unsigned);
constexpr unsigned legacyDevice = 1;
constexpr int stopped = 0;

// SDL 2's SDL_GetAudioDeviceStatus, from the SDL2.dll sdl12-compat has loaded (never loads one
// itself); null without it.
DeviceStatus deviceStatus() {
    const HMODULE sdl2 = GetModuleHandleA("SDL2.dll");
    if (sdl2 == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<DeviceStatus>(
        reinterpret_cast<void*>(GetProcAddress(sdl2, "SDL_GetAudioDeviceStatus")));
}

} // namespace

bool soundDeviceStopped() {
    static const DeviceStatus status = deviceStatus();
    return status != nullptr && status(legacyDevice) == stopped;
}

bool soundDeviceReopens() {
    return true;
}
