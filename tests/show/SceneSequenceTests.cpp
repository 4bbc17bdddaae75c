// Each scene's count-down, and the whole show through the real main loop on a scripted clock:
// the scene sequence, its timing, how it ends, and how it starts over when looping.
#include <gtest/gtest.h>

#include <malloc.h>

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "scenes/BurstScene.h"
#include "scenes/CirclesScene.h"
#include "scenes/CreditsScene.h"
#include "scenes/DissolveScene.h"
#include "scenes/LandscapeScene.h"
#include "scenes/StarfieldScene.h"
#include "show/SceneSequence.h"
#include "tests/support/TestSupport.h"

#if defined(__SANITIZE_ADDRESS__) // g++
#define DEMO_ASAN 1
#elif defined(__has_feature) // clang++
#if __has_feature(address_sanitizer)
#define DEMO_ASAN 1
#endif
#endif
#if DEMO_ASAN
// From the sanitizer runtime's allocator interface (g++ ships the runtime, not the header).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

constexpr float durations[6] = {3.6f, 18.0f, 4.0f, 20.4f, 25.0f, 30.0f};

// How many scene objects exist right now.
int liveScenes(const SceneSequence& s) {
    return (s.burst != nullptr) + (s.credits != nullptr) + (s.dissolve != nullptr) +
           (s.circles != nullptr) + (s.starfield != nullptr) + (s.landscape != nullptr);
}

// Checks a finished run against the scene table: each scene counts its duration down by the
// frames' elapsed seconds in single precision and hands over in the frame in which it reaches
// <= 0; the next scene's first update is in the following frame; one frame of state 6 ends
// the run. `maxStep` is the longest frame of the clock script, in seconds.
void expectTheWholeShow(const ObservedRun& run, float maxStep) {
    ASSERT_EQ(run.result, 0);
    ASSERT_FALSE(run.frames.empty());
    unsigned state = 0;
    float remaining = durations[0];
    std::size_t handovers = 0;
    for (std::size_t i = 0; i < run.frames.size(); ++i) {
        const FrameInfo& frame = run.frames[i];
        if (state < 6) {
            remaining = remaining - run.elapsed[i];
            const bool finishes = remaining <= 0.0f;
            if (finishes) {
                ++state;
                ++handovers;
                if (state < 6) {
                    remaining = durations[state];
                }
            }
            ASSERT_EQ(frame.sequenceState, state) << "frame " << i;
        } else {
            // The end step: this is the last frame.
            EXPECT_EQ(frame.sequenceState, 6u);
            EXPECT_EQ(i, run.frames.size() - 1) << "the run goes on after the end step";
        }
    }
    EXPECT_EQ(handovers, 6u);
    EXPECT_EQ(run.frames.back().sequenceState, 6u);
    // 101 s, plus at most one overshooting frame per scene, plus the end frame.
    const double seconds = run.frames.back().time / 1000.0;
    EXPECT_GE(seconds, 101.0 - 0.01);
    EXPECT_LE(seconds, 101.0 + 7 * maxStep + 0.01);
}

// A fresh scene of `duration` seconds, updated on frames of `e` seconds.
struct CountDown {
    const char* what;
    float duration, e;
    int updates;     // the update that reports the end; 0: none of the first 40
    float remaining; // left after it (after the 40th when none ends the scene)
};

// Checks a count-down on one scene: every update before the end leaves more than 0.
template <typename Scene>
void expectCountDown(DemoContext* context, const char* scene, const CountDown& c) {
    SCOPED_TRACE(::testing::Message() << scene << ", " << c.what);
    context->elapsedSeconds = c.e;
    Scene subject(context, c.duration);
    int ended = 0;
    for (int update = 1; update <= 40 && ended == 0; ++update) {
        if (subject.update()) {
            ended = update;
        } else {
            ASSERT_GT(subject.remaining, 0.0f) << "update " << update;
        }
    }
    EXPECT_EQ(ended, c.updates);
    EXPECT_EQ(subject.remaining, c.remaining);
}

} // namespace

// ---- The scenes ----

using SceneTest = HeadlessTest;

