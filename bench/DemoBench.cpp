// demo_bench: how fast the demo draws, and how much of that is its own doing.
//
// Scene/<name> times whole frames of one scene (its update, plus the overlay logo from the
// circles on) on a fixed 16 ms step, in a busy moment of the scene: the burst after 3 s, the
// credits with letters on screen, the dissolve after 3.5 s, all four circles, the starfield
// with the fountain running, the landscape. Floor/<name> makes only the SDL calls those very
// frames make (the same fills and blits of the same images at the same places, recorded from
// the scene) and nothing else; the ratio of the two is the demo's own overhead. Shown/<name>
// adds SDL_Flip to the scene's frame, which is what a real display costs. Frames are timed in
// the drawing thread's CPU time, Shown frames in wall-clock time (counter fps, and max_ms for
// the longest frame).
//
// Startup/Context builds the context (decoding and converting the twelve images, opening the
// audio, loading the music); Startup/FirstFrame runs the real program from SDL_Init to its
// first drawn frame. Soundtrack/Render renders the whole soundtrack with the synthesizer.
//
// Run it from the build directory (music.wav is there), headless or on a display:
//   SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy bench/demo_bench
// bench/report.py turns its JSON output into the table of docs/benchmarks.md.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

#include "base/DemoContext.h"
#include "effects/HoppingLogo.h"
#include "scenes/BurstScene.h"
#include "scenes/CirclesScene.h"
#include "scenes/CreditsScene.h"
#include "scenes/DissolveScene.h"
#include "scenes/LandscapeScene.h"
#include "scenes/StarfieldScene.h"
#include "show/Demo.h"

#include "synth/Renderer.h"
#include "synth/Tune.h"

// ---------------------------------------------------------------------------------------
// Recording what a frame asks of SDL. The linker sends the library's calls of SDL_UpperBlit and
// SDL_FillRect through the wrappers below (-Wl,--wrap, see CMakeLists.txt); while `recording`
// points at a trace they note each call, and always pass it on. The discs of the circles scene
// are written straight into the screen: recordDiscs adds what SDL would do for them.

namespace {

struct SdlCall {
    enum Kind { blit, fill } kind;
    SDL_Surface* source; // blit: the image
    bool wholeSource;    // blit: no source rectangle
    SDL_Rect sourceRect; // blit: the part of the image
    SDL_Surface* target; // the screen
    bool wholeTarget;    // no target rectangle: the whole surface
    SDL_Rect targetRect; // before SDL clips it
    Uint32 colour;       // fill: the mapped colour
};

using FrameTrace = std::vector<SdlCall>;

// The one trace being recorded, null between recordings. Bench-only state: the wrappers are
// plain C functions called from deep inside the scenes, with nowhere else to put it.
FrameTrace* recording = nullptr;

} // namespace

extern "C" {
int __real_SDL_UpperBlit(SDL_Surface* src, SDL_Rect* srcrect, SDL_Surface* dst, SDL_Rect* dstrect);
int __real_SDL_FillRect(SDL_Surface* dst, SDL_Rect* dstrect, Uint32 color);

int __wrap_SDL_UpperBlit(SDL_Surface* src, SDL_Rect* srcrect, SDL_Surface* dst, SDL_Rect* dstrect) {
    if (recording != nullptr) {
        recording->push_back(SdlCall{
            SdlCall::blit, src, srcrect == nullptr, srcrect != nullptr ? *srcrect : SDL_Rect{}, dst,
            dstrect == nullptr, dstrect != nullptr ? *dstrect : SDL_Rect{}, 0});
    }
    return __real_SDL_UpperBlit(src, srcrect, dst, dstrect);
}

int __wrap_SDL_FillRect(SDL_Surface* dst, SDL_Rect* dstrect, Uint32 color) {
    if (recording != nullptr) {
        recording->push_back(SdlCall{SdlCall::fill, nullptr, true, SDL_Rect{}, dst,
                                     dstrect == nullptr, dstrect != nullptr ? *dstrect : SDL_Rect{},
                                     color});
    }
    return __real_SDL_FillRect(dst, dstrect, color);
}
}

