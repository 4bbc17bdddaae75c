// PLACEHOLDER until the real scene lands: a black screen that counts its time down.
#pragma once

struct DemoContext;

struct StarfieldScene {
    DemoContext* context; // not owned
    float remaining;      // seconds left

    StarfieldScene(DemoContext* context, float duration);
    bool update();
};