// Every scene counts its seconds down by each frame's elapsed time and reports its end in the
// frame that takes it to 0 or below. The values are worked out by hand: all but one are sums of
// powers of two, which floats hold exactly; 0.05f has the digits of 0.1f one power of two lower,
// so 0.1f - 0.05f is 0.05f exactly.
TEST_F(SceneTest, EachCountsDownToZeroOrBelow) {
    const CountDown cases[] = {
        {"ends exactly at 0", 0.5f, 0.25f, 2, 0.0f},
        {"ends exactly at 0 in tenths", 0.1f, 0.05f, 2, 0.0f},
        {"a whole credits scene", 18.0f, 0.5f, 36, 0.0f},
        {"overshoots in one frame", 0.5f, 0.75f, 1, -0.25f},
        {"0.625 and 0.25 left, then overshoots", 1.0f, 0.375f, 3, -0.125f},
        {"an hour-long frame", 1.0f, 3600.0f, 1, -3599.0f},
        {"nothing left: ends at once, without time passing", 0.0f, 0.0f, 1, 0.0f},
        {"no time passing: never ends", 18.0f, 0.0f, 0, 18.0f},
    };
    for (const CountDown& c : cases) {
        expectCountDown<BurstScene>(context, "burst", c);
        expectCountDown<CreditsScene>(context, "credits", c);
        expectCountDown<DissolveScene>(context, "dissolve", c);
        expectCountDown<CirclesScene>(context, "circles", c);
        expectCountDown<StarfieldScene>(context, "starfield", c);
        expectCountDown<LandscapeScene>(context, "landscape", c);
    }
}

// ---- The show ----

TEST(Show, RunsToItsEndOnSixteenMillisecondFrames) {
    ScratchDir silent;
    int maxLive = 0;
    int minLive = 1;
    ObservedRun run = runScripted({16}, 1234, [&](const FrameInfo& frame) {
        const int live = liveScenes(*frame.scenes);
        maxLive = std::max(maxLive, live);
        if (frame.sequenceState < 6) {
            minLive = std::min(minLive, live);
        } else {
            EXPECT_EQ(live, 0) << "the landscape is deleted like the scenes before it";
        }
    });
    expectTheWholeShow(run, 0.016f);
    EXPECT_EQ(maxLive, 1);
    EXPECT_EQ(minLive, 1);
}

TEST(Show, RunsToItsEndOnAnIrregularClock) {
    ScratchDir silent;
    // Zero-length frames, odd lengths and a two-second stall, repeating.
    std::vector<Uint32> steps;
    for (int round = 0; round < 400; ++round) {
        for (Uint32 ms : {0u, 0u, 7u, 33u, 16u, 0u, 1u, 51u, 16u, 17u}) {
            steps.push_back(ms);
        }
        if (round % 40 == 20) {
            steps.push_back(2000);
        }
    }
    steps.push_back(16);                                     // then steady frames to the end
    const ObservedRun run = runScripted(steps, 0xFFFFF000u); // the tick counter wraps early on
    expectTheWholeShow(run, 2.0f);
}

TEST(Show, EscapeInAFrameThatEndsASceneStillBuildsTheNextOne) {
    ScratchDir silent;
    // Find the frame in which the burst finishes, then press Escape so that it is polled in
    // exactly that frame.
    std::size_t handover = 0;
    runScripted({16}, 0, [&](const FrameInfo& frame) {
        if (frame.sequenceState == 1) {
            handover = frame.frame;
            frame.context->running = false;
        }
    });
    ASSERT_GT(handover, 0u);
    const ObservedRun run = runScripted({16}, 0, [&](const FrameInfo& frame) {
        if (frame.frame + 1 == handover) {
            SDL_Event escape{};
            escape.type = SDL_KEYDOWN;
            escape.key.keysym.sym = SDLK_ESCAPE;
            SDL_PushEvent(&escape);
        }
        if (frame.frame == handover) {
            EXPECT_NE(frame.scenes->credits, nullptr);
            EXPECT_EQ(frame.scenes->burst, nullptr);
        }
    });
    EXPECT_EQ(run.result, 0);
    ASSERT_EQ(run.frames.size(), handover + 1);
    EXPECT_EQ(run.frames.back().sequenceState, 1u);
}