namespace {

// Makes a recorded frame's SDL calls again, from fresh copies of the rectangles.
void replay(const FrameTrace& trace) {
    for (const SdlCall& call : trace) {
        SDL_Rect source = call.sourceRect;
        SDL_Rect target = call.targetRect;
        if (call.kind == SdlCall::blit) {
            SDL_UpperBlit(call.source, call.wholeSource ? nullptr : &source, call.target,
                          call.wholeTarget ? nullptr : &target);
        } else {
            SDL_FillRect(call.target, call.wholeTarget ? nullptr : &target, call.colour);
        }
    }
}

// The discs a frame of the circles scene painted, each at the position and radius its
// update left in the circle, as SDL would paint them: one fill per row (effects/FillCircle.h).
// A circle that has not joined yet keeps radius 0 and paints nothing.
void recordDiscs(const CirclesScene& scene, FrameTrace& trace) {
    SDL_Surface* screen = scene.context->screen;
    for (const OrbitingCircle& circle : scene.circles) {
        const int radius = circle.radius;
        const Uint32 colour =
            SDL_MapRGB(screen->format, static_cast<Uint8>(circle.red),
                       static_cast<Uint8>(circle.green), static_cast<Uint8>(circle.blue));
        for (int d = 1 - radius; d <= radius - 1; ++d) {
            const int half =
                static_cast<int>(std::floor(std::sqrt(double(radius * radius - d * d))));
            const SDL_Rect row{static_cast<Sint16>(circle.x - half),
                               static_cast<Sint16>(circle.y + d), static_cast<Uint16>(2 * half + 1),
                               1};
            trace.push_back(
                SdlCall{SdlCall::fill, nullptr, true, SDL_Rect{}, screen, false, row, colour});
        }
    }
}

// The other scenes make every pixel through SDL.
template <typename Scene> void recordDiscs(const Scene&, FrameTrace&) {}

// Frames are timed in the CPU time of the drawing thread: on a machine shared with other work
// that is the time the frame costs, where the wall clock would add whatever ran in between.
double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

constexpr Uint32 frameMs = 16;
constexpr int framesPerRound = 30; // timed frames from the busy moment before starting over

// SDL with the demo's screen, a context, and the random generator as the show seeds it.
struct Stage {
    SDL_Surface* screen = nullptr;
    std::unique_ptr<DemoContext> context;

    Stage() {
        if (SDL_Init(SDL_INIT_EVERYTHING) == -1) {
            return;
        }
        screen = SDL_SetVideoMode(screenWidth, screenHeight, 24, SDL_FULLSCREEN | SDL_DOUBLEBUF);
        if (screen != nullptr) {
            context = std::make_unique<DemoContext>(screen, screenWidth, screenHeight);
        }
    }
    ~Stage() {
        context.reset();
        SDL_Quit();
    }
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;
};

// One scene as the show has it at `startSeconds` into the scene: built, run on 16 ms frames up
// to there, with the overlay logo where the show draws one.
template <typename Scene> struct SceneRun {
    DemoContext* context;
    std::unique_ptr<Scene> scene;
    std::unique_ptr<HoppingLogo> overlay;

    SceneRun(DemoContext* context_, float duration, float startSeconds, bool withOverlay)
        : context(context_) {
        std::srand(showSeed);
        context->elapsedSeconds = 0.0f;
        scene = std::make_unique<Scene>(context, duration);
        if (withOverlay) {
            overlay = std::make_unique<HoppingLogo>(context, context->images.smallLogo, 15, 15,
                                                    0.45454547f, 0.0018f, 10.0f);
        }
        const int warmUp = static_cast<int>(startSeconds * 1000.0f) / int(frameMs);
        for (int i = 0; i < warmUp; ++i) {
            frame();
        }
    }

    // One frame as the main loop makes it, without the clock, the poll and the flip; with a
    // trace, the frame's SDL calls are noted in it.
    void frame(FrameTrace* trace = nullptr) {
        context->elapsedSeconds = elapsedSecondsBetween(0, frameMs);
        recording = trace;
        scene->update();
        if (trace != nullptr) {
            recordDiscs(*scene, *trace);
        }
        if (overlay) {
            overlay->update();
        }
        recording = nullptr;
    }
};

struct SceneCase {
    const char* name;
    float duration;     // the scene's length in the show, seconds
    float startSeconds; // the busy moment
    bool overlay;       // drawn over this scene in the show
};

enum class Mode { scene, floor, shown };

template <typename Scene> void benchScene(benchmark::State& state, SceneCase c, Mode mode) {
    Stage stage;
    if (!stage.context) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    DemoContext* context = stage.context.get();

    // The floor replays what the very frames that the scene case times asked of SDL.
    std::vector<FrameTrace> traces(framesPerRound);
    std::unique_ptr<SceneRun<Scene>> recorded; // keeps the scene's own surfaces alive
    if (mode == Mode::floor) {
        recorded =
            std::make_unique<SceneRun<Scene>>(context, c.duration, c.startSeconds, c.overlay);
        for (FrameTrace& trace : traces) {
            recorded->frame(&trace);
        }
    }

    std::unique_ptr<SceneRun<Scene>> run;
    int frameInRound = framesPerRound;
    double total = 0.0;
    double longest = 0.0;
    std::size_t calls = 0;
    for (auto _ : state) {
        if (frameInRound == framesPerRound) {
            if (mode != Mode::floor) {
                run.reset();
                run = std::make_unique<SceneRun<Scene>>(context, c.duration, c.startSeconds,
                                                        c.overlay);
            }
            frameInRound = 0;
        }
        // With a flip the display server works too, out of this thread: wall-clock time.
        const double begin = mode == Mode::shown ? wallSeconds() : threadSeconds();
        if (mode == Mode::floor) {
            replay(traces[static_cast<std::size_t>(frameInRound)]);
            calls += traces[static_cast<std::size_t>(frameInRound)].size();
        } else {
            run->frame();
            if (mode == Mode::shown) {
                SDL_Flip(context->screen);
            }
        }
        const double seconds = (mode == Mode::shown ? wallSeconds() : threadSeconds()) - begin;
        state.SetIterationTime(seconds);
        total += seconds;
        longest = std::max(longest, seconds);
        ++frameInRound;
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["fps"] = total > 0.0 ? frames / total : 0.0;
    state.counters["max_ms"] = longest * 1000.0;
    if (mode == Mode::floor) {
        state.counters["sdl_calls"] = static_cast<double>(calls) / frames;
    }
}

// From SDL_Init to the first frame drawn, through the real main program: wall-clock time, and
// the main thread's CPU time as the counter cpu_ms.
void benchFirstFrame(benchmark::State& state) {
    double cpu = 0.0;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        const double cpuBegin = threadSeconds();
        double seconds = 0.0;
        DemoOptions options;
        options.onFrame = [&](const FrameInfo& frame) {
            seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
            cpu += threadSeconds() - cpuBegin;
            frame.context->running = false;
        };
        runDemo(options);
        state.SetIterationTime(seconds);
    }
    state.counters["cpu_ms"] = cpu * 1000.0 / static_cast<double>(state.iterations());
}

// Building the context on a screen that is already set up, timed the same two ways.
void benchContext(benchmark::State& state) {
    if (SDL_Init(SDL_INIT_EVERYTHING) == -1) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    SDL_Surface* screen =
        SDL_SetVideoMode(screenWidth, screenHeight, 24, SDL_FULLSCREEN | SDL_DOUBLEBUF);
    double cpu = 0.0;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        const double cpuBegin = threadSeconds();
        auto context = std::make_unique<DemoContext>(screen, screenWidth, screenHeight);
        cpu += threadSeconds() - cpuBegin;
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
        benchmark::DoNotOptimize(context->images.grass);
        context.reset();
    }
    state.counters["cpu_ms"] = cpu * 1000.0 / static_cast<double>(state.iterations());
    SDL_Quit();
}

