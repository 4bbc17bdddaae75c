#include "show/Demo.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <thread>

#include <unistd.h>

#include "base/DemoContext.h"
#include "base/ProgramName.h"
#include "effects/HoppingLogo.h"
#include "platform/BareScreen.h"
#include "platform/DisplayProbe.h"
#include "platform/SeatlessWayland.h"
#include "platform/ShutdownGuard.h"
#include "platform/SoftwareGl.h"
#include "platform/SoundServerProbe.h"
#include "platform/StandardStreams.h"
#include "platform/WaylandProbe.h"
#include "show/DemoEnd.h"
#include "show/FramePacer.h"
#include "show/SceneSequence.h"

namespace {

// True when SDL_VIDEODRIVER names a driver: the user's choice (the dummy driver of the tests
// included) is taken as it is, and a driver that fails to start is SDL's failure to report.
bool videoDriverAsked() {
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    return asked != nullptr && asked[0] != '\0';
}

// The name of the video driver SDL has started ("x11", "wayland", "offscreen"...), or "".
std::string startedVideoDriver() {
    char driver[32] = "";
    return SDL_VideoDriverName(driver, sizeof driver) != nullptr ? driver : "";
}

// True when SDL has started without a display to show anything on. With no X server (DISPLAY
// unset, or naming one that does not answer) and no Wayland compositor, SDL 2 quietly picks
// its off-screen driver, and the show would play its music to a picture nobody sees.
bool startedWithoutDisplay() {
    if (videoDriverAsked()) {
        return false;
    }
    const std::string driver = startedVideoDriver();
    return driver == "offscreen" || driver == "dummy";
}

// True when SDL_Init has failed because there is nothing to show on: SDL 3 refuses to start
// where SDL 2 takes its off-screen driver. Neither an X server nor a Wayland compositor
// answers, and no driver was asked for.
bool failedWithoutDisplay() {
    constexpr int probeTimeoutMs = 500;
    return !videoDriverAsked() && !DisplayProbe::fromEnvironment().answers(probeTimeoutMs) &&
           !WaylandProbe::fromEnvironment().answers(probeTimeoutMs);
}

// The one line for a start without a display: what is missing on each way to one, and the
// ways on.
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

// A quit request is the viewer's, or SDL's Wayland driver telling that its connection to the
// compositor broke: it has no other way to say so. SDL's own connection is looked at first
// (closed: the compositor has gone, or has dropped this program); where it cannot be found the
// compositor the show started on is asked, and one that no longer answers has gone. A lost
// compositor ends the run as a lost X display does, with status 1, one line and no SDL_Quit,
// which would only talk to the dead connection.
struct WaylandWatch {
    bool watching = false; // the show runs on SDL's Wayland driver
    WaylandProbe compositor = {};

    static WaylandWatch ofStartedDriver() {
        WaylandWatch watch;
        watch.watching = startedVideoDriver() == "wayland";
        if (watch.watching) {
            watch.compositor = WaylandProbe::fromEnvironment();
        }
        return watch;
    }

    void endIfLost(const DemoContext& context) const {
        constexpr int probeTimeoutMs = 500;
        if (!watching || context.event.type != SDL_QUIT) {
            return;
        }
        const DisplayProbe::Connection own = compositor.ownConnection();
        if (own == DisplayProbe::Connection::open ||
            (own == DisplayProbe::Connection::none && compositor.answers(probeTimeoutMs))) {
            return;
        }
        std::fprintf(stderr, "%s: lost the connection to the display %s\n", programName(),
                     compositor.display.c_str());
        std::fflush(nullptr);
        _exit(1);
    }
};

// The largest window scale up to `wanted` whose window fits the display SDL has started on,
// at least 1; one line on standard error when it is less than `wanted`. A display of unknown
// size takes `wanted` as it is.
unsigned fittingWindowScale(unsigned wanted) {
    const SDL_VideoInfo* display = SDL_GetVideoInfo();
    if (display == nullptr || display->current_w <= 0 || display->current_h <= 0) {
        return wanted;
    }
    const unsigned across = static_cast<unsigned>(display->current_w / screenWidth);
    const unsigned down = static_cast<unsigned>(display->current_h / screenHeight);
    const unsigned fits = std::max(1u, std::min(across, down));
    if (fits >= wanted) {
        return wanted;
    }
    std::fprintf(stderr,
                 "%s: a %ux%u window does not fit the %dx%d display: --scale %u (%ux%u) "
                 "instead\n",
                 programName(), wanted * screenWidth, wanted * screenHeight, display->current_w,
                 display->current_h, fits, fits * screenWidth, fits * screenHeight);
    return fits;
}

// Shows the frame as the pacer has it: flipped, or skipped where the window shows nothing or a
// flip was just held; then waits, where the pacer says so, for the next refresh.
void presentFrame(SDL_Surface* screen, FramePacer& pacer) {
    using Clock = FramePacer::Clock;
    if (pacer.pacing == FramePacing::none) {
        SDL_Flip(screen);
        return;
    }
    const unsigned appState = SDL_GetAppState();
    const Clock::time_point before = Clock::now();
    const bool flips = pacer.flipsNow(before, appState);
    Clock::duration took{};
    Clock::duration busy{};
    if (flips) {
        const std::clock_t cpuBefore = std::clock(); // the process's, all threads (POSIX)
        SDL_Flip(screen);
        took = Clock::now() - before;
        busy = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
            static_cast<double>(std::clock() - cpuBefore) / CLOCKS_PER_SEC));
    }
    const Clock::time_point now = Clock::now();
    const Clock::time_point until = pacer.frameDone(now, flips, appState, took, busy);
    if (until > now) {
        std::this_thread::sleep_until(until);
    }
}

