#include "platform/WaylandProbe.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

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

namespace {

// The globals a registry listed up to the callback of the sync sent after get_registry, read
// from the wire: each message is its object id, then its size in bytes (header included) in
// the upper 16 bits and its opcode in the lower, then its arguments in 32-bit words. The
// registry's global event (object 2, opcode 0) carries a name, an interface (a length with the
// terminating zero, then the bytes padded to a word) and a version; the callback's done event
// (object 3, opcode 0) ends the list.
struct RegistryReader {
    std::string bytes; // read and not yet taken
    bool done = false;
    bool seat = false;

    // Takes every whole message in `bytes`; false on a message that cannot be one.
    bool take() {
        std::size_t at = 0;
        while (!done && bytes.size() - at >= 8) {
            std::uint32_t header[2];
            std::memcpy(header, bytes.data() + at, sizeof header);
            const std::size_t size = header[1] >> 16;
            const std::uint32_t opcode = header[1] & 0xFFFF;
            if (size < 8 || size % 4 != 0) {
                return false;
            }
            if (bytes.size() - at < size) {
                break;
            }
            if (header[0] == 2 && opcode == 0 && size >= 16) {
                std::uint32_t length = 0;
                std::memcpy(&length, bytes.data() + at + 12, sizeof length);
                const std::string interface = "wl_seat";
                seat = seat || (length == interface.size() + 1 && size >= 16 + length &&
                                bytes.compare(at + 16, interface.size(), interface) == 0);
            }
            done = header[0] == 3 && opcode == 0;
            at += size;
        }
        bytes.erase(0, at);
        return true;
    }
};

} // namespace

WaylandProbe::Seat WaylandProbe::seat(int timeoutMs) const {
    if (!named) {
        return Seat::noAnswer;
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return Seat::noAnswer;
    }
    RegistryReader reader;
    bool readable = true;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ||
        errno == EINPROGRESS || errno == EAGAIN) {
        // wl_display.get_registry (opcode 1) as object 2, then wl_display.sync (opcode 0) as
        // object 3: the compositor lists its globals, then answers the sync.
        const std::uint32_t requests[6] = {1, 12u << 16 | 1u, 2, 1, 12u << 16 | 0u, 3};
        pollfd wait = {fd, POLLOUT, 0};
        readable = poll(&wait, 1, timeoutMs) == 1 && (wait.revents & POLLOUT) != 0 &&
                   send(fd, requests, sizeof requests, MSG_NOSIGNAL) ==
                       static_cast<ssize_t>(sizeof requests);
        while (readable && !reader.done) {
            wait = {fd, POLLIN, 0};
            char chunk[4096];
            const ssize_t got =
                poll(&wait, 1, timeoutMs) == 1 ? recv(fd, chunk, sizeof chunk, MSG_DONTWAIT) : -1;
            readable = got > 0 && reader.bytes.size() < (1u << 20);
            if (readable) {
                reader.bytes.append(chunk, static_cast<std::size_t>(got));
                readable = reader.take();
            }
        }
    }
    close(fd);
    if (!reader.done) {
        return Seat::noAnswer;
    }
    return reader.seat ? Seat::offered : Seat::none;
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
