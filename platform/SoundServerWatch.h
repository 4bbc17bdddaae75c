// How the music finds that the sound server it plays through has gone from under the device,
// and whether opening the device again may find it (base/MusicTrack.h: serverGone and
// serverMayBeBack). On Linux the server's sockets are looked for among this process's open
// files (SoundServerProbe). Windows has no server of the program's own to lose: SDL's driver
// there tells of a lost device itself, and both ways are left empty.
#pragma once

#include <functional>

struct SoundServerWatch {
    std::function<bool()> gone;      // true once the server has gone; empty: never asked
    std::function<bool()> mayBeBack; // true when a reopening may find it; empty: always
};

// The watch over the sound server the environment names. After the sound device is open.
SoundServerWatch watchSoundServer();
