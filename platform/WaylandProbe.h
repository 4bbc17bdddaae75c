// Whether the Wayland compositor named by WAYLAND_DISPLAY still takes clients. SDL's Wayland
// driver turns a broken connection into a plain quit request, so when a quit arrives the show
// asks the compositor: one that no longer answers is a lost display, not the viewer's wish.
#pragma once

#include <sys/un.h>

#include <string>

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
};
