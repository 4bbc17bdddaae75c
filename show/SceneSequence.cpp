/*
 * Plays six scenes in a row, keeping just the current one alive. update steps that scene; when it
 * reports its end, it is deleted, the next is built and sequenceState goes up, which picks the
 * branch for the following frame. framesOnClock builds no scenes: it replays the count-downs
 * against given clock readings to find how many frames a pass takes.
 */
#include "show/SceneSequence.h"

#include "show/Demo.h"

namespace {

// One frame of `scene`; when it reports its end, deletes it and builds `next`.
template <typename Scene, typename Next>
bool updateThenHandOver(Scene*& scene, Next*& next, DemoContext* context, float seconds) {
    if (!scene->update()) {
        return false;
    }
    // The old scene goes before the new one is built, so two never exist at once; the null keeps
    // the destructor from deleting it again.
    delete scene;
    scene = nullptr;
    next = new Next(context, seconds);
    return true;
}

} // namespace

SceneSequence::SceneSequence(DemoContext* context_)
    : context(context_), sequenceState(0), burst(new BurstScene(context_, burstSeconds)),
      credits(nullptr), dissolve(nullptr), circles(nullptr), starfield(nullptr),
      landscape(nullptr) {}

SceneSequence::~SceneSequence() {
    delete burst;
    delete credits;
    delete dissolve;
    delete circles;
    delete starfield;
    delete landscape;
}

void SceneSequence::update() {
    bool finished = false;
    switch (sequenceState) {
    case 0:
        finished = updateThenHandOver(burst, credits, context, creditsSeconds);
        break;
    case 1:
        finished = updateThenHandOver(credits, dissolve, context, dissolveSeconds);
        break;
    case 2:
        finished = updateThenHandOver(dissolve, circles, context, circlesSeconds);
        break;
    case 3:
        finished = updateThenHandOver(circles, starfield, context, starfieldSeconds);
        break;
    case 4:
        finished = updateThenHandOver(starfield, landscape, context, landscapeSeconds);
        break;
    case 5:
        finished = landscape->update();
        if (finished) {
            delete landscape;
            landscape = nullptr;
        }
        break;
    // State 6 lands here: nothing is left to step, and finished stays false, so the state stays at
    // 6.
    default:
        break;
    }
    if (finished) {
        ++sequenceState;
    }
}

unsigned SceneSequence::framesOnClock(const std::function<Uint32(unsigned frame)>& frameTime) {
    static constexpr float durations[over] = {burstSeconds,   creditsSeconds,   dissolveSeconds,
                                              circlesSeconds, starfieldSeconds, landscapeSeconds};
    unsigned state = 0;
    float remaining = durations[0];
    Uint32 lastFrameTime = 0;
    for (unsigned frame = 0;; ++frame) {
        const Uint32 t = frameTime(frame);
        const float elapsed = elapsedSecondsBetween(lastFrameTime, t);
        lastFrameTime = t;
        if (state == over) {
            return frame + 1; // the end step's frame is the last
        }
        // As every scene's update ends: the count-down falls after the frame is drawn, and a
        // new scene starts counting in the next frame.
        remaining = remaining - elapsed;
        // With readings 0, 1000, 2000 and so on, the burst's 3.6 s falls to -0.4 at frame 4; the
        // overshoot is dropped and the credits count their full 18 s from frame 5.
        if (remaining <= 0.0f) {
            ++state;
            if (state < over) {
                remaining = durations[state];
            }
        }
    }
}
