#include "platform/BareScreen.h"

// SDL's Windows driver makes its full-screen window the size of the display itself: there is
// no window manager to ask.
bool fillScreenWithoutWindowManager(int, int) {
    return false;
}
