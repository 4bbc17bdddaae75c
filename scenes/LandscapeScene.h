// PLACEHOLDER until the real scene lands: a black screen that counts its time down.
#pragma once

struct DemoContext;

struct LandscapeScene {
    DemoContext* context; // not owned
    float remaining;      // seconds left

    LandscapeScene(DemoContext* context, float duration);
    bool update();
};
