// The Wayland compositor probe of the show's quit: where it looks for the compositor named by
// WAYLAND_DISPLAY, that only a compositor that replies counts as there, and that the
// program's own connection tells a compositor that has gone (or dropped it) from one that
// has taken the same name since.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/WaylandProbe.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Sets an environment variable (nullptr: unsets it) for the test's scope, then puts back what
// was there.
struct ScopedVariable {
    std::string name;
    bool had;
    std::string previous;

    ScopedVariable(const char* variable, const char* value) : name(variable) {
        const char* saved = std::getenv(variable);
        had = saved != nullptr;
        previous = had ? saved : "";
        set(value);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;
    ~ScopedVariable() { set(had ? previous.c_str() : nullptr); }

    void set(const char* value) const {
        if (value != nullptr) {
            setenv(name.c_str(), value, 1);
        } else {
            unsetenv(name.c_str());
        }
    }
};

// A directory of its own to stand for XDG_RUNTIME_DIR, removed at the end.
struct RuntimeDirectory {
    std::filesystem::path path;

    RuntimeDirectory() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "wayland-probe-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) {
            path = pattern;
        }
    }
    RuntimeDirectory(const RuntimeDirectory&) = delete;
    RuntimeDirectory& operator=(const RuntimeDirectory&) = delete;
    ~RuntimeDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

// A listening socket file at `path`, as a compositor makes it; -1 on failure.
int listenAt(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, 4) != 0) {
        if (fd >= 0) {
            close(fd);
        }
        return -1;
    }
    return fd;
}

// A client connection to the socket file at `path`, as SDL's; -1 on failure.
int connectTo(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Takes one client on `listener` within 2 s and answers its first request as a compositor
// does a wl_display.sync: the callback's done event (object 2, event 0, 12 bytes, a serial).
void replyToOneClient(int listener) {
    pollfd wait = {listener, POLLIN, 0};
    if (poll(&wait, 1, 2000) != 1) {
        return;
    }
    const int client = accept(listener, nullptr, nullptr);
    if (client < 0) {
        return;
    }
    std::uint32_t request[3] = {};
    wait = {client, POLLIN, 0};
    if (poll(&wait, 1, 2000) == 1 && recv(client, request, sizeof request, 0) > 0) {
        const std::uint32_t done[3] = {request[2], 12u << 16 | 0u, 1};
        send(client, done, sizeof done, MSG_NOSIGNAL);
    }
    close(client);
}

// The registry's global event (object 2, event 0): name, interface, version, in words.
std::vector<std::uint32_t> globalEvent(std::uint32_t name, const std::string& interface) {
    std::vector<std::uint32_t> words = {2, 0, name,
                                        static_cast<std::uint32_t>(interface.size() + 1)};
    std::vector<std::uint32_t> text((interface.size() + 4) / 4, 0);
    interface.copy(reinterpret_cast<char*>(text.data()), interface.size());
    words.insert(words.end(), text.begin(), text.end());
    words.push_back(1);
    words[1] = static_cast<std::uint32_t>(words.size() * 4) << 16 | 0u;
    return words;
}

// Takes one client on `listener` within 2 s, reads its get_registry and sync, and lists
// `interfaces` as globals, then the sync's done event (object 3), one byte at a time: a
// compositor's messages may come in any pieces. With `answer` false it lists them and never
// ends the list.
void listGlobalsToOneClient(int listener, std::vector<std::string> interfaces, bool answer) {
    pollfd wait = {listener, POLLIN, 0};
    if (poll(&wait, 1, 2000) != 1) {
        return;
    }
    const int client = accept(listener, nullptr, nullptr);
    if (client < 0) {
        return;
    }
    std::uint32_t requests[6] = {};
    wait = {client, POLLIN, 0};
    if (poll(&wait, 1, 2000) == 1 && recv(client, requests, sizeof requests, MSG_WAITALL) > 0) {
        std::vector<std::uint32_t> events;
        std::uint32_t name = 1;
        for (const std::string& interface : interfaces) {
            const std::vector<std::uint32_t> global = globalEvent(name++, interface);
            events.insert(events.end(), global.begin(), global.end());
        }
        if (answer) {
            events.insert(events.end(), {3, 12u << 16 | 0u, 7});
        }
        const auto* bytes = reinterpret_cast<const char*>(events.data());
        for (std::size_t i = 0; i < events.size() * 4; ++i) {
            send(client, bytes + i, 1, MSG_NOSIGNAL);
        }
        // Held open until the probe has gone.
        char ignored = 0;
        wait = {client, POLLIN, 0};
        if (poll(&wait, 1, 2000) == 1) {
            recv(client, &ignored, 1, 0);
        }
    }
    close(client);
}

} // namespace

