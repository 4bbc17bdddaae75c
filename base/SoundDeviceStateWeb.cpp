#include "base/SoundDeviceState.h"

// The page's SDL is linked in and plays into the page's own audio context, which is never
// lost: suspended with a hidden tab, it plays again when the tab shows.
bool soundDeviceStopped() {
    return false;
}

// The page runs the show on one thread and has no thread for a keeper.
bool soundDeviceReopens() {
    return false;
}
