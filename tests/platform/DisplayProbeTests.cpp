// The X display probe of the crash handler: where it looks for the server named by DISPLAY,
// and that only a server that replies counts as there.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "platform/DisplayProbe.h"
#include "tests/support/XDisplay.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

// Where the probe looks for the server named by DISPLAY.
TEST(DisplayProbe, FindsTheServerSocketsFromDisplay) {
    struct Case {
        const char* display;  // nullptr: unset
        int count;            // addresses found
        const char* unixPath; // the socket file of a local display, or nullptr
        int tcpPort;          // the TCP port of a host:N display, or 0
    };
    const Case cases[] = {
        {nullptr, 0, nullptr, 0},
        {"", 0, nullptr, 0},
        {"nonsense", 0, nullptr, 0},
        {":", 0, nullptr, 0},
        {":x", 0, nullptr, 0},
        {":12", 2, "/tmp/.X11-unix/X12", 0},
        {":3.1", 2, "/tmp/.X11-unix/X3", 0},
        {"unix:7", 2, "/tmp/.X11-unix/X7", 0},
        {"127.0.0.1:10.0", 1, nullptr, 6010},
    };
    const char* saved = std::getenv("DISPLAY");
    const std::string previous = saved != nullptr ? saved : "";
    for (const Case& c : cases) {
        if (c.display != nullptr) {
            setenv("DISPLAY", c.display, 1);
        } else {
            unsetenv("DISPLAY");
        }
        const DisplayProbe probe = DisplayProbe::fromEnvironment();
        const std::string what = c.display != nullptr ? c.display : "(unset)";
        ASSERT_EQ(probe.count, c.count) << what;
        if (c.unixPath != nullptr) {
            // The abstract name first (a zero byte, then the path), then the socket file.
            const auto* abstract = reinterpret_cast<const sockaddr_un*>(&probe.addresses[0]);
            const auto* file = reinterpret_cast<const sockaddr_un*>(&probe.addresses[1]);
            EXPECT_EQ(abstract->sun_path[0], '\0') << what;
            EXPECT_STREQ(abstract->sun_path + 1, c.unixPath) << what;
            EXPECT_STREQ(file->sun_path, c.unixPath) << what;
        }
        if (c.tcpPort != 0) {
            const auto* address = reinterpret_cast<const sockaddr_in*>(&probe.addresses[0]);
            EXPECT_EQ(address->sin_family, AF_INET) << what;
            EXPECT_EQ(ntohs(address->sin_port), c.tcpPort) << what;
        }
    }
    if (saved != nullptr) {
        setenv("DISPLAY", previous.c_str(), 1);
    } else {
        unsetenv("DISPLAY");
    }
}

// A live server replies; a socket that takes connections and never replies (a server that is
// shutting down) and a server that has gone do not.
TEST(DisplayProbe, AnswersOnlyForAServerThatReplies) {
    VirtualDisplay server;
    ASSERT_FALSE(server.name.empty()) << "Xvfb did not start";
    setenv("DISPLAY", server.name.c_str(), 1);
    const DisplayProbe live = DisplayProbe::fromEnvironment();
    EXPECT_TRUE(live.answers(500));

    // A silent listener on a TCP port of this machine, named as display N = port - 6000.
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const int port = ntohs(address.sin_port);
    if (port > 6000) {
        setenv("DISPLAY", ("127.0.0.1:" + std::to_string(port - 6000)).c_str(), 1);
        const Clock::time_point start = Clock::now();
        EXPECT_FALSE(DisplayProbe::fromEnvironment().answers(300));
        EXPECT_LT(secondsSince(start), 1.0); // the timeout holds
    }
    close(listener);

    kill(server.pid, SIGTERM);
    waitpid(server.pid, nullptr, 0);
    server.pid = -1;
    EXPECT_FALSE(live.answers(500));
    unsetenv("DISPLAY");
}
