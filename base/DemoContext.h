// The one record of per-run state that every scene and effect borrows by pointer.
#pragma once

#include <SDL.h>

#include <array>
#include <string>

#include "base/ImageSet.h"
#include "base/MusicTrack.h"

struct DemoContext {
    SDL_Surface* screen;  // the video surface, owned by SDL; every drawing targets it
    ImageSet images;      // the twelve decoded images
    MusicTrack music;     // the soundtrack
    int width;            // screen width in pixels, 640
    int height;           // screen height in pixels, 480
    bool running;         // cleared by Escape, a quit request or the end of the show
    SDL_Event event;      // the last event polled; starts cleared (type 0)
    float elapsedSeconds; // seconds since the previous frame; 0 before the first frame
    // 0 the greetings, 1 the credits, 2 the SDL text. Set once; scrollers point into them.
    std::array<std::string, 3> scrollTexts;

    // Needs SDL initialised with the video mode set. Decodes the images, opens the audio
    // and loads the music, sets the texts, then starts running.
    DemoContext(SDL_Surface* screenSurface, int screenWidth, int screenHeight);
    DemoContext(const DemoContext&) = delete;
    DemoContext& operator=(const DemoContext&) = delete;

    // Takes at most one event from SDL's queue; Escape pressed or a quit request clears
    // `running`. Every other event is ignored.
    void pollEvent();
    // True when the last event polled is Escape pressed or a quit request: the viewer, not
    // the end of the show, stopped the run.
    bool quitRequested() const;
};