// The whole soundtrack, score to samples, in the CPU time of the rendering thread.
void benchSoundtrack(benchmark::State& state) {
    double seconds = 0.0;
    double length = 0.0;
    for (auto _ : state) {
        const double begin = threadSeconds();
        const synth::Song song = synth::demoTune();
        const synth::Rendering rendering = synth::renderSong(song);
        const double taken = threadSeconds() - begin;
        state.SetIterationTime(taken);
        benchmark::DoNotOptimize(rendering.samples.data());
        seconds += taken;
        length += static_cast<double>(rendering.samples.size() / 2) / 44100.0;
    }
    state.counters["x_real_time"] = seconds > 0.0 ? length / seconds : 0.0;
}

template <typename Scene> void registerScene(SceneCase c) {
    const std::string name = c.name;
    for (auto [prefix, mode] : {std::pair{"Scene/", Mode::scene}, std::pair{"Floor/", Mode::floor},
                                std::pair{"Shown/", Mode::shown}}) {
        const Mode m = mode;
        benchmark::RegisterBenchmark(
            (prefix + name).c_str(),
            [c, m](benchmark::State& state) { benchScene<Scene>(state, c, m); })
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond)
            ->MinTime(0.5);
    }
}

} // namespace

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);

    registerScene<BurstScene>({"burst", 3.6f, 3.0f, false});
    registerScene<CreditsScene>({"credits", 18.0f, 8.0f, false});
    registerScene<DissolveScene>({"dissolve", 4.0f, 3.5f, false});
    registerScene<CirclesScene>({"circles", 20.4f, 15.0f, true});
    registerScene<StarfieldScene>({"starfield", 25.0f, 20.0f, true});
    registerScene<LandscapeScene>({"landscape", 30.0f, 15.0f, true});
    benchmark::RegisterBenchmark("Startup/Context", benchContext)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(20);
    benchmark::RegisterBenchmark("Startup/FirstFrame", benchFirstFrame)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(20);
    benchmark::RegisterBenchmark("Soundtrack/Render", benchSoundtrack)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
