// Whether the Wayland compositor named by WAYLAND_DISPLAY is still there for this program.
// SDL's Wayland driver turns a broken connection into a plain quit request, so when a quit
// arrives the show looks at its own connection, or failing that asks the compositor: a closed
// connection or a silent compositor is a lost display, not the viewer's wish.
#pragma once

#include <sys/un.h>

#include <string>

#include "platform/DisplayProbe.h"

struct WaylandProbe {
    sockaddr_un address; // the compositor's socket
    bool named;          // false: no socket can be named (no XDG_RUNTIME_DIR for a bare name)
    std::string display; // what the messages call it: WAYLAND_DISPLAY's value, or "wayland-0"

    // As libwayland-client finds the socket: WAYLAND_DISPLAY ("wayland-0" when unset or
    // empty), an absolute path as it is, any other name in XDG_RUNTIME_DIR.
    static WaylandProbe fromEnvironment();

    // True when the compositor replies to a first request (wl_display.sync) on a connection
    // of its own, waiting up to `timeoutMs` for each step. The connection is closed at once.
    bool answers(int timeoutMs) const;

    // Whether the compositor offers a seat (wl_seat: a keyboard, a pointer), as its registry
    // lists its globals on a connection of its own, waiting up to `timeoutMs` for each step.
    // A compositor without input devices offers none (weston's headless back end, a screen
    // with nothing plugged in). The connection is closed at once.
    enum class Seat { offered, none, noAnswer };
    Seat seat(int timeoutMs) const;

    // The state of this process's own connection to the compositor (SDL's): the first socket
    // among its open files whose peer is the compositor's socket. Closed when the compositor
    // has gone or has dropped this client alone, even when a new compositor listens at the
    // same name since. Waits for nothing.
    DisplayProbe::Connection ownConnection() const;
};
