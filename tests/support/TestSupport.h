// Shared by the test programs: scratch directories, the show's seed, a headless screen, a
// scripted clock for the real main loop, and what the real program writes.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/DemoContext.h"
#include "show/Demo.h"
#include "tests/support/FileBytes.h"

namespace fs = std::filesystem;

// A fresh, empty working directory for one test; the old one comes back afterwards.
struct ScratchDir {
    fs::path previous = fs::current_path();
    fs::path path;
    ScratchDir() {
        char name[] = "/tmp/demo-test-XXXXXX";
        path = mkdtemp(name);
        fs::current_path(path);
    }
    ~ScratchDir() {
        fs::current_path(previous);
        fs::remove_all(path);
    }
};

// How many messages the demo itself wrote to standard error ("demo: ..."), among whatever a
// sanitizer or a library adds there.
inline int demoLines(const std::string& err) {
    int lines = 0;
    for (std::size_t at = err.find("demo: "); at != std::string::npos;
         at = err.find("demo: ", at + 1)) {
        ++lines;
    }
    return lines;
}

// The lines of a run's standard error that are the demo's own messages ("demo: ..."), apart
// from progress and whatever SDL's drivers print.
inline std::vector<std::string> demoMessages(const std::string& err) {
    std::vector<std::string> result;
    std::istringstream lines(err);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.starts_with("demo: ")) {
            result.push_back(line);
        }
    }
    return result;
}

// A context on a headless screen as the main program builds it, the random generator seeded
// as at start. Scenes and effects under test borrow `context`.
class HeadlessTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO), 0) << SDL_GetError();
        screen = SDL_SetVideoMode(640, 480, 24, SDL_FULLSCREEN | SDL_DOUBLEBUF);
        ASSERT_NE(screen, nullptr);
        SDL_Event pending;
        while (SDL_PollEvent(&pending) != 0) {
        }
        context = new DemoContext(screen, 640, 480);
        std::srand(showSeed);
    }
    void TearDown() override {
        delete context;
        SDL_Quit();
    }
    static void push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 0); }
    static SDL_Event key(Uint8 type, SDLKey sym) {
        SDL_Event event{};
        event.type = type;
        event.key.type = type;
        event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.sym = sym;
        return event;
    }
    SDL_Surface* screen = nullptr;
    DemoContext* context = nullptr;
};

// The colour of one screen pixel as 0xRRGGBB, whatever the surface's byte order.
inline Uint32 rgbAt(SDL_Surface* surface, int x, int y) {
    const Uint8* p = static_cast<const Uint8*>(surface->pixels) + y * surface->pitch +
                     x * surface->format->BytesPerPixel;
    Uint32 pixel = 0;
    for (int b = surface->format->BytesPerPixel - 1; b >= 0; --b) {
        pixel = (pixel << 8) | p[b]; // little-endian storage
    }
    Uint8 r = 0, g = 0, bl = 0;
    SDL_GetRGB(pixel, surface->format, &r, &g, &bl);
    return (Uint32(r) << 16) | (Uint32(g) << 8) | bl;
}

// The events in SDL's queue, oldest first, left in it: what an event pushed now has ahead of it.
// Besides the test's own, that may be events the SDL stack queues by itself: sdl12-compat
// 1.2.68 and later, for one, queues window and focus events at start-up.
inline std::vector<SDL_Event> queuedEvents() {
    std::vector<SDL_Event> events(256); // more than SDL 1.2's queue holds (128)
    const int count = SDL_PeepEvents(events.data(), static_cast<int>(events.size()), SDL_PEEKEVENT,
                                     SDL_ALLEVENTS);
    events.resize(count > 0 ? static_cast<std::size_t>(count) : 0u);
    return events;
}

// Their types and how many of each, in the order they first come, for a failure message:
// "4 x120, 1 x2".
inline std::string eventTypes(const std::vector<SDL_Event>& events) {
    std::vector<std::pair<int, int>> counts; // type, count
    for (const SDL_Event& event : events) {
        auto it = std::find_if(counts.begin(), counts.end(),
                               [&](const auto& c) { return c.first == event.type; });
        if (it == counts.end()) {
            counts.emplace_back(event.type, 1);
        } else {
            ++it->second;
        }
    }
    std::string text;
    for (const auto& [type, count] : counts) {
        text += (text.empty() ? "" : ", ") + std::to_string(type) + " x" + std::to_string(count);
    }
    return text.empty() ? "nothing" : text;
}

// A scripted clock: each reading is the previous one plus the next step of the list
// (the last step repeats). The first reading is the start ticks.
struct ScriptedClock {
    std::vector<Uint32> steps;
    Uint32 now;
    std::size_t index = 0;
    Uint32 operator()() {
        const Uint32 reading = now;
        now += steps[index < steps.size() ? index : steps.size() - 1];
        ++index;
        return reading;
    }
};

// The real main loop with a scripted clock, observed frame by frame.
struct ObservedRun {
    std::vector<FrameInfo> frames;
    std::vector<float> elapsed;
    int result = -1;
};

// The run is windowed unless `fullScreen`: the emulated full screen scales every flip up to
// the desktop, which costs several milliseconds a frame and changes no pixel of the screen
// surface.
inline ObservedRun runScripted(std::vector<Uint32> steps, Uint32 start = 5000,
                               const std::function<void(const FrameInfo&)>& extra = {},
                               bool fullScreen = false) {
    ObservedRun run;
    ScriptedClock clock{std::move(steps), start};
    DemoOptions options;
    if (!fullScreen) {
        options.videoFlags = SDL_SWSURFACE;
    }
    options.readTicks = std::ref(clock);
    options.onFrame = [&](const FrameInfo& frame) {
        run.frames.push_back(frame);
        run.elapsed.push_back(frame.context->elapsedSeconds);
        if (extra) {
            extra(frame);
        }
    };
    run.result = runDemo(options);
    return run;
}
