#include "show/Demo.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "base/DemoContext.h"
#include "base/ProgramName.h"
#include "effects/HoppingLogo.h"
#include "platform/BareScreen.h"
#include "platform/DisplayCheck.h"
#include "platform/Environment.h"
#include "platform/FramePace.h"
#include "platform/ProcessTime.h"
#include "platform/SeatlessWayland.h"
#include "platform/ShutdownGuard.h"
#include "platform/SoftwareGl.h"
#include "platform/SoundServerWatch.h"
#include "platform/StandardStreams.h"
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
// where SDL 2 takes its off-screen driver. No display answers, and no driver was asked for.
bool failedWithoutDisplay() {
    return !videoDriverAsked() && noDisplayAnswers();
}

// The advice of a start-up line that names the video drivers: `leadIn` and the drivers
// SDL_VIDEODRIVER can pick here, or nothing where there are none.
std::string videoDriverAdvice(const char* leadIn) {
    const std::string drivers = otherVideoDrivers();
    return drivers.empty() ? "" : leadIn + std::string(" with SDL_VIDEODRIVER (") + drivers + ")";
}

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
        const double cpuBefore = processCpuSeconds(); // all threads
        SDL_Flip(screen);
        took = Clock::now() - before;
        busy = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(processCpuSeconds() - cpuBefore));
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
            frameFlipped();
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
    guard.beginStep(("starting SDL" + bound + " (does the display answer?); try again" +
                     videoDriverAdvice(", or pick another video driver"))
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
        setEnvironment("SDL_VIDEODRIVER", "x11", true);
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
        setEnvironment("SDL12COMPAT_SYNC_TO_VBLANK", "1", false);
    } else if (pacer.pacing == FramePacing::clock) {
        setEnvironment("SDL12COMPAT_SYNC_TO_VBLANK", "0", true);
    }
    if (options.windowScale > 1) {
        // Read by sdl12-compat when the video mode is set: the window grows, the screen
        // surface stays 640x480.
        const unsigned scale = fittingWindowScale(options.windowScale);
        setEnvironment("SDL12COMPAT_WINDOW_SCALING", std::to_string(scale).c_str(), true);
    }
    // The display's size, before the mode is set: what full screen must fill.
    const SDL_VideoInfo* desktop = SDL_GetVideoInfo();
    const int desktopWidth = desktop != nullptr ? desktop->current_w : 0;
    const int desktopHeight = desktop != nullptr ? desktop->current_h : 0;
    guard.beginStep(("setting the video mode" + bound +
                     " (does the display answer?); try --windowed" +
                     videoDriverAdvice(", or another video driver"))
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
    const std::string videoDriver = startedVideoDriver();
    {
        // The context opens the sound device (the images before it take a few ms).
        guard.beginStep(
            noSoundDeviceLine("opening it" + bound + "; is the sound server hung?").c_str(), -8);
        DemoContext context(screen, screenWidth, screenHeight);
        guard.endStep();
        // A sound server gone from under the device is found by its closed connection.
        const SoundServerWatch soundServer = watchSoundServer();
        context.music.serverGone = soundServer.gone;
        context.music.serverMayBeBack = soundServer.mayBeBack;
        SDL_WM_SetCaption("Demo time! :3", nullptr);
        guard.started(); // SIGINT and SIGTERM are quit requests for the frame loop again
        for (unsigned pass = 0; context.running; ++pass) {
            playShow(context, readTicks, options, pacer, pass);
            // Looping, only Escape or a quit request ends the run; the end step starts over.
            if (options.loop && !context.quitRequested()) {
                context.running = true;
            }
        }
        if (context.event.type == SDL_QUIT) {
            endIfDisplayLost(videoDriver);
        }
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
