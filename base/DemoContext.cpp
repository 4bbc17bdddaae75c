/*
 * Builds the shared run state and turns SDL's event queue into the `running` flag, one event per
 * call.
 */
#include "base/DemoContext.h"

// Members initialise in declaration order: the images decode before the audio opens.
DemoContext::DemoContext(SDL_Surface* screenSurface, int screenWidth, int screenHeight)
    : screen(screenSurface), images(), music(), width(screenWidth), height(screenHeight),
      running(true), event(), elapsedSeconds(0.0f),
      scrollTexts{"GREETINGS TO EVERYONE AT KIRVALOTT 1 BRAMBLEFEST IS GREAT 0",
                  "VORK, NOT SUPER, PRESENTS 1BRIGHT WOBBLE ZOO1    CODE BY KORVANE, MUSIC BY "
                  "ZERV, GRAPHICS BY MOLBE AND KORVANE1",
                  "THIS IS MADE ENTIRELY WITH SDL. THE NEXT RELEASE WILL BE SOMETHING ON A "
                  "RASPBERRY PI, WITH PROPER ACCELERATION... HOPEFULLY.    THIS IS ALL I HAVE "
                  "FOR NOW. SORRY FOR BUGGY EFFECT, HAD NO TIME."} {}

void DemoContext::pollEvent() {
    // An empty queue leaves `event` untouched, so a quit stays readable through quitRequested()
    // until another event replaces it.
    SDL_PollEvent(&event);
    if (quitRequested()) {
        running = false;
    }
}

bool DemoContext::quitRequested() const {
    return event.type == SDL_QUIT ||
           (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE);
}
