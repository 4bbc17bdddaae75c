// Eats the previous scene's picture away: every frame four small black squares appear at
// random places, jump up and to one side, then fall. Nothing clears the screen, so every
// square leaves a black trail.
#pragma once

#include <SDL.h>

#include "effects/ParticleField.h"

struct DemoContext;

struct DissolveScene {
    DemoContext* context;      // not owned
    SDL_Surface* squareSprite; // 4x4 black, in the screen's format; owned, freed with the scene
    ParticleField squares;     // the squares; its `speed` is not used
    float remaining;           // seconds left

    DissolveScene(DemoContext* context, float duration);
    ~DissolveScene();
    DissolveScene(const DissolveScene&) = delete;
    DissolveScene& operator=(const DissolveScene&) = delete;

    // Spawns, moves and draws the squares over whatever the screen holds; true once the time
    // is up.
    bool update();
};