// Whether the compositor offers a seat, from its registry: only an interface named wl_seat
// exactly counts; a compositor that never ends the list, or has gone, has not answered, and
// the wait is bounded.
TEST(WaylandProbe, SeatIsFoundInTheRegistry) {
    const RuntimeDirectory runtime;
    ASSERT_FALSE(runtime.path.empty());
    const ScopedVariable runtimeDir("XDG_RUNTIME_DIR", runtime.path.c_str());
    const ScopedVariable display("WAYLAND_DISPLAY", "wayland-7");
    const WaylandProbe probe = WaylandProbe::fromEnvironment();
    const int listener = listenAt((runtime.path / "wayland-7").string());
    ASSERT_GE(listener, 0);
    using Seat = WaylandProbe::Seat;
    const struct Case {
        std::vector<std::string> interfaces;
        bool answer;
        Seat seat;
    } cases[] = {
        {{"wl_compositor", "wl_shm", "wl_seat", "xdg_wm_base"}, true, Seat::offered},
        {{"wl_compositor", "wl_shm", "xdg_wm_base", "weston_desktop_shell"}, true, Seat::none},
        {{"wl_seatless", "wl_sea", "zwp_virtual_keyboard_manager_v1"}, true, Seat::none},
        {{}, true, Seat::none},
        {{"wl_compositor", "wl_seat"}, false, Seat::noAnswer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.interfaces.size()) + " globals" +
                     (c.answer ? "" : ", no end"));
        std::thread compositor(listGlobalsToOneClient, listener, c.interfaces, c.answer);
        const Clock::time_point start = Clock::now();
        EXPECT_EQ(probe.seat(300), c.seat);
        EXPECT_LT(secondsSince(start), 1.5) << "the timeout does not hold";
        compositor.join();
    }
    close(listener);
    EXPECT_EQ(probe.seat(300), Seat::noAnswer); // the socket file of a compositor gone
}

// Where the probe looks for the compositor: as libwayland-client does.
TEST(WaylandProbe, FindsTheCompositorSocketFromTheEnvironment) {
    const std::string longName(120, 'w');
    struct Case {
        const char* waylandDisplay; // nullptr: unset
        const char* runtimeDir;     // nullptr: unset
        bool named;
        const char* path;    // the socket file, when named
        const char* display; // the name the messages use
    } cases[] = {
        {nullptr, "/run/user/1000", true, "/run/user/1000/wayland-0", "wayland-0"},
        {"", "/run/user/1000", true, "/run/user/1000/wayland-0", "wayland-0"},
        {"wayland-3", "/run/user/1000", true, "/run/user/1000/wayland-3", "wayland-3"},
        {"/tmp/desk/wl", nullptr, true, "/tmp/desk/wl", "/tmp/desk/wl"},
        {"wayland-3", nullptr, false, "", "wayland-3"},
        {"wayland-3", "relative", false, "", "wayland-3"},
        {longName.c_str(), "/run/user/1000", false, "", longName.c_str()},
    };
    for (const Case& c : cases) {
        const ScopedVariable display("WAYLAND_DISPLAY", c.waylandDisplay);
        const ScopedVariable runtime("XDG_RUNTIME_DIR", c.runtimeDir);
        SCOPED_TRACE(std::string(c.waylandDisplay != nullptr ? c.waylandDisplay : "(unset)") +
                     " in " + (c.runtimeDir != nullptr ? c.runtimeDir : "(unset)"));
        const WaylandProbe probe = WaylandProbe::fromEnvironment();
        EXPECT_EQ(probe.named, c.named);
        EXPECT_EQ(probe.display, c.display);
        if (c.named) {
            EXPECT_STREQ(probe.address.sun_path, c.path);
            EXPECT_EQ(probe.address.sun_family, AF_UNIX);
        }
    }
}

