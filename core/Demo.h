// The whole life of the demo: start-up, the frame loop, shut-down.
#pragma once

#include <SDL.h>

#include <functional>

struct DemoContext;
struct SceneSequence;

// What a frame hook sees, after the scene and the overlay have drawn and before the flip.
// The pointers are good only during the call: the context and the scenes end with the run.
struct FrameInfo {
    DemoContext* context;   // clearing context->running ends the run after this frame
    unsigned sequenceState; // after this frame's scene step
    const SceneSequence* scenes; // which scene object exists now
    Uint32 time;            // ms from the start ticks to this frame's clock reading
    unsigned frame;         // 0 for the first frame
};

struct DemoOptions {
    // The one clock of the frame loop, read once before the first frame and once at the top
    // of every frame. Empty: SDL_GetTicks. Tests and the offline render script it.
    std::function<Uint32()> readTicks;
    Uint32 videoFlags = SDL_FULLSCREEN | SDL_DOUBLEBUF;
    // Called once per frame just before the flip; empty for a plain run.
    std::function<void(const FrameInfo&)> onFrame;
    // False: frames are not shown, only handed to onFrame (the offline render, which would
    // otherwise spend half a millisecond a frame presenting them to the dummy driver).
    bool flip = true;
};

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

// Runs the show and returns 0 at its end or on Escape. Start-up failures end the program
// inside: "SDL_Init failed." or "Setting up screen failed." on standard output and exit(0);
// no audio device exit(-8).
int runDemo(const DemoOptions& options);
