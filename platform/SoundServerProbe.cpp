/*
 * Works out from the environment which local sockets a PulseAudio or PipeWire server would listen
 * on, then judges from the connections to them whether the server has gone. fromEnvironment fills
 * the address table that gone and mayBeBack use. gone also notes in seenOpen that a connection was
 * open, and mayBeBack tries the sockets only after that.
 */
#include "platform/SoundServerProbe.h"

#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// An environment variable's value, or "" when unset.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

} // namespace

SoundServerProbe SoundServerProbe::fromEnvironment() {
    SoundServerProbe probe = {};
    const auto add = [&probe](const std::string& path) {
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        // Drops an entry that is no absolute path, such as "tcp:host", or leaves no room for the
        // ending zero.
        if (probe.count == most || path.empty() || path[0] != '/' ||
            path.size() >= sizeof address.sun_path) {
            return;
        }
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        std::memcpy(&probe.addresses[probe.count], &address, sizeof address);
        probe.lengths[probe.count] =
            static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
        ++probe.count;
    };
    const std::string runtime = environment("XDG_RUNTIME_DIR");
    // PULSE_SERVER: a list of servers, each "unix:/path", "/path" or one elsewhere.
    const std::string servers = environment("PULSE_SERVER");
    bool pulseNamed = false;
    for (std::size_t from = 0; from < servers.size();) {
        // After the last entry find returns npos, which min cuts to the size, so the loop ends.
        const std::size_t end = std::min(servers.find(' ', from), servers.size());
        std::string server = servers.substr(from, end - from);
        if (server.rfind("unix:", 0) == 0) {
            server = server.substr(5);
        }
        add(server);
        // Set even if add refused the entry: a list of remote servers must not bring in the local
        // default.
        pulseNamed = true;
        from = end + 1;
    }
    if (!pulseNamed) {
        const std::string pulseRuntime = environment("PULSE_RUNTIME_PATH");
        add(!pulseRuntime.empty() ? pulseRuntime + "/native" : runtime + "/pulse/native");
    }
    std::string remote = environment("PIPEWIRE_REMOTE");
    if (remote.empty()) {
        remote = "pipewire-0";
    }
    if (remote[0] != '/') {
        const std::string pipeWireRuntime = environment("PIPEWIRE_RUNTIME_DIR");
        remote = (!pipeWireRuntime.empty() ? pipeWireRuntime : runtime) + "/" + remote;
    }
    add(remote);
    return probe;
}

bool SoundServerProbe::gone() {
    const DisplayProbe::Connections found = DisplayProbe::connectionsTo(addresses, lengths, count);
    if (found.open > 0) {
        seenOpen = true;
        return false;
    }
    // Before any connection has been open or closed, this is false.
    return seenOpen || found.closed > 0;
}

bool SoundServerProbe::mayBeBack() const {
    if (!seenOpen) {
        return true;
    }
    for (int i = 0; i < count; ++i) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Without a socket nothing can be tested, so the answer stays yes.
        if (fd < 0) {
            return true;
        }
        // A local socket takes the connection at once or refuses it (no server, a socket file
        // left behind by a killed one); a stopped server's takes it into its backlog.
        const bool taken =
            connect(fd, reinterpret_cast<const sockaddr*>(&addresses[i]), lengths[i]) == 0;
        close(fd);
        if (taken) {
            return true;
        }
    }
    return false;
}
