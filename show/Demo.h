// The whole life of the demo: start-up, the frame loop, shut-down.
#pragma once

#include <SDL.h>

#include <functional>

struct DemoContext;
struct SceneSequence;

// What a frame hook sees, after the scene and the overlay have drawn and before the flip.
// The pointers are good only during the call: the context ends with the run, the scenes with
// the pass. A pass is the whole show; it ends the run too unless looping.
struct FrameInfo {
    DemoContext* context;        // clearing context->running ends the pass after this frame
    unsigned sequenceState;      // after this frame's scene step
    const SceneSequence* scenes; // which scene object exists now
    Uint32 time;                 // ms from the pass's start ticks to this frame's clock reading
    unsigned frame;              // 0 for the first frame of each pass
    unsigned pass;               // 0; with `loop`, one more at each start over
};

struct DemoOptions {
    // The one clock of the frame loop, read once before the first frame and once at the top
    // of every frame. Empty: SDL_GetTicks. Tests and the offline render script it.
    std::function<Uint32()> readTicks;
    Uint32 videoFlags = SDL_FULLSCREEN | SDL_DOUBLEBUF;
    // A window this many times the screen size (sdl12-compat scales each flip up to it), made
    // smaller, with one line on standard error, when it would not fit the display. 1: the
    // window is the screen's size, or whatever SDL12COMPAT_WINDOW_SCALING already says.
    unsigned windowScale = 1;
    // Called once per frame just before the flip; empty for a plain run.
    std::function<void(const FrameInfo&)> onFrame;
    // Longest wait in ms from the last frame, or from an exit() at start-up, to the end of the
    // process, whatever SDL's drivers do as they shut down (platform/ShutdownGuard.h). 0: no bound,
    // for runs inside a process that goes on afterwards, as in the tests.
    unsigned shutdownBoundMs = 0;
    // Longest wait in ms for each start-up step that may wait on the system (starting SDL and
    // its sound, the video mode, opening the sound device); past it the program ends with a line
    // naming the step. Until the first frame SIGINT and SIGTERM end it with status 0
    // (platform/ShutdownGuard.h). 0: no bound, as in the tests.
    unsigned startStepBoundMs = 0;
    // After the landscape the show starts over, exactly as at its first start, until Escape
    // or a quit request. Off: the end of the show ends the run.
    bool loop = false;
    // Flips keep step with the display's refresh where a display paces them (show/FramePacer.h:
    // not on the dummy and off-screen drivers). Off: every flip goes at once, as fast as the
    // machine draws (--no-vsync, and the tests).
    bool waitForRefresh = false;
    // False: frames are not shown, only handed to onFrame (the offline render, which would
    // otherwise spend half a millisecond a frame presenting them to the dummy driver).
    bool flip = true;
};

// The random generator's seed, set at the start of every pass of the show.
constexpr unsigned showSeed = 254873;

// The screen size, handed both to the video mode and to the context.
constexpr int screenWidth = 640;
constexpr int screenHeight = 480;

// A frame's elapsed seconds from the previous and the current clock readings (ms since the
// start ticks). The unsigned difference survives a wrap of the 32-bit tick counter; the
// milliseconds become seconds in single precision.
inline float elapsedSecondsBetween(Uint32 lastFrameTime, Uint32 frameTime) {
    const Uint32 d = frameTime - lastFrameTime;
    return static_cast<float>(d) * 0.001f;
}

// Runs the show and returns 0 at its end (with `loop`, never) or on Escape or a quit request.
// Start-up failures end the program inside: "SDL_Init failed." or "Setting up screen failed."
// on standard output and exit(1); no display (neither an X server nor a Wayland compositor
// answers, so SDL fell back to a driver without one or, SDL 3, did not start, and
// SDL_VIDEODRIVER did not ask for a driver) one line on standard error and exit(1); no audio
// device one line on standard error and exit(-8). With a start-up bound, a step that does not
// return in time ends it with one line on standard error: status 248 (-8) for SDL's sound and
// the sound device, 1 for the rest; SIGINT or SIGTERM before the first frame with status 0.
// A quit request from SDL's Wayland driver whose compositor no longer answers is a lost
// display: one line on standard error and status 1.
int runDemo(const DemoOptions& options);
