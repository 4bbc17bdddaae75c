// A run of the real program, windowed under its own Xvfb and playing through the test's own
// sound server, recorded from before its start by the sync tests' recorder
// (tests/support/SyncRecorder.h): the screen always, the sink's monitor when asked for. What
// the test does to the program meanwhile (signals to it or to the server, the quit request) is
// its script. Then what the recording shows: the stretches in which the picture stood still,
// its last change, the end of the sound.
#pragma once

#include <X11/Xlib.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ProgramRun.h"
#include "tests/support/SoundServer.h"
#include "tests/support/SyncAnalysis.h"
#include "tests/support/SyncRecorder.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XDisplay.h"

namespace program_recording {

using sync_analysis::Samples;
using sync_recorder::Clock;
using sync_recorder::Grab;
using sync_recorder::MonitorRead;
using sync_recorder::MonitorRecorder;
using sync_recorder::ScreenRecorder;
using sync_recorder::secondsSince;

constexpr long sampleRate = 44100;

// How far the sound may be from the picture at a cut, in ms. The show starts when the music's
// first sample sounds, so what is left is the picture's own lateness: the cut shows from the
// first frame drawn after it, and the X server shows that frame a little later (a few ms
// idle, tens of ms on a busy machine). The capture's half frame comes on top, per cut.
// PipeWire starts a new stream 0-50 ms after its first data, which the mixes do not show: so
// much more late.
inline constexpr double earliestMs = -60.0;
inline double latestMs(SoundServerKind kind) {
    return kind == SoundServerKind::pipeWire ? 80.0 : 30.0;
}

// The machine's load: the 1-minute average, as the tables give it.
inline double loadAverage() {
    std::ifstream in("/proc/loadavg");
    double load = 0.0;
    in >> load;
    return load;
}

// How the program is played: its options after --windowed, whether the sink's monitor is
// recorded, and its way to the server: SDL's pulseaudio driver with the server at the demo's
// rate (the sound arrives sample for sample), or whatever driver SDL chooses with the server at
// its defaults, as on a viewer's desktop (PipeWire's 48 kHz: the sound is resampled; SDL 3
// takes its own PipeWire driver).
struct RunSetup {
    SoundServerKind kind = SoundServerKind::pulseAudio;
    std::vector<std::string> arguments;
    bool recordSound = true;
    bool sdlsOwnChoice = false;
    // The rate the sink plays and the monitor is recorded at.
    long rate() const { return sdlsOwnChoice ? 48000 : sampleRate; }
};

// A run of the program recorded from before its start: the screen always, the sink's monitor
// when asked for. What happened, once the program has ended.
struct Recording {
    std::string problem;
    std::vector<Grab> grabs;
    Samples samples;
    std::vector<MonitorRead> reads;
    long rate = sampleRate; // of `samples`
    double shown = 0.0;    // s on the recorders' clock: the window showed
    double ended = 0.0;    // ...the program had ended
    int windowX = -1;      // where the window showed on the screen
    int windowY = -1;
    double longestGrabMs = 0.0; // the longest grab's request: its error is half of it
    double load = 0.0;          // at the end
    int exitCode = -1;
    std::string err;

    // When the recording's frame 0 played: the median of the reads' estimates.
    double audioOrigin() const {
        std::vector<double> starts;
        for (const MonitorRead& read : reads) {
            starts.push_back(read.playsSeconds -
                             static_cast<double>(read.frame) / static_cast<double>(rate));
        }
        std::sort(starts.begin(), starts.end());
        return starts.empty() ? 0.0 : starts[starts.size() / 2];
    }
};

// The null sink's monitor of `sound`, recorded from now on at `rate` on the clock of `origin`;
// null, with `problem`, when it gives no data within 10 s.
inline std::unique_ptr<MonitorRecorder> recordSink(const SoundServer& sound,
                                                   Clock::time_point origin, long rate,
                                                   std::string& problem) {
    auto monitor = std::make_unique<MonitorRecorder>(
        sound.serverAddress(), std::string(SoundServer::sinkName) + ".monitor", origin,
        static_cast<int>(rate));
    if (!monitor->ready || !monitor->recording(10.0)) {
        problem = monitor->ready ? "the monitor gave no data" : monitor->problem;
        return nullptr;
    }
    return monitor;
}

// The run as its script has it: from the window's showing on, while the program plays.
struct RunStage {
    ProgramRun& demo;
    SoundServer& sound;
    Clock::time_point origin; // of the recorders' clock
    Clock::time_point shown;
    long rate;
    std::unique_ptr<MonitorRecorder> monitor; // null when the sound is not recorded
    std::string problem; // the script's: why the run cannot be measured

