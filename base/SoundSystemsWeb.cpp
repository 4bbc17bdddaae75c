/*
 * Gives wording for display, not a value SDL_AUDIODRIVER could take.
 */
#include "base/SoundSystems.h"

const char* soundSystems() {
    return "the browser's Web Audio";
}
