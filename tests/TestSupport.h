// Shared by the test programs: scratch directories, a scripted clock for the real main loop,
// and running the real program.
#pragma once

#include <SDL.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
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

// Runs the real program with extra environment settings; gives its exit status and stdout.
struct ProgramResult {
    int status;
    std::string out;
};
inline ProgramResult runProgram(const std::string& environment) {
    const std::string command = "env " + environment + " " + DEMO_BINARY + " 2>/dev/null";
    std::FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[256];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        out.append(buffer, n);
    }
    const int raw = pclose(pipe);
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, out};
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

inline ObservedRun runScripted(std::vector<Uint32> steps, Uint32 start = 5000,
                               const std::function<void(const FrameInfo&)>& extra = {}) {
    ObservedRun run;
    ScriptedClock clock{std::move(steps), start};
    DemoOptions options;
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
