/*
 * Returns both functions empty; calling one untested would throw std::bad_function_call.
 */
#include "platform/SoundServerWatch.h"

SoundServerWatch watchSoundServer() {
    return {};
}
