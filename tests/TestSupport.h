// Shared by the test programs: scratch directories, a scripted clock for the real main loop,
// and running the real program.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/Demo.h"
#include "core/DemoContext.h"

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

// Writes a short silent canonical WAV (44.1 kHz, 16-bit, stereo).
inline void writeSilentWav(const fs::path& path, Uint32 frames) {
    const Uint32 dataBytes = frames * 4;
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&out](Uint32 v) {
        for (int i = 0; i < 4; ++i) {
            out.put(static_cast<char>((v >> (8 * i)) & 0xFF));
        }
    };
    auto u16 = [&out](Uint16 v) {
        out.put(static_cast<char>(v & 0xFF));
        out.put(static_cast<char>(v >> 8));
    };
    out.write("RIFF", 4);
    u32(36 + dataBytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(2);
    u32(44100);
    u32(44100 * 4);
    u16(4);
    u16(16);
    out.write("data", 4);
    u32(dataBytes);
    out << std::string(dataBytes, '\0');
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
        std::srand(254873);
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
