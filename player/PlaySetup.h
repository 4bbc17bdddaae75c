// What play makes of the command line: the options runDemo gets, and the settings that SDL 1.2
// (sdl12-compat) reads from the environment when it starts. Rendering has its own way
// (OfflineRender.h).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "player/CommandLine.h"
#include "show/Demo.h"

struct PlaySetup {
    DemoOptions demo; // the video flags, the window scale and the loop; the real clock, no
                      // frame hook
    // Name and value, to be set before runDemo starts SDL: SDL12COMPAT_SCALE_METHOD
    // ("nearest"), SDL12COMPAT_SYNC_TO_VBLANK ("1") and, for --mute, SDL_AUDIODRIVER
    // ("dummy"). Plain play sets none of them, so what the viewer set in the environment holds.
    std::vector<std::pair<std::string, std::string>> environment;
};

// The setup for Action::play.
PlaySetup playSetup(const CommandLine& command);

// Sets each of the setup's environment settings, replacing a value already there.
void applyEnvironment(const PlaySetup& setup);
