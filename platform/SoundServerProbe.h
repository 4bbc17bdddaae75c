// Whether the sound server SDL plays through has gone from under this program: killed, or
// restarting. Neither SDL 3 nor sdl12-compat tells of it (the device keeps its "playing"
// status, and the mixer is still called at the nominal pace, into nowhere), but the server's
// end of SDL's own connection is closed. The sockets of PulseAudio (or pipewire-pulse) and of
// PipeWire are looked for among this process's open files, as for the display.
#pragma once

#include <sys/socket.h>

#include "platform/DisplayProbe.h"

struct SoundServerProbe {
    // Where a client finds the servers: PULSE_SERVER's local sockets ("unix:/path" or
    // "/path"), else PULSE_RUNTIME_PATH/native, else XDG_RUNTIME_DIR/pulse/native; and
    // PIPEWIRE_REMOTE, as a path or a name in PIPEWIRE_RUNTIME_DIR or XDG_RUNTIME_DIR, else
    // pipewire-0 there.
    static constexpr int most = 4;
    sockaddr_storage addresses[most];
    socklen_t lengths[most];
    int count;
    bool seenOpen; // a connection to one of them has been seen open

    static SoundServerProbe fromEnvironment();

    // True once no connection to them is open any more: one was seen open before, or one is
    // there and closed by the other end. False with none at all (ALSA, a server elsewhere).
    // Waits for nothing.
    bool gone();

    // Whether opening the device again may find the server: true while no connection to one
    // has been seen (the driver talks to no server this knows of), else when one of them takes
    // a connection now (closed at once). Waits for nothing.
    bool mayBeBack() const;
};
