#include "platform/WaylandProbe.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

WaylandProbe WaylandProbe::fromEnvironment() {
    WaylandProbe probe = {};
    probe.address.sun_family = AF_UNIX;
    const char* name = std::getenv("WAYLAND_DISPLAY");
    probe.display = name != nullptr && name[0] != '\0' ? name : "wayland-0";
    std::string path = probe.display;
    if (path[0] != '/') {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (runtime == nullptr || runtime[0] != '/') {
            return probe; // libwayland-client cannot connect either
        }
        path = std::string(runtime) + "/" + path;
    }
    if (path.size() >= sizeof probe.address.sun_path) {
        return probe;
    }
    std::memcpy(probe.address.sun_path, path.c_str(), path.size() + 1);
    probe.named = true;
    return probe;
}

// The first request of every Wayland client, in the wire format of the protocol (host byte
// order): object 1 (wl_display), request 0 (sync), 12 bytes, a new callback object 2. The
// compositor answers with the callback's done event.
bool WaylandProbe::answers(int timeoutMs) const {
    if (!named) {
        return false;
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    bool replied = false;
    // A socket file left behind by a compositor that was killed refuses the connection.
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ||
        errno == EINPROGRESS || errno == EAGAIN) {
        const std::uint32_t sync[3] = {1, 12u << 16 | 0u, 2};
        pollfd wait = {fd, POLLOUT, 0};
        if (poll(&wait, 1, timeoutMs) == 1 && (wait.revents & POLLOUT) != 0 &&
            send(fd, sync, sizeof sync, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof sync)) {
            wait = {fd, POLLIN, 0};
            unsigned char reply = 0;
            replied = poll(&wait, 1, timeoutMs) == 1 && recv(fd, &reply, 1, MSG_DONTWAIT) == 1;
        }
    }
    close(fd);
    return replied;
}

DisplayProbe::Connection WaylandProbe::ownConnection() const {
    if (!named) {
        return DisplayProbe::Connection::none;
    }
    sockaddr_storage peer = {};
    std::memcpy(&peer, &address, sizeof address);
    const auto length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + std::strlen(address.sun_path) + 1);
    return DisplayProbe::connectionTo(&peer, &length, 1);
}
