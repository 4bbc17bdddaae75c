// The step after the last scene: ends the frame loop.
#pragma once

#include "base/DemoContext.h"

struct DemoEnd {
    DemoContext* context; // not owned

    explicit DemoEnd(DemoContext* context_) : context(context_) {}

    void run() { context->running = false; }
};