namespace {

// Bytes allocated and not freed right now: the sanitizer's count where it replaces malloc,
// otherwise glibc's, in its arenas plus the large blocks it maps on their own (which blocks
// are mapped moves with glibc's threshold, their sum does not). Exact to the byte, unlike the
// resident set size, which moves by whole pages and keeps what was freed.
std::size_t heapBytesInUse() {
#if DEMO_ASAN
    return __sanitizer_get_current_allocated_bytes();
#elif __GLIBC__ > 2 || __GLIBC_MINOR__ >= 33
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#else
    // glibc 2.31 (Debian 11, which the Linux releases' tests are built against) has only the
    // int-sized record; the test's heap stays far below 2 GB.
    const struct mallinfo info = mallinfo();
    return static_cast<std::size_t>(info.uordblks) + static_cast<std::size_t>(info.hblkhd);
#endif
}

// A hash of the screen's visible pixels, row by row (the pitch may pad the rows).
std::size_t screenHash(const SDL_Surface* screen) {
    const std::size_t rowBytes =
        static_cast<std::size_t>(screen->w) * screen->format->BytesPerPixel;
    std::size_t hash = 0;
    for (int y = 0; y < screen->h; ++y) {
        const char* row = static_cast<const char*>(screen->pixels) + y * screen->pitch;
        hash = hash * 1099511628211u ^ std::hash<std::string_view>{}({row, rowBytes});
    }
    return hash;
}

// The last frame of a pass: the end step has run.
bool endsThePass(const FrameInfo& frame) {
    return frame.sequenceState == SceneSequence::over && !frame.context->running;
}

void pushEvent(Uint8 type, SDLKey sym = SDLK_UNKNOWN) {
    SDL_Event event{};
    event.type = type;
    event.key.keysym.sym = sym;
    SDL_PushEvent(&event);
}

} // namespace

