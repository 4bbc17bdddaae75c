// The real program's start against sound servers as viewers have them, with SDL choosing its
// own sound driver (no SDL_AUDIODRIVER):
// - a PulseAudio that hangs (stopped with SIGSTOP, as a crashed session or a stuck Bluetooth
//   sink leaves it): the start-up step that waits on it ends with the sound device's line and
//   status 248 within the bound, and SIGTERM during that wait ends the program with status 0;
// - PipeWire at its defaults (a 48 kHz graph, the null sink at that rate): the show starts,
//   draws its frames, its music reaches the sink, and SIGTERM ends it with status 0. On SDL 3
//   (Debian unstable) this is SDL's own PipeWire driver, which hung in the device's opening
//   until the program set its buffer (docs/pipewire.md).
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/ShutdownGuard.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/SoundServer.h"
#include "tests/support/SyncAnalysis.h"
#include "tests/support/SyncRecorder.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XDisplay.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A private server of `kind` in `scratch`, or the reason there is none.
std::string skipReason(SoundServerKind kind) {
    const std::string missing = SoundServer::missingProgram(kind);
    return missing.empty() ? ""
                           : "no " + missing + " here: " + SoundServer::nameOf(kind) +
                                 " is not installed (scripts/install-deps.sh --test installs it "
                                 "where neither server is)";
}

fs::path serverDirectory(const fs::path& scratch) {
    const fs::path directory = scratch / "sound";
    fs::create_directories(directory / "pulse");
    fs::permissions(directory, fs::perms::owner_all);
    return directory;
}

} // namespace