// One pass of the show, from the burst to the end step, as if the program had just started:
// a fresh overlay logo and first scene, the generator seeded again and new start ticks, at the
// start of the music or of its next loop. Returns when `running` is cleared: by the end step, Escape or a quit
// request.
void playShow(DemoContext& context, const std::function<Uint32()>& readTicks,
              const DemoOptions& options, FramePacer& pacer, unsigned pass) {
    HoppingLogo overlayLogo(&context, context.images.smallLogo, 15, 15, 0.45454547f, 0.0018f,
                            10.0f);
    SceneSequence scenes(&context);
    DemoEnd end(&context);
    std::srand(showSeed); // nothing before this point draws a random number
    context.event = SDL_Event{};
    context.elapsedSeconds = 0.0f;
    // On the real clock with music on a device someone hears, the show counts from the moment
    // the music's first sample sounds (each later pass from the moment its next loop starts:
    // the mixer runs the file's end into its start without a seam), on a clock that waits for
    // the sound when the device stalls. A scripted clock (the tests, the render) and a device
    // that plays to no one (dummy, disk: --mute) read the start ticks once, as without music.
    const bool followsMusic = context.music.loaded && !options.readTicks && context.music.heard;
    const std::function<Uint32()> showTicks =
        followsMusic ? std::function<Uint32()>([&context] { return context.music.showTicks(); })
                     : readTicks;
    Uint32 startTicks = 0;
    if (followsMusic) {
        startTicks =
            pass == 0 ? context.music.playTimed(options.loop) : context.music.nextLoopTicks();
        while (static_cast<Sint32>(showTicks() - startTicks) < 0) {
            SDL_Delay(1);
        }
    } else {
        if (context.music.loaded && pass == 0) {
            context.music.play(); // it loops by itself from here on
        }
        startTicks = readTicks();
    }
    // Paced, each frame reads the clock ahead by the time it takes to show (FramePacer.h): the
    // first frame of a pass moves by as much more.
    const Uint32 lead = pacer.clockLeadMs();
    Uint32 lastFrameTime = 0;

    for (unsigned frame = 0; context.running; ++frame) {
        const Uint32 t = showTicks() - startTicks + lead;
        context.elapsedSeconds = elapsedSecondsBetween(lastFrameTime, t);

        context.pollEvent(); // Escape or quit: this frame still runs to its end

        if (scenes.sequenceState < SceneSequence::over) {
            scenes.update();
        } else {
            end.run();
        }

        // Reads the state after the scene step, so the logo first shows in the frame that
        // ends the dissolve.
        if (scenes.sequenceState >= SceneSequence::overlayFrom) {
            overlayLogo.update();
        }

        lastFrameTime = t;
        if (options.onFrame) {
            options.onFrame(FrameInfo{&context, scenes.sequenceState, &scenes, t, frame, pass});
        }
        if (options.flip) {
            presentFrame(context.screen, pacer);
        }
    }
}

} // namespace

