// Which rule judges the show's frames: exact where sdl12-compat draws on SDL 2, whose blend
// made the reference; tolerant (at most 2 levels in a channel on at most 1 % of a frame's
// pixels) only where it draws on SDL 3 and a pixel archive of the reference is given.
#pragma once

#include <string>

#include "tests/look/SdlStack.h"

// What show_look was asked to do.
enum class LookMode {
    compare,        // the frames against the reference hashes
    update,         // rewrite the hashes from this build
    writeReference, // write the pixel archive, only of frames equal to the hashes
    reference,      // the frames against the pixel archive
};

struct LookRule {
    bool tolerant = false; // the tolerant rule; otherwise every frame must equal the reference
    std::string reason;    // which rule and why, for the output
    std::string refusal;   // not empty: `mode` cannot run on this stack, and why
};

LookRule chooseLookRule(const SdlStack& stack, LookMode mode);
