/*
 * Builds both callbacks over one shared probe, which the copied pointers keep alive afterwards.
 */
#include "platform/SoundServerWatch.h"

#include <memory>

#include "platform/SoundServerProbe.h"

SoundServerWatch watchSoundServer() {
    auto probe = std::make_shared<SoundServerProbe>(SoundServerProbe::fromEnvironment());
    return {[probe] { return probe->gone(); }, [probe] { return probe->mayBeBack(); }};
}