// Kiosk mode on a scripted clock whose steps start over with each pass: every frame of every
// pass is the frame of the first pass, at the same time from its start ticks, and the heap
// holds as many bytes after the last pass as after the tenth. (The first passes take the
// process's one-time allocations, such as SDL's audio thread making its buffers on its first
// rounds, which may come after the first pass.)
TEST(Loop, EveryPassDrawsTheFirstPassAgainAndNothingGrows) {
    ScratchDir silent;
    constexpr unsigned warmUpPasses = 10;
    struct Case {
        const char* what;
        unsigned passes; // the heap is compared only when more than warmUpPasses
        // Runs of frames as (count, ms); the last length repeats to the end of the pass.
        std::vector<std::pair<std::size_t, Uint32>> frames;
    } cases[] = {
        // Every scene is built and deleted a hundred times.
        {"a hundred passes of 3 s frames", 100, {{1, 0}, {1, 3000}}},
        // Short frames where the overlay logo first shows (25.6 s in, and a little later on
        // this clock) and where the show ends: an overlay logo kept from the pass before would
        // rest or hop at other times.
        {"two passes, 16 ms frames where the overlay logo starts and at the end",
         2,
         {{1, 0}, {8, 3000}, {300, 16}, {22, 3000}, {1, 16}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedClock clock{{}, 4242};
        for (const auto& [count, ms] : c.frames) {
            clock.steps.insert(clock.steps.end(), count, ms);
        }
        std::vector<std::size_t> firstPass; // one hash per frame
        std::vector<Uint32> firstTimes;
        std::size_t differentFrames = 0;
        std::string firstDifference;
        std::vector<unsigned> unevenPasses; // with more or fewer frames than the first
        std::size_t heapAfterWarmUp = 0;
        std::size_t heapAfterLast = 0;
        unsigned lastPass = 0;

        DemoOptions options;
        options.videoFlags = SDL_SWSURFACE;
        options.loop = true;
        options.readTicks = std::ref(clock);
        options.onFrame = [&](const FrameInfo& frame) {
            if (frame.pass > c.passes) {
                throw std::runtime_error("the run went on after Escape"); // ends runDemo
            }
            lastPass = frame.pass;
            const std::size_t hash = screenHash(frame.context->screen);
            if (frame.pass == 0) {
                firstPass.push_back(hash);
                firstTimes.push_back(frame.time);
            } else if (frame.frame >= firstPass.size() || hash != firstPass[frame.frame] ||
                       frame.time != firstTimes[frame.frame]) {
                if (differentFrames++ == 0) {
                    firstDifference = "pass " + std::to_string(frame.pass) + " frame " +
                                      std::to_string(frame.frame);
                }
            }
            if (endsThePass(frame)) {
                if (frame.frame + 1 != firstPass.size()) {
                    unevenPasses.push_back(frame.pass);
                }
                clock.index = 0; // the next pass reads the same steps from its start ticks on
                if (frame.pass + 1 == warmUpPasses) {
                    heapAfterWarmUp = heapBytesInUse();
                }
                if (frame.pass == c.passes - 1) {
                    heapAfterLast = heapBytesInUse();
                    pushEvent(SDL_KEYDOWN, SDLK_ESCAPE); // polled in the next pass's first frame
                }
            }
        };
        EXPECT_EQ(runDemo(options), 0);

        EXPECT_EQ(lastPass, c.passes) << "Escape did not end the run at once";
        ASSERT_GT(firstPass.size(), 20u);
        EXPECT_EQ(firstTimes.front(), 0u);
        EXPECT_EQ(differentFrames, 0u) << "first at " << firstDifference;
        EXPECT_TRUE(unevenPasses.empty()) << "pass " << unevenPasses.front();
        if (c.passes > warmUpPasses) {
            // A scene, an overlay logo or a particle array lost in each pass would be
            // kilobytes by now.
            const long long growth =
                static_cast<long long>(heapAfterLast) - static_cast<long long>(heapAfterWarmUp);
            EXPECT_LT(growth, 1024) << heapAfterWarmUp << " bytes after pass " << warmUpPasses
                                    << ", " << heapAfterLast << " after pass " << c.passes;
        }
    }
}

TEST(Loop, EscapeOrAQuitRequestEndsTheRunInAnyFrameOfAnyPass) {
    ScratchDir silent;
    // The event is pushed in the frame that `pushIn` picks. Each frame takes one event, so it
    // is polled as many frames later as there are events ahead of it in the queue, plus one
    // (the next frame when the queue is empty), and that frame is the last of the run.
    struct Case {
        const char* what;
        Uint8 type;
        SDLKey sym;
        std::function<bool(const FrameInfo&)> pushIn;
        unsigned lastPass;
    } cases[] = {
        {"Escape in the third frame", SDL_KEYDOWN, SDLK_ESCAPE,
         [](const FrameInfo& f) { return f.pass == 0 && f.frame == 2; }, 0},
        {"quit request in the frame of the end step", SDL_QUIT, SDLK_UNKNOWN,
         [](const FrameInfo& f) {
             return f.pass == 1 && f.sequenceState == SceneSequence::over && f.context->running;
         },
         1},
        {"Escape in the first frame of a pass", SDL_KEYDOWN, SDLK_ESCAPE,
         [](const FrameInfo& f) { return f.pass == 1 && endsThePass(f); }, 2},
    };
    for (const Case& c : cases) {
        ScriptedClock clock{{5000}, 0};
        std::vector<unsigned> passOfFrame;
        std::size_t pushedIn = 0;     // the frame's index in the run, from 1; 0 before
        std::vector<SDL_Event> ahead; // in the queue when it was pushed

        DemoOptions options;
        options.videoFlags = SDL_SWSURFACE;
        options.loop = true;
        options.readTicks = std::ref(clock);
        options.onFrame = [&](const FrameInfo& frame) {
            passOfFrame.push_back(frame.pass);
            if (pushedIn == 0 && c.pushIn(frame)) {
                ahead = queuedEvents();
                pushEvent(c.type, c.sym);
                pushedIn = passOfFrame.size();
            }
            if (frame.pass > c.lastPass + 1) {
                throw std::runtime_error("the run went on after the event"); // ends runDemo
            }
        };
        EXPECT_EQ(runDemo(options), 0) << c.what;
        ASSERT_NE(pushedIn, 0u) << c.what;
        EXPECT_EQ(passOfFrame.size(), pushedIn + ahead.size() + 1)
            << c.what << ": not the frame that takes it, behind " << eventTypes(ahead);
        EXPECT_EQ(passOfFrame.back(), c.lastPass) << c.what;
    }
}
