// Whether the X server named by DISPLAY still takes connections, asked from a signal handler
// when a library has crashed: a crash right after the server went away is a lost display, not
// a fault of the program's own.
#pragma once

#include <sys/socket.h>

struct DisplayProbe {
    // Up to two ways to reach the server, tried in order: for a local display the abstract
    // socket and the socket file, for "host:N" the host's TCP port 6000 + N.
    sockaddr_storage addresses[2];
    socklen_t lengths[2]; // 0: no such address
    int count;            // addresses in use; 0 when DISPLAY names no display it can reach

    // Parses DISPLAY ("[host]:N[.screen]", "unix:N", "host/unix:N") and resolves a host name
    // now, where waiting is allowed.
    static DisplayProbe fromEnvironment();

    // True when the server at one of the addresses replies to the opening of a connection,
    // waiting up to `timeoutMs` for each step. Uses only calls that are safe in a signal
    // handler; the connection is closed at once.
    bool answers(int timeoutMs) const;

    // The state of this process's own connection to the server: the first socket among its
    // open files whose peer is one of the addresses. Closed once the server that took it has
    // gone, even when a new server has taken its display number since (a display manager
    // restarting the session's server, or another test's Xvfb): answers() would find that one
    // and take it for the lost one. Safe in a signal handler; waits for nothing.
    enum class Connection { none, open, closed };
    Connection ownConnection() const;

    // The same for any server: the first socket among this process's open files whose peer is
    // one of the `count` addresses (a Wayland compositor's socket file, say). Safe in a signal
    // handler; waits for nothing.
    static Connection connectionTo(const sockaddr_storage* peers, const socklen_t* peerLengths,
                                   int peerCount);

    // Every such socket, counted: those open and those the other end has closed. Waits for
    // nothing.
    struct Connections {
        int open = 0;
        int closed = 0;
    };
    static Connections connectionsTo(const sockaddr_storage* peers, const socklen_t* peerLengths,
                                     int peerCount);
};
