/*
 * Picks how frames are judged from the SDL stack found and the mode asked for. Without SDL 3 in
 * the process the rule is exact in every mode, even when an archive is given. Over SDL 3 only the
 * comparison with an archive runs, tolerantly; the other modes come back with `refusal` set and
 * `reason` empty, so a caller must test `refusal` before using the rule.
 */
#include "tests/look/LookRule.h"

#include "tests/look/FrameCompare.h"

LookRule chooseLookRule(const SdlStack& stack, LookMode mode) {
    LookRule rule;
    if (!stack.blendIsSdl3()) {
        rule.reason = "exact, every frame equal to the reference: sdl12-compat draws on SDL 2 "
                      "(no libSDL3 in the process), whose blend made the reference";
        return rule;
    }
    const std::string sdl3 = "sdl2-compat draws on SDL 3 (" + stack.sdl3Library + ")";
    if (mode == LookMode::reference) {
        rule.tolerant = true;
        rule.reason = "tolerant, at most " + std::to_string(toleratedLevels) +
                      " levels in a channel on at most " + std::to_string(toleratedPercent) +
                      " % of a frame's pixels: " + sdl3 +
                      ", whose alpha blend rounds differently from the reference's SDL 2";
    } else if (mode == LookMode::compare) {
        rule.refusal = sdl3 + ", whose blend rounds differently: its frames cannot equal the "
                              "hashes, and a reference archive is needed. Make one on an SDL 2 "
                              "machine from this same source with `show_look --write-reference "
                              "FILE`, then run `show_look --reference FILE` here";
    } else {
        // Both update and writeReference end here, as each produces reference data.
        rule.refusal = sdl3 + ": the reference look is made only where sdl12-compat draws on "
                              "SDL 2, whose blend made it";
    }
    return rule;
}
