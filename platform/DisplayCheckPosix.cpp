/*
 * Asks the X server and the Wayland compositor, through probes built anew from the environment on
 * each call, whether there is anything to show on. The start-up check and its message share no
 * state: the message reads the variables again and takes it that both probes have failed. The
 * check at the end of a run looks at Wayland alone and may not return.
 */
#include "platform/DisplayCheck.h"

#include <cstdio>
#include <cstdlib>

#include "base/ProgramName.h"
#include "platform/DisplayProbe.h"
#include "platform/WaylandProbe.h"

namespace {

// How long a probe waits for each step of its question, in ms.
constexpr int probeTimeoutMs = 500;

} // namespace

bool noDisplayAnswers() {
    return !DisplayProbe::fromEnvironment().answers(probeTimeoutMs) &&
           !WaylandProbe::fromEnvironment().answers(probeTimeoutMs);
}

void reportNoDisplay() {
    const char* display = std::getenv("DISPLAY");
    const std::string x = display == nullptr || display[0] == '\0'
                              ? std::string("DISPLAY is not set")
                              : "no X server answers at DISPLAY=" + std::string(display);
    const char* waylandDisplay = std::getenv("WAYLAND_DISPLAY");
    const std::string wayland =
        waylandDisplay == nullptr || waylandDisplay[0] == '\0'
            ? std::string("WAYLAND_DISPLAY is not set")
            : "no Wayland compositor answers at WAYLAND_DISPLAY=" + std::string(waylandDisplay);
    std::fprintf(stderr,
                 "%s: no display: %s and %s; run it on a desktop or set DISPLAY or "
                 "WAYLAND_DISPLAY to a running one (e.g. DISPLAY=:0), or make a video with "
                 "--render show.mp4\n",
                 programName(), x.c_str(), wayland.c_str());
}

const char* otherVideoDrivers() {
    return "x11, wayland";
}

void endIfDisplayLost(const std::string& videoDriver) {
    if (videoDriver != "wayland") {
        return;
    }
    const WaylandProbe compositor = WaylandProbe::fromEnvironment();
    const DisplayProbe::Connection own = compositor.ownConnection();
    // A closed connection counts as lost without asking: a compositor started since at the same
    // address would answer for the dead one.
    if (own == DisplayProbe::Connection::open ||
        (own == DisplayProbe::Connection::none && compositor.answers(probeTimeoutMs))) {
        return;
    }
    std::fprintf(stderr, "%s: lost the connection to the display %s\n", programName(),
                 compositor.display.c_str());
    // _Exit flushes no stdio buffers and runs no exit hooks, so pending output is written first.
    std::fflush(nullptr);
    std::_Exit(1);
}