// A compositor that replies is there; a socket that takes connections and never replies, and a
// socket file nobody listens on any more, are not, and the wait is bounded.
TEST(WaylandProbe, AnswersOnlyForACompositorThatReplies) {
    const RuntimeDirectory runtime;
    ASSERT_FALSE(runtime.path.empty());
    const ScopedVariable runtimeDir("XDG_RUNTIME_DIR", runtime.path.c_str());
    const ScopedVariable display("WAYLAND_DISPLAY", "wayland-5");
    const std::string socketPath = (runtime.path / "wayland-5").string();
    const WaylandProbe probe = WaylandProbe::fromEnvironment();
    ASSERT_TRUE(probe.named);

    const int listener = listenAt(socketPath);
    ASSERT_GE(listener, 0);
    std::thread compositor(replyToOneClient, listener);
    EXPECT_TRUE(probe.answers(1000));
    compositor.join();

    // The same socket, nobody answering: a compositor that hangs.
    const Clock::time_point start = Clock::now();
    EXPECT_FALSE(probe.answers(300));
    EXPECT_LT(secondsSince(start), 1.0) << "the timeout does not hold";

    // A killed compositor leaves its socket file behind, which refuses connections.
    close(listener);
    EXPECT_FALSE(probe.answers(300));
}

// The program's own connection: none before there is one; open while the compositor keeps it;
// closed once the compositor has closed its end, even after a new compositor has taken the
// same name, which answers a probe of its own.
TEST(WaylandProbe, OwnConnectionTellsAGoneCompositorFromANewOne) {
    const RuntimeDirectory runtime;
    ASSERT_FALSE(runtime.path.empty());
    const ScopedVariable runtimeDir("XDG_RUNTIME_DIR", runtime.path.c_str());
    const ScopedVariable display("WAYLAND_DISPLAY", "wayland-6");
    const std::string socketPath = (runtime.path / "wayland-6").string();
    const WaylandProbe probe = WaylandProbe::fromEnvironment();

    const int listener = listenAt(socketPath);
    ASSERT_GE(listener, 0);
    EXPECT_EQ(probe.ownConnection(), DisplayProbe::Connection::none);
    const int own = connectTo(socketPath);
    ASSERT_GE(own, 0);
    const int served = accept(listener, nullptr, nullptr);
    ASSERT_GE(served, 0);
    EXPECT_EQ(probe.ownConnection(), DisplayProbe::Connection::open);

    // The compositor drops this client alone (as it does on a protocol error) and stays.
    close(served);
    EXPECT_EQ(probe.ownConnection(), DisplayProbe::Connection::closed);

    // It goes, and a new one listens at the same name: the old connection stays closed.
    close(listener);
    unlink(socketPath.c_str());
    const int newListener = listenAt(socketPath);
    ASSERT_GE(newListener, 0);
    std::thread newCompositor(replyToOneClient, newListener);
    EXPECT_TRUE(probe.answers(1000));
    newCompositor.join();
    EXPECT_EQ(probe.ownConnection(), DisplayProbe::Connection::closed);
    close(own);
    close(newListener);
    EXPECT_EQ(probe.ownConnection(), DisplayProbe::Connection::none);
}
