#include "platform/DisplayProbe.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

static void addLocalSocket(DisplayProbe& probe, const std::string& number, bool abstract) {
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const std::string path = "/tmp/.X11-unix/X" + number;
    // An abstract name starts with a zero byte and is not zero-terminated.
    const std::size_t offset = abstract ? 1 : 0;
    std::memcpy(address.sun_path + offset, path.c_str(), path.size());
    const int i = probe.count++;
    std::memcpy(&probe.addresses[i], &address, sizeof address);
    // The length counts either the leading zero byte or the terminating one: for display 0 the
    // path has 17 characters, so both forms come to the offset of sun_path plus 18.
    probe.lengths[i] =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size() + !abstract);
}

DisplayProbe DisplayProbe::fromEnvironment() {
    DisplayProbe probe = {};
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr) {
        return probe;
    }
    const std::string name = display;
    const std::size_t colon = name.rfind(':');
    if (colon == std::string::npos) {
        return probe;
    }
    std::string host = name.substr(0, colon);
    const std::size_t digitsEnd = name.find_first_not_of("0123456789", colon + 1);
    // For ":0.1" the colon is at 0 and the digits end at 2, giving "0"; without a screen part
    // digitsEnd is npos and substr stops at the end of the name.
    const std::string number = name.substr(colon + 1, digitsEnd - colon - 1);
    // Five digits at most keep the path well inside sun_path and std::stoi within int.
    if (number.empty() || number.size() > 5 ||
        (digitsEnd != std::string::npos && name[digitsEnd] != '.')) {
        return probe;
    }
    const std::size_t slash = host.find('/'); // "host/unix:0": the protocol after the slash
    const std::string protocol = slash == std::string::npos ? "" : host.substr(slash + 1);
    host = host.substr(0, slash);
    if (host.empty() || host == "unix" || protocol == "unix") {
        addLocalSocket(probe, number, true);
        addLocalSocket(probe, number, false);
        return probe;
    }
    addrinfo hints = {};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(6000 + std::stoi(number));
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) == 0) {
        for (const addrinfo* a = found; a != nullptr && probe.count < 2; a = a->ai_next) {
            std::memcpy(&probe.addresses[probe.count], a->ai_addr, a->ai_addrlen);
            probe.lengths[probe.count++] = a->ai_addrlen;
        }
        freeaddrinfo(found);
    }
    return probe;
}

// A server that is shutting down may still take a connection it never serves, so the probe
// sends the opening of the X protocol (little-endian, version 11.0, no authorisation, 12
// bytes) and waits for any reply: a live server answers even a client it refuses.
static bool serverReplies(int fd, int timeoutMs) {
    static const unsigned char setup[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    pollfd wait = {fd, POLLOUT, 0};
    // On a non-blocking socket, writable means the connection attempt has finished.
    if (poll(&wait, 1, timeoutMs) != 1 || (wait.revents & POLLOUT) == 0) {
        return false;
    }
    // MSG_NOSIGNAL turns a closed connection into an error return instead of SIGPIPE.
    if (send(fd, setup, sizeof setup, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof setup)) {
        return false;
    }
    wait = {fd, POLLIN, 0};
    unsigned char reply = 0;
    // A hang-up also wakes poll, but recv then returns 0 or an error, so it does not count as a
    // reply.
    return poll(&wait, 1, timeoutMs) == 1 && recv(fd, &reply, 1, MSG_DONTWAIT) == 1;
}

// Each address can cost two waits, so two addresses at 500 ms may take about 2 s.
bool DisplayProbe::answers(int timeoutMs) const {
    for (int i = 0; i < count; ++i) {
        const auto* address = reinterpret_cast<const sockaddr*>(&addresses[i]);
        const int fd = socket(address->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            continue;
        }
        const bool started = connect(fd, address, lengths[i]) == 0 || errno == EINPROGRESS;
        const bool replied = started && serverReplies(fd, timeoutMs);
        close(fd);
        if (replied) {
            return true;
        }
    }
    return false;
}

// Whether two socket addresses name the same place. A socket file's name may come with or
// without its terminating zero byte, so names are compared up to the first one (an abstract
// name starts with a zero byte and is compared whole).
static bool sameAddress(const sockaddr_storage& a, socklen_t aLength, const sockaddr_storage& b,
                        socklen_t bLength) {
    if (a.ss_family != b.ss_family) {
        return false;
    }
    if (a.ss_family != AF_UNIX) {
        return aLength == bLength && std::memcmp(&a, &b, aLength) == 0;
    }
    const auto& ua = reinterpret_cast<const sockaddr_un&>(a);
    const auto& ub = reinterpret_cast<const sockaddr_un&>(b);
    const std::size_t header = offsetof(sockaddr_un, sun_path);
    std::size_t la = aLength > header ? aLength - header : 0;
    std::size_t lb = bLength > header ? bLength - header : 0;
    if (la > 0 && ua.sun_path[0] != '\0') {
        la = strnlen(ua.sun_path, la);
    }
    if (lb > 0 && ub.sun_path[0] != '\0') {
        lb = strnlen(ub.sun_path, lb);
    }
    return la == lb && std::memcmp(ua.sun_path, ub.sun_path, la) == 0;
}

DisplayProbe::Connection DisplayProbe::ownConnection() const {
    return connectionTo(addresses, lengths, count);
}

// Calls `found(fd, closed)` for each socket among this process's open files whose peer is
// one of the addresses, until it returns false.
template <typename Found>
static void eachConnectionTo(const sockaddr_storage* peers, const socklen_t* peerLengths,
                             int peerCount, Found found) {
    rlimit files = {};
    const int highest = getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < 65536
                            ? static_cast<int>(files.rlim_cur)
                            : 65536;
    for (int fd = 0; fd < highest; ++fd) {
        sockaddr_storage peer = {};
        socklen_t length = sizeof peer;
        // The peer's name stays with the socket after the server has gone.
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0) {
            continue;
        }
        for (int i = 0; i < peerCount; ++i) {
            if (!sameAddress(peer, length, peers[i], peerLengths[i])) {
                continue;
            }
            pollfd hangUp = {fd, POLLRDHUP, 0};
            const bool closed = poll(&hangUp, 1, 0) == 1 &&
                                (hangUp.revents & (POLLHUP | POLLRDHUP | POLLERR)) != 0;
            if (!found(closed)) {
                return;
            }
            break;
        }
    }
}

DisplayProbe::Connection DisplayProbe::connectionTo(const sockaddr_storage* peers,
                                                    const socklen_t* peerLengths, int peerCount) {
    Connection state = Connection::none;
    eachConnectionTo(peers, peerLengths, peerCount, [&state](bool closed) {
        state = closed ? Connection::closed : Connection::open;
        return false; // the first is the one
    });
    return state;
}

DisplayProbe::Connections DisplayProbe::connectionsTo(const sockaddr_storage* peers,
                                                      const socklen_t* peerLengths,
                                                      int peerCount) {
    Connections counted;
    eachConnectionTo(peers, peerLengths, peerCount, [&counted](bool closed) {
        ++(closed ? counted.closed : counted.open);
        return true;
    });
    return counted;
}
