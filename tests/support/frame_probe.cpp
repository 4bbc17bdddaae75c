// frame_probe: a library preloaded into the demo (LD_PRELOAD) that watches its frame loop from
// outside, for the pacing tests and bench/present_cost.py. It stands in for SDL_Flip and
// SDL_PollEvent (the loop calls the latter once a frame) and passes each call on to SDL.
// From the first flip on it keeps: the flips made, the longest flip, the longest time between
// two frames' event polls (a frame's whole length), the longest poll, and the process's CPU time
// (user and system, all threads) and wall-clock time. Four times a second, and as the process
// exits, it writes them as one line to the file FRAME_PROBE_OUT names:
//   flips N longest_flip_ms F longest_frame_ms G longest_poll_ms P cpu_s C wall_s W
// Built by tests/CMakeLists.txt as libframe_probe.so.
#include <SDL.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

using Clock = std::chrono::steady_clock;

struct Probe {
    bool started = false;
    unsigned long flips = 0;
    double longestFlipMs = 0, longestFrameMs = 0, longestPollMs = 0;
    Clock::time_point start, lastPoll, lastWrite;
    double cpuAtStart = 0;
};
Probe probe; // the preloaded library's one record: it watches one process

double cpuSeconds() {
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

double msBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

void write(Clock::time_point now) {
    const char* path = std::getenv("FRAME_PROBE_OUT");
    if (path == nullptr || !probe.started) {
        return;
    }
    char line[200];
    const int n =
        std::snprintf(line, sizeof line,
                      "flips %lu longest_flip_ms %.1f longest_frame_ms %.1f "
                      "longest_poll_ms %.1f cpu_s %.3f wall_s %.3f\n",
                      probe.flips, probe.longestFlipMs, probe.longestFrameMs, probe.longestPollMs,
                      cpuSeconds() - probe.cpuAtStart, msBetween(probe.start, now) / 1000.0);
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0 && n > 0) {
        const ssize_t ignored = ::write(fd, line, static_cast<size_t>(n));
        (void)ignored;
    }
    if (fd >= 0) {
        close(fd);
    }
    probe.lastWrite = now;
}

struct AtExit {
    ~AtExit() { write(Clock::now()); }
} atExit;

} // namespace

extern "C" int SDL_Flip(SDL_Surface* screen) {
    using Flip = int (*)(SDL_Surface*);
    static const Flip real = reinterpret_cast<Flip>(dlsym(RTLD_NEXT, "SDL_Flip"));
    const Clock::time_point before = Clock::now();
    if (!probe.started) {
        probe.started = true;
        probe.start = probe.lastPoll = probe.lastWrite = before;
        probe.cpuAtStart = cpuSeconds();
    }
    const int result = real(screen);
    const Clock::time_point after = Clock::now();
    ++probe.flips;
    if (msBetween(before, after) > probe.longestFlipMs) {
        probe.longestFlipMs = msBetween(before, after);
    }
    if (msBetween(probe.lastWrite, after) >= 250) {
        write(after);
    }
    return result;
}

extern "C" int SDL_PollEvent(SDL_Event* event) {
    using Poll = int (*)(SDL_Event*);
    static const Poll real = reinterpret_cast<Poll>(dlsym(RTLD_NEXT, "SDL_PollEvent"));
    const Clock::time_point now = Clock::now();
    // The loop polls once a frame.
    if (probe.started) {
        if (msBetween(probe.lastPoll, now) > probe.longestFrameMs) {
            probe.longestFrameMs = msBetween(probe.lastPoll, now);
        }
        if (msBetween(probe.lastWrite, now) >= 250) {
            write(now);
        }
    }
    const int result = real(event);
    if (probe.started) {
        probe.lastPoll = now;
        if (msBetween(now, Clock::now()) > probe.longestPollMs) {
            probe.longestPollMs = msBetween(now, Clock::now());
        }
    }
    return result;
}
