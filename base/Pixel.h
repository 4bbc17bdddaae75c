// Float positions to screen coordinates.
#pragma once

#include <SDL.h>

// Truncates toward zero into a signed 16-bit coordinate, as a blit rectangle wants it.
// Anything that matters on screen is far inside the range and converts exactly; a sprite that
// has drifted beyond +-32767 pixels (after an hour-long frame, say) saturates at the range's
// ends instead of overflowing, which leaves it off the screen where it belongs. NaN goes to
// the low end.
inline Sint16 toSint16(float v) {
    if (!(v > -32769.0f)) {
        return -32768;
    }
    if (v >= 32768.0f) {
        return 32767;
    }
    return static_cast<Sint16>(static_cast<int>(v));
}
