#include "core/Demo.h"

#include <cstdio>
#include <cstdlib>

#include "core/DemoContext.h"
#include "core/DemoEnd.h"
#include "core/SceneSequence.h"
#include "effects/HoppingLogo.h"

int runDemo(const DemoOptions& options) {
    const std::function<Uint32()> readTicks =
        options.readTicks ? options.readTicks : std::function<Uint32()>(SDL_GetTicks);

    // Start-up. From here on every way out of the program shuts SDL down.
    std::atexit(SDL_Quit);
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
        HoppingLogo overlayLogo(&context, context.images.smallLogo, 15, 15, 0.45454547f, 0.0018f,
                                10.0f);
        SceneSequence scenes(&context);
        DemoEnd end(&context);
        std::srand(254873); // nothing before this point draws a random number
        context.elapsedSeconds = 0.0f;
        if (context.music.loaded) {
            context.music.play();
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

            // Reads the state after the scene step, so the logo first shows in the frame
            // that ends the dissolve.
            if (scenes.sequenceState >= SceneSequence::overlayFrom) {
                overlayLogo.update();
            }

            lastFrameTime = t;
            if (options.onFrame) {
                options.onFrame(FrameInfo{&context, scenes.sequenceState, &scenes, t, frame});
            }
            if (options.flip) {
                SDL_Flip(screen);
            }
        }
    } // the current scene, the images and the music are released here, before SDL goes
    SDL_Quit();
    return 0;
}