int runDemo(const DemoOptions& options) {
    const std::function<Uint32()> readTicks =
        options.readTicks ? options.readTicks : std::function<Uint32()>(SDL_GetTicks);

    // Start-up. From here on every way out of the program shuts SDL down, and no step waits
    // for ever (a display or a sound server that stopped answering): each has its bound.
    std::atexit(SDL_Quit);
    const ShutdownGuard guard(options.shutdownBoundMs, options.startStepBoundMs);
    preferSoftwareGlWithoutGpu(); // no GPU probing noise on standard error
    const std::string bound = " did not return within " +
                              std::to_string((options.startStepBoundMs + 999) / 1000) + " s";
    // SDL's sound starts apart from the rest, so that a sound server that does not answer is
    // told apart from a display that does not, and ends like any other missing sound device.
    guard.beginStep(("starting SDL" + bound +
                     " (does the display answer?); try again, or pick another video driver "
                     "with SDL_VIDEODRIVER (x11, wayland)")
                        .c_str(),
                    1);
    constexpr int seatProbeTimeoutMs = 500;
    const SeatlessWayland seatless = SeatlessWayland::find(seatProbeTimeoutMs);
    if (seatless.way == SeatlessWayland::Way::cannotShow) {
        std::fprintf(stderr, "%s: %s\n", programName(), seatless.line.c_str());
        std::exit(1);
    }
    if (seatless.way == SeatlessWayland::Way::useX11) {
        std::fprintf(stderr, "%s: %s\n", programName(), seatless.line.c_str());
        setenv("SDL_VIDEODRIVER", "x11", 1);
    }
    // A failed start is a failure to the shell too: status 1, not 0.
    if (SDL_Init(SDL_INIT_EVERYTHING & ~SDL_INIT_AUDIO) == -1) {
        if (failedWithoutDisplay()) {
            reportNoDisplay();
        } else {
            startFailureMessage("SDL_Init failed.\n");
        }
        std::exit(1);
    }
    guard.endStep();
    if (startedWithoutDisplay()) {
        reportNoDisplay();
        std::exit(1); // before the sound device opens and the music starts
    }
    guard.beginStep(noSoundDeviceLine("starting SDL's sound" + bound +
                                      "; is the sound server hung?")
                        .c_str(),
                    -8);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == -1) {
        startFailureMessage("SDL_Init failed.\n");
        std::exit(1);
    }
    guard.endStep();
    SDL_ShowCursor(SDL_DISABLE);
    FramePacer pacer;
    const char* waylandDisplay = std::getenv("WAYLAND_DISPLAY");
    pacer.pacing = framePacingFor(startedVideoDriver(), options.waitForRefresh,
                                  waylandDisplay != nullptr && waylandDisplay[0] != '\0');
    // Read by sdl12-compat when the video mode is set. A value the viewer set stays where SDL
    // is to wait; in a Wayland session SDL's wait is off, the clock's takes its place.
    if (pacer.pacing == FramePacing::driver) {
        setenv("SDL12COMPAT_SYNC_TO_VBLANK", "1", 0);
    } else if (pacer.pacing == FramePacing::clock) {
        setenv("SDL12COMPAT_SYNC_TO_VBLANK", "0", 1);
    }
    if (options.windowScale > 1) {
        // Read by sdl12-compat when the video mode is set: the window grows, the screen
        // surface stays 640x480.
        const unsigned scale = fittingWindowScale(options.windowScale);
        setenv("SDL12COMPAT_WINDOW_SCALING", std::to_string(scale).c_str(), 1);
    }
    // The display's size, before the mode is set: what full screen must fill.
    const SDL_VideoInfo* desktop = SDL_GetVideoInfo();
    const int desktopWidth = desktop != nullptr ? desktop->current_w : 0;
    const int desktopHeight = desktop != nullptr ? desktop->current_h : 0;
    guard.beginStep(("setting the video mode" + bound +
                     " (does the display answer?); try --windowed, or another video driver "
                     "with SDL_VIDEODRIVER (x11, wayland)")
                        .c_str(),
                    1);
    SDL_Surface* screen = SDL_SetVideoMode(screenWidth, screenHeight, 24, options.videoFlags);
    if (screen == nullptr) {
        startFailureMessage("Setting up screen failed.\n");
        std::exit(1);
    }
    if ((options.videoFlags & SDL_FULLSCREEN) != 0) {
        fillScreenWithoutWindowManager(desktopWidth, desktopHeight);
    }
    guard.endStep();
    const WaylandWatch wayland = WaylandWatch::ofStartedDriver();
    {
        // The context opens the sound device (the images before it take a few ms).
        guard.beginStep(
            noSoundDeviceLine("opening it" + bound + "; is the sound server hung?").c_str(), -8);
        DemoContext context(screen, screenWidth, screenHeight);
        guard.endStep();
        // A sound server gone from under the device is found by its closed connection.
        auto soundServer = std::make_shared<SoundServerProbe>(SoundServerProbe::fromEnvironment());
        context.music.serverGone = [soundServer] { return soundServer->gone(); };
        context.music.serverMayBeBack = [soundServer] { return soundServer->mayBeBack(); };
        SDL_WM_SetCaption("Demo time! :3", nullptr);
        guard.started(); // SIGINT and SIGTERM are quit requests for the frame loop again
        for (unsigned pass = 0; context.running; ++pass) {
            playShow(context, readTicks, options, pacer, pass);
            // Looping, only Escape or a quit request ends the run; the end step starts over.
            if (options.loop && !context.quitRequested()) {
                context.running = true;
            }
        }
        wayland.endIfLost(context);
        // Escape or a quit request: the picture and the sound go now, with the process, and
        // what the sound server still holds is dropped, not played out.
        if (context.quitRequested()) {
            guard.leaveNow(0);
        }
        // The end of the show (or a run inside a test): nothing more is mixed; what the
        // device holds still plays while it closes.
        context.music.stopSound();
        guard.arm(0);
    } // the images and the music are released here, before SDL goes
    SDL_Quit();
    return 0;
}