// Two starts against one stopped PulseAudio: the first waits until the bound, the second gets
// SIGTERM while it waits.
TEST(HungSoundServer, EndsWithTheSoundLineWithinTheBoundAndObeysSigterm) {
    if (const std::string reason = skipReason(SoundServerKind::pulseAudio); !reason.empty()) {
        GTEST_SKIP() << reason;
    }
    ScratchDir scratch;
    SoundServer sound(SoundServerKind::pulseAudio, serverDirectory(scratch.path));
    ASSERT_TRUE(sound.ready) << sound.problem;
    const pid_t server = sound.daemons.front()->pid;
    kill(server, SIGSTOP);
    std::vector<std::string> environment = sound.environment();
    // SDL chooses its driver, as for a viewer; no PipeWire server is there for SDL 3 to try.
    environment.insert(environment.end(), {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER"});
    const double bound = programStartStepBoundMs / 1000.0;

    {
        const Clock::time_point started = Clock::now();
        ProgramRun demo(DEMO_BINARY, {}, environment);
        // The bound counts from the step's start, a fraction of a second in; a tick, the
        // exit, and a busy machine come on top.
        const bool ended = demo.endsWithin(std::chrono::milliseconds(
            static_cast<int>((bound + 2.0) * 1000)));
        const double seconds = secondsSince(started);
        ASSERT_TRUE(ended) << "still running " << seconds << " s after its start";
        EXPECT_GE(seconds, bound);
        EXPECT_LE(seconds, bound + 1.5);
        EXPECT_EQ(demo.exitCode, 248) << demo.err;
        EXPECT_EQ(demo.out, "");
        const std::vector<std::string> lines = demoMessages(demo.err);
        ASSERT_EQ(lines.size(), 1u) << demo.err;
        EXPECT_TRUE(lines[0].starts_with("demo: no sound device (")) << lines[0];
        EXPECT_NE(lines[0].find(" did not return within 5 s; is the sound server hung?): play "
                                "without sound with --mute, or pick another sound system with "
                                "SDL_AUDIODRIVER"),
                  std::string::npos)
            << lines[0];
        RecordProperty("seconds_to_end", std::to_string(seconds));
    }
    {
        ProgramRun demo(DEMO_BINARY, {}, environment);
        // Well inside the wait for the server (SDL's other parts start in tens of ms).
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        ASSERT_FALSE(demo.ended()) << "ended before the signal: " << demo.err;
        demo.send(SIGTERM);
        const Clock::time_point sent = Clock::now();
        const bool ended = demo.endsWithin(std::chrono::seconds(5));
        const double seconds = secondsSince(sent);
        ASSERT_TRUE(ended) << "SIGTERM ignored for 5 s";
        EXPECT_LE(seconds, 2.5);
        EXPECT_EQ(demo.exitCode, 0) << demo.err;
        EXPECT_EQ(demoLines(demo.err), 0) << demo.err;
        RecordProperty("seconds_from_sigterm", std::to_string(seconds));
    }
    kill(server, SIGCONT); // so that it can take its SIGTERM
}

// The windowed show through PipeWire at its defaults, recorded from the null sink's monitor:
// the picture turns from the burst's black to the credits' purple, and the sound recorded is
// music.wav, resampled on the way (44.1 kHz to the 48 kHz graph, back to 44.1 kHz for the
// recorder), so it is found by cross-correlation, not sample for sample.
TEST(PipeWireAtItsDefaults, PlaysWithSoundAndEndsOnSigterm) {
    if (const std::string reason = skipReason(SoundServerKind::pipeWire); !reason.empty()) {
        GTEST_SKIP() << reason;
    }
    using namespace sync_analysis;
    ScratchDir scratch;
    SoundServer sound(SoundServerKind::pipeWire, serverDirectory(scratch.path),
                      SoundServerRate::serversDefault);
    ASSERT_TRUE(sound.ready) << sound.problem;
    VirtualDisplay server("640x480x24");
    ASSERT_FALSE(server.name.empty()) << "Xvfb did not start";
    fs::create_symlink(fs::path(DEMO_BUILD_DIR) / "music.wav", scratch.path / "music.wav");
    const Clock::time_point origin = Clock::now();
    sync_recorder::MonitorRecorder monitor(sound.serverAddress(),
                                           std::string(SoundServer::sinkName) + ".monitor", origin);
    ASSERT_TRUE(monitor.ready) << monitor.problem;
    sync_recorder::ScreenRecorder screen(server.name, origin);

    std::vector<std::string> environment = sound.environment();
    environment.insert(environment.end(), {"DISPLAY=" + server.name, "SDL_VIDEODRIVER=x11",
                                           "SDL_AUDIODRIVER", "ASAN_OPTIONS=detect_leaks=0"});
    ProgramRun demo(DEMO_BINARY, {"--windowed"}, environment);
    Display* display = XOpenDisplay(server.name.c_str());
    ASSERT_NE(display, nullptr);
    XSetErrorHandler(ignoreXErrors);
    const Window window = waitForDemoWindow(display, demo);
    XCloseDisplay(display);
    ASSERT_NE(window, Window{0}) << "no window; the demo "
                                 << (demo.ended() ? "ended: " + demo.err : std::string("runs"));
    // Past the first cut (3.6 s into the show), with a margin for the device's start.
    std::this_thread::sleep_for(std::chrono::milliseconds(6000));
    ASSERT_FALSE(demo.ended()) << "ended early: " << demo.err;
    demo.send(SIGTERM);
    const Clock::time_point sent = Clock::now();
    const bool ended = demo.endsWithin(std::chrono::seconds(5));
    const double toEnd = secondsSince(sent);
    screen.stop();
    monitor.stop();
    ASSERT_TRUE(ended) << "SIGTERM ignored for 5 s";
    EXPECT_EQ(demo.exitCode, 0) << demo.err;
    EXPECT_EQ(demo.err, "");
    EXPECT_LE(toEnd, programShutdownBoundMs / 1000.0 + 0.5);

    // Frames: the burst's dark picture, then the credits' purple one.
    std::vector<Frame> looks;
    for (const sync_recorder::Grab& grab : screen.grabs) {
        looks.push_back(Frame{grab.seconds, lookOf(grab.red, grab.green, grab.blue)});
    }
    const PictureCut cut = findPictureCuts(looks, {showCuts().front()}).front();
    EXPECT_GE(cut.seconds, 0.0) << "the picture never turned to the credits' purple";

    // Sound: a tenth of a second of the music, 2 s in, somewhere in the recording.
    const Samples music = readWavSamples(std::string(DEMO_BUILD_DIR) + "/music.wav");
    ASSERT_FALSE(music.empty());
    const long rate = monitor.rate;
    const long recorded = static_cast<long>(monitor.samples.size() / 2);
    ASSERT_GT(recorded, 4 * rate) << "too little recorded";
    const SoundMatch match =
        matchMusic(monitor.samples, music, 2 * rate, rate / 10, 0, recorded - 3 * rate);
    // Measured 0.99 and more through the two resamplers; noise or silence scores near 0.
    EXPECT_GT(match.score, 0.9) << "the music did not reach the sink";
    RecordProperty("music_score", std::to_string(match.score));
    RecordProperty("seconds_to_end", std::to_string(toEnd));
}
