// What play makes of the command line: the options runDemo gets, and the settings that SDL 1.2
// (sdl12-compat) reads from the environment when it starts. Rendering has its own way
// (OfflineRender.h).
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "player/CommandLine.h"
#include "show/Demo.h"

struct PlaySetup {
    DemoOptions demo; // the video flags, the window scale, the loop and the wait for the
                      // display's refresh; the real clock, no frame hook
    // Name and value, to be set before runDemo starts SDL: SDL12COMPAT_SCALE_METHOD
    // ("nearest") and, for --mute, SDL_AUDIODRIVER ("dummy"). Plain play sets none of them,
    // so what the viewer set in the environment holds.
    std::vector<std::pair<std::string, std::string>> environment;
};

// The setup for Action::play.
PlaySetup playSetup(const CommandLine& command);

// What the sound stack around SDL needs set before SDL starts, where the viewer has not set it,
// from the environment as `lookup` reads it (getenv: name to value, or null).
//
// SDL 3's own PipeWire driver (Debian unstable: sdl12-compat on sdl2-compat on SDL 3) never
// returns from opening a device whose buffer is larger than PipeWire's largest (8192 frames by
// default): the demo's 16384 frames deadlock it (docs/pipewire.md). Where that driver can be
// SDL's choice (SDL_AUDIODRIVER unset or naming pipewire, and a PipeWire server's socket is
// there), SDL_AUDIO_DEVICE_SAMPLE_FRAMES makes the device's own buffer 8192 frames; the mixer
// still mixes 16384 at a time. SDL 2 has no such setting and reads none of it.
std::vector<std::pair<std::string, std::string>> soundStackSettings(
    const std::function<const char*(const char*)>& lookup);

// Sets each of the setup's environment settings, replacing a value already there, then the
// sound stack's settings (soundStackSettings), which the viewer's own values keep out.
void applyEnvironment(const PlaySetup& setup);
