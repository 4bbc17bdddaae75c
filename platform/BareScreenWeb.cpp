#include "platform/BareScreen.h"

// A browser page has no window manager to ask: the page sizes and scales the canvas itself.
bool fillScreenWithoutWindowManager(int, int) {
    return false;
}
