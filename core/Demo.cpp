#include "core/Demo.h"

#include <cstdio>
#include <cstdlib>

#include "core/DemoContext.h"
#include "core/DemoEnd.h"
#include "core/SceneSequence.h"
#include "core/ShutdownGuard.h"
#include "effects/HoppingLogo.h"

namespace {

// One pass of the show, from the burst to the end step, as if the program had just started:
// a fresh overlay logo and first scene, the generator seeded again, the music from its start
// and new start ticks. Returns when `running` is cleared: by the end step, Escape or a quit
// request.
void playShow(DemoContext& context, const std::function<Uint32()>& readTicks,
              const DemoOptions& options, unsigned pass) {
    HoppingLogo overlayLogo(&context, context.images.smallLogo, 15, 15, 0.45454547f, 0.0018f,
                            10.0f);
    SceneSequence scenes(&context);
    DemoEnd end(&context);
    std::srand(254873); // nothing before this point draws a random number
    context.event = SDL_Event{};
    context.elapsedSeconds = 0.0f;
    if (context.music.loaded) {
        context.music.play(); // from its start, so it stays on the scene changes
    }
    const Uint32 startTicks = readTicks();
    Uint32 lastFrameTime = 0;

    for (unsigned frame = 0; context.running; ++frame) {
        const Uint32 t = readTicks() - startTicks;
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
            SDL_Flip(context.screen);
        }
    }
}

} // namespace

int runDemo(const DemoOptions& options) {
    const std::function<Uint32()> readTicks =
        options.readTicks ? options.readTicks : std::function<Uint32()>(SDL_GetTicks);

    // Start-up. From here on every way out of the program shuts SDL down.
    std::atexit(SDL_Quit);
    const ShutdownGuard guard(options.shutdownBoundMs); // no way out waits for ever
    if (SDL_Init(SDL_INIT_EVERYTHING) == -1) {
        std::fputs("SDL_Init failed.\n", stdout);
        std::exit(0);
    }
    SDL_ShowCursor(SDL_DISABLE);
    SDL_Surface* screen = SDL_SetVideoMode(screenWidth, screenHeight, 24, options.videoFlags);
    if (screen == nullptr) {
        std::fputs("Setting up screen failed.\n", stdout);
        std::exit(0);
    }
    {
        DemoContext context(screen, screenWidth, screenHeight);
        SDL_WM_SetCaption("Demo time! :3", nullptr);
        for (unsigned pass = 0; context.running; ++pass) {
            playShow(context, readTicks, options, pass);
            // Looping, only Escape or a quit request ends the run; the end step starts over.
            if (options.loop && !context.quitRequested()) {
                context.running = true;
            }
        }
        guard.arm(0);
    } // the images and the music are released here, before SDL goes
    SDL_Quit();
    return 0;
}
