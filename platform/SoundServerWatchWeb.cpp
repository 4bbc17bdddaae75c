#include "platform/SoundServerWatch.h"

// The page's audio context is its own: there is no sound server to lose.
SoundServerWatch watchSoundServer() {
    return {};
}
