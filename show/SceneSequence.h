// The show: six scenes in a fixed order, each with its length. Exactly one scene exists at a
// time, on the heap; the sequence builds the next one in the frame in which the current one
// reports its end, and that new scene's first update comes in the next frame.
#pragma once

#include <SDL.h>

#include <functional>

#include "scenes/BurstScene.h"
#include "scenes/CirclesScene.h"
#include "scenes/CreditsScene.h"
#include "scenes/DissolveScene.h"
#include "scenes/LandscapeScene.h"
#include "scenes/StarfieldScene.h"

struct DemoContext;

struct SceneSequence {
    // The scenes' lengths in seconds, in their order; they add up to 101 s.
    static constexpr float burstSeconds = 3.6f;
    static constexpr float creditsSeconds = 18.0f;
    static constexpr float dissolveSeconds = 4.0f;
    static constexpr float circlesSeconds = 20.4f;
    static constexpr float starfieldSeconds = 25.0f;
    static constexpr float landscapeSeconds = 30.0f;

    // States 0 to 5 name the current scene in the order above; 6 is the end of the show.
    static constexpr unsigned over = 6;
    // From this state on the overlay logo is drawn: the dissolve has finished.
    static constexpr unsigned overlayFrom = 3;

    DemoContext* context;   // not owned
    unsigned sequenceState; // 0 to 6
    BurstScene* burst;      // the current scene, the others null
    CreditsScene* credits;
    DissolveScene* dissolve;
    CirclesScene* circles;
    StarfieldScene* starfield;
    LandscapeScene* landscape;

    // Builds the first scene; state 0.
    explicit SceneSequence(DemoContext* context);
    // Deletes whatever scene is current when the run ends early.
    ~SceneSequence();
    SceneSequence(const SceneSequence&) = delete;
    SceneSequence& operator=(const SceneSequence&) = delete;

    // One frame of the current scene (states 0 to 5). When it reports its end, deletes it,
    // builds the next scene and moves the state on by one.
    void update();

    // Frames a whole pass of the show runs, the end step's frame included, when frame k's clock
    // reads frameTime(k) ms after the start ticks. Nothing is drawn: the frame times, their
    // single-precision elapsed seconds and each scene's count-down are replayed exactly as the
    // frame loop and the scenes step them. frameTime must grow without bound.
    static unsigned framesOnClock(const std::function<Uint32(unsigned frame)>& frameTime);
};