    // The sink recorded afresh from here (a restarted server's, or one whose monitor a stop
    // left telling its timing wrong); what was recorded before is dropped. False, with
    // `problem`, when the new recording gives no data.
    bool recordSoundAfresh() {
        if (monitor) {
            monitor->stop();
        }
        monitor = recordSink(sound, origin, rate, problem);
        return monitor != nullptr;
    }
};

using RunScript = std::function<void(RunStage& stage)>;

// Plays the program as `setup` says, each run with a server and an Xvfb of its own. `script`
// runs once the window shows and ends the program as it likes; the recording stops once the
// program has ended (or 10 s after the script, when it hangs: then it is killed; at once when
// the script found a problem).
inline Recording recordRun(const RunSetup& setup, const RunScript& script) {
    Recording result;
    result.rate = setup.rate();
    ScratchDir scratch;
    const fs::path serverDir = scratch.path / "sound";
    fs::create_directories(serverDir / "pulse");
    fs::permissions(serverDir, fs::perms::owner_all);
    SoundServer sound(setup.kind, serverDir,
                      setup.sdlsOwnChoice ? SoundServerRate::serversDefault
                                          : SoundServerRate::demos);
    if (!sound.ready) {
        result.problem = std::string(sound.name()) + " did not start (scripts/install-deps.sh " +
                         "--test): " + sound.problem;
        return result;
    }
    // The screen is the window's size, so that the window, placed in the middle, covers it.
    VirtualDisplay server("640x480x24");
    if (server.name.empty()) {
        result.problem = "Xvfb did not start";
        return result;
    }
    fs::create_symlink(fs::path(DEMO_BUILD_DIR) / "music.wav", scratch.path / "music.wav");
    const Clock::time_point origin = Clock::now();
    std::unique_ptr<MonitorRecorder> monitor;
    if (setup.recordSound) {
        monitor = recordSink(sound, origin, result.rate, result.problem);
        if (!monitor) {
            return result;
        }
    }
    ScreenRecorder screen(server.name, origin);
    std::vector<std::string> environment = sound.environment();
    environment.insert(environment.end(),
                       {"DISPLAY=" + server.name, "SDL_VIDEODRIVER=x11",
                        setup.sdlsOwnChoice ? "SDL_AUDIODRIVER" : "SDL_AUDIODRIVER=pulseaudio",
                        "ASAN_OPTIONS=detect_leaks=0"});
    std::vector<std::string> demoArguments = {"--windowed"};
    demoArguments.insert(demoArguments.end(), setup.arguments.begin(), setup.arguments.end());
    ProgramRun demo(DEMO_BINARY, demoArguments, environment);
    Display* display = XOpenDisplay(server.name.c_str());
    if (display == nullptr) {
        result.problem = "no connection to Xvfb";
        return result;
    }
    XSetErrorHandler(ignoreXErrors);
    const Window window = waitForDemoWindow(display, demo);
    const Clock::time_point shown = Clock::now();
    Window child = 0;
    if (window != 0) {
        XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &result.windowX,
                              &result.windowY, &child);
    }
    XCloseDisplay(display);
    if (window == 0) {
        result.problem = "the window did not show: " + demo.err;
        return result;
    }
    result.shown = secondsSince(origin, shown);
    RunStage stage{demo, sound, origin, shown, result.rate, std::move(monitor), ""};
    script(stage);
    if (!stage.problem.empty()) {
        demo.send(SIGKILL);
    }
    demo.endsWithin(std::chrono::seconds(10));
    result.ended = secondsSince(origin, Clock::now());
    demo.send(SIGKILL);
    result.exitCode = demo.finish();
    result.err = demo.err;
    // Everything the server still plays after the program's end is recorded too.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    screen.stop();
    result.grabs = screen.grabs;
    result.longestGrabMs = screen.longestRequestMs;
    if (stage.monitor) {
        stage.monitor->stop();
        result.samples = stage.monitor->samples;
        result.reads = stage.monitor->reads;
    }
    result.load = loadAverage();
    if (!stage.problem.empty()) {
        result.problem = stage.problem;
    } else if (!screen.problem.empty() || result.grabs.size() < 100) {
        result.problem = "too little recorded: " + screen.problem;
    }
    return result;
}

// A stretch of grabs in which the picture did not change: from the first grab that showed it
// to the last.
struct StillSpan {
    double from = 0.0;
    double to = 0.0;
    double seconds() const { return to - from; }
};

// The still spans of the grabs between `from` and `to` (s on the recorders' clock).
inline std::vector<StillSpan> stillSpans(const std::vector<Grab>& grabs, double from, double to) {
    std::vector<StillSpan> spans;
    for (std::size_t i = 1; i < grabs.size(); ++i) {
        if (grabs[i].seconds < from || grabs[i].seconds > to ||
            grabs[i].checksum != grabs[i - 1].checksum) {
            continue;
        }
        if (!spans.empty() && spans.back().to == grabs[i - 1].seconds) {
            spans.back().to = grabs[i].seconds;
        } else {
            spans.push_back(StillSpan{grabs[i - 1].seconds, grabs[i].seconds});
        }
    }
    return spans;
}

// The longest of `spans`: the first of them when two are as long; none, 0 s long, when empty.
inline StillSpan longestSpan(const std::vector<StillSpan>& spans) {
    StillSpan longest;
    for (const StillSpan& span : spans) {
        if (span.seconds() > longest.seconds()) {
            longest = span;
        }
    }
    return longest;
}

inline double longestStill(const std::vector<StillSpan>& spans) {
    return longestSpan(spans).seconds();
}

// The last frame of a run ended at `quitAt`: the picture's last change before it stood still
// for 0.3 s (the window itself goes later, when SDL shuts down after the sound device has
// closed). Between the two grabs around it.
inline double lastFrameAfter(const std::vector<Grab>& grabs, double quitAt) {
    double lastFrame = -1.0;
    for (std::size_t i = 1; i < grabs.size(); ++i) {
        if (grabs[i].checksum == grabs[i - 1].checksum) {
            continue;
        }
        if (lastFrame > quitAt && grabs[i].seconds - lastFrame > 0.3) {
            break;
        }
        lastFrame = (grabs[i].seconds + grabs[i - 1].seconds) / 2.0;
    }
    return lastFrame;
}

// When the recorded sound ends: the last frame louder than -40 dBFS, on the recorders' clock.
inline double soundEnd(const Recording& r) {
    long last = -1;
    for (std::size_t i = 0; i < r.samples.size(); ++i) {
        if (std::abs(static_cast<int>(r.samples[i])) > 328) {
            last = static_cast<long>(i / 2);
        }
    }
    return last < 0 ? -1.0 : r.audioOrigin() + static_cast<double>(last) / sampleRate;
}

} // namespace program_recording
