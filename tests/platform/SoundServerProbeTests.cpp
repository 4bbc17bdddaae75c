// The sound server probe of the keeper that opens a lost device again: where it looks for the
// servers, and that the program's own connection tells a server that has gone from one that
// is there, and a socket that takes connections again from one left behind.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/SoundServerProbe.h"

namespace {

// The environment the probe reads, set for a test's scope (nullptr: unset), then put back.
struct ScopedEnvironment {
    std::vector<std::pair<std::string, std::string>> saved; // name, value ("\0": unset)

    ScopedEnvironment(std::initializer_list<std::pair<const char*, const char*>> settings) {
        for (const auto& [name, value] : settings) {
            const char* before = std::getenv(name);
            saved.emplace_back(name, before != nullptr ? before : std::string(1, '\0'));
            if (value != nullptr) {
                setenv(name, value, 1);
            } else {
                unsetenv(name);
            }
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment() {
        for (const auto& [name, value] : saved) {
            if (value == std::string(1, '\0')) {
                unsetenv(name.c_str());
            } else {
                setenv(name.c_str(), value.c_str(), 1);
            }
        }
    }
};

std::vector<std::string> pathsOf(const SoundServerProbe& probe) {
    std::vector<std::string> paths;
    for (int i = 0; i < probe.count; ++i) {
        paths.push_back(reinterpret_cast<const sockaddr_un&>(probe.addresses[i]).sun_path);
    }
    return paths;
}

sockaddr_un addressOf(const std::string& path) {
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    return address;
}

// A listening socket file at `path`, as a sound server makes it; -1 on failure.
int listenAt(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = addressOf(path);
    if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, 4) != 0) {
        if (fd >= 0) {
            close(fd);
        }
        return -1;
    }
    return fd;
}

int connectTo(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = addressOf(path);
    if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

// As libpulse and libpipewire find their servers: PULSE_SERVER's local entries first, else the
// runtime directories; PIPEWIRE_REMOTE as a path or a name.
TEST(SoundServerProbe, FindsTheServersSocketsFromTheEnvironment) {
    struct Case {
        const char* pulseServer;
        const char* pulseRuntime;
        const char* pipeWireRemote;
        const char* pipeWireRuntime;
        std::vector<std::string> paths;
    } cases[] = {
        {nullptr, nullptr, nullptr, nullptr, {"/run/u/pulse/native", "/run/u/pipewire-0"}},
        {"unix:/a/native", nullptr, nullptr, nullptr, {"/a/native", "/run/u/pipewire-0"}},
        {"/a/native tcp:host unix:/b/native", "/p", nullptr, nullptr,
         {"/a/native", "/b/native", "/run/u/pipewire-0"}},
        {nullptr, "/p", "pipewire-1", "/r", {"/p/native", "/r/pipewire-1"}},
        {"tcp:host", nullptr, "/abs/pw", nullptr, {"/abs/pw"}},
    };
    for (const Case& c : cases) {
        const ScopedEnvironment environment({{"XDG_RUNTIME_DIR", "/run/u"},
                                             {"PULSE_SERVER", c.pulseServer},
                                             {"PULSE_RUNTIME_PATH", c.pulseRuntime},
                                             {"PIPEWIRE_REMOTE", c.pipeWireRemote},
                                             {"PIPEWIRE_RUNTIME_DIR", c.pipeWireRuntime}});
        EXPECT_EQ(pathsOf(SoundServerProbe::fromEnvironment()), c.paths)
            << (c.pulseServer != nullptr ? c.pulseServer : "-");
    }
}

// A server that goes, comes back on the same socket, and takes a new connection: gone only
// once the connection seen open was closed by the server, back once its socket takes
// connections again, and no longer gone once a new connection is open (the reopened device).
TEST(SoundServerProbe, TellsAServerThatHasGoneAndOneThatIsBack) {
    char pattern[] = "/tmp/sound-probe-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path directory = pattern;
    const std::string socketPath = (directory / "native").string();
    const ScopedEnvironment environment({{"PULSE_SERVER", ("unix:" + socketPath).c_str()},
                                         {"XDG_RUNTIME_DIR", pattern},
                                         {"PIPEWIRE_REMOTE", nullptr},
                                         {"PIPEWIRE_RUNTIME_DIR", nullptr}});
    SoundServerProbe probe = SoundServerProbe::fromEnvironment();
    EXPECT_FALSE(probe.gone()) << "no connection seen: nothing to tell";
    EXPECT_TRUE(probe.mayBeBack());

    int server = listenAt(socketPath);
    ASSERT_GE(server, 0);
    const int own = connectTo(socketPath);
    ASSERT_GE(own, 0);
    const int accepted = accept(server, nullptr, nullptr);
    ASSERT_GE(accepted, 0);
    EXPECT_FALSE(probe.gone());

    // Killed: its end of the connection and its socket go; the socket file stays.
    close(accepted);
    close(server);
    EXPECT_TRUE(probe.gone());
    EXPECT_FALSE(probe.mayBeBack()) << "a socket file left behind takes no connection";

    std::filesystem::remove(socketPath);
    server = listenAt(socketPath);
    ASSERT_GE(server, 0);
    EXPECT_TRUE(probe.gone()) << "the own connection stays closed under a new server";
    EXPECT_TRUE(probe.mayBeBack());
    const int reopened = connectTo(socketPath);
    ASSERT_GE(reopened, 0);
    EXPECT_FALSE(probe.gone());

    close(reopened);
    close(own);
    close(server);
    std::filesystem::remove_all(directory);
}
