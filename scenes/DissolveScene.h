// PLACEHOLDER until the real scene lands: a black screen that counts its time down.
#pragma once

struct DemoContext;

struct DissolveScene {
    DemoContext* context; // not owned
    float remaining;      // seconds left

    DissolveScene(DemoContext* context, float duration);
    bool update();
};
