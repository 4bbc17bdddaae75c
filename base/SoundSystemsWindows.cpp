/*
 * Returns a string literal, valid for the whole run and never freed.
 */
#include "base/SoundSystems.h"

const char* soundSystems() {
    return "wasapi, directsound, winmm";
}
