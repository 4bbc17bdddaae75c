// Whether the system has a display for SDL to show on, what to say when it has none, and the
// end of a run whose display has gone. Linux asks the X server and the Wayland compositor
// (DisplayProbe, WaylandProbe); on Windows the desktop is always there.
#pragma once

#include <string>

// True when no display answers: on Linux, neither the X server at DISPLAY nor the Wayland
// compositor at WAYLAND_DISPLAY replies within 500 ms each; on Windows, never.
bool noDisplayAnswers();

// One line on standard error for a start without a display: what is missing on each way to
// one, and the ways on (a running desktop, or a video made with --render).
void reportNoDisplay();

// The other video drivers SDL_VIDEODRIVER can pick, for the start-up lines ("x11, wayland");
// "" where SDL has only the one it took (Windows).
const char* otherVideoDrivers();

// Called after a quit request ended the run on SDL's video driver `videoDriver` ("x11",
// "wayland", "windows"...). A quit request is the viewer's, or SDL's Wayland driver telling
// that its connection to the compositor broke: it has no other way to say so. SDL's own
// connection is looked at first (closed: the compositor has gone, or has dropped this
// program); where it cannot be found the compositor is asked, and one that no longer answers
// has gone. A lost compositor ends the process as a lost X display does: status 1, one line on
// standard error, and no SDL_Quit, which would only talk to the dead connection. Any other
// driver, or a compositor still there: it returns.
void endIfDisplayLost(const std::string& videoDriver);
