/*
 * Answers with a fixed list; SDL is never asked which drivers it has.
 */
#include "base/SoundSystems.h"

const char* soundSystems() {
    return "pipewire, pulseaudio, alsa";
}
