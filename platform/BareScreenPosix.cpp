#include "platform/BareScreen.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstring>

namespace {

// Set only while the window manager is looked for: a stale check window is no error.
int ignoreErrors(Display*, XErrorEvent*) {
    return 0;
}

// The window named by `owner`'s _NET_SUPPORTING_WM_CHECK, or None.
Window checkWindowOf(Display* display, Window owner, Atom check) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    Window named = None;
    if (XGetWindowProperty(display, owner, check, 0, 1, False, XA_WINDOW, &type, &format, &count,
                           &after, &data) == Success &&
        type == XA_WINDOW && format == 32 && count == 1 && data != nullptr) {
        named = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
    }
    if (data != nullptr) {
        XFree(data);
    }
    return named;
}

// A window manager runs when the root's check window names itself too (a window manager that
// has gone leaves the root's property behind, naming a window that no longer exists).
bool windowManagerRuns(Display* display) {
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) {
        return false; // nobody has ever named the atom on this server
    }
    XSync(display, False); // SDL's requests first, under SDL's own error handler
    int (*previous)(Display*, XErrorEvent*) = XSetErrorHandler(ignoreErrors);
    const Window named = checkWindowOf(display, DefaultRootWindow(display), check);
    const bool runs = named != None && checkWindowOf(display, named, check) == named;
    XSync(display, False);
    XSetErrorHandler(previous);
    return runs;
}

} // namespace

bool fillScreenWithoutWindowManager(int width, int height) {
    char driver[32] = "";
    if (width <= 0 || height <= 0 || SDL_VideoDriverName(driver, sizeof driver) == nullptr ||
        std::strcmp(driver, "x11") != 0) {
        return false;
    }
    SDL_SysWMinfo info;
    std::memset(&info, 0, sizeof info);
    SDL_VERSION(&info.version);
    if (SDL_GetWMInfo(&info) <= 0 || info.subsystem != SDL_SYSWM_X11 ||
        info.info.x11.display == nullptr || info.info.x11.window == None) {
        return false;
    }
    Display* display = info.info.x11.display;
    if (info.info.x11.lock_func != nullptr) {
        info.info.x11.lock_func();
    }
    const bool alone = !windowManagerRuns(display);
    if (alone) {
        XMoveResizeWindow(display, info.info.x11.window, 0, 0, static_cast<unsigned>(width),
                          static_cast<unsigned>(height));
        XRaiseWindow(display, info.info.x11.window);
        XSync(display, False);
    }
    if (info.info.x11.unlock_func != nullptr) {
        info.info.x11.unlock_func();
    }
    return alone;
}
