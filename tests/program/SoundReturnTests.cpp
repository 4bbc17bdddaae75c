// The sound device lost on the way, and found again: the real program, windowed under its own
// Xvfb, playing through the test's own PulseAudio or PipeWire, whose server the test restarts
// after 3 s, kills for good, stops for 10 s, or stops together with the program for 20 s (a
// frozen desktop, as a paused virtual machine), half a second after the music is first heard.
// Each run is a short show, ended by SIGTERM once the show's first cut (3.6 s, seconds after
// the sound came back) has passed. There the music must sound with the picture, within a mix
// of the sync tests' bounds, in a recording of the server's null sink begun after the outage
// (frozen with PulseAudio: the one from before it); the program says once that the sound is
// lost and once that it is back, and ends with status 0. The offsets are printed:
// docs/hardening.md has them.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ProgramRecording.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/SoundServer.h"
#include "tests/support/SyncAnalysis.h"
#include "tests/support/SyncRecorder.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace sync_analysis;
using program_recording::earliestMs;
using program_recording::latestMs;
using program_recording::longestStill;
using program_recording::Recording;
using program_recording::recordRun;
using program_recording::RunSetup;
using program_recording::RunStage;
using program_recording::stillSpans;
using sync_recorder::Clock;
using sync_recorder::Grab;
using sync_recorder::MonitorRead;
using sync_recorder::secondsSince;

constexpr long musicRate = 44100;

enum class Outage { restarted, killed, stopped, frozen };

// What the program writes: the sound lost (SDL or the server's closed connection said so), 10 s
// without sound (the show goes on without it), the sound back.
constexpr const char* lostLine = "the sound device is lost: opening it again";
constexpr const char* goneLine = "the sound device has taken no sound for 10 s";
constexpr const char* backLine = "the sound device plays again";

struct Case {
    const char* name;
    SoundServerKind kind;
    Outage outage;
    // The server at its defaults (PipeWire: 48 kHz) and SDL's own choice of driver, as on a
    // desktop (SDL 3: its own PipeWire driver); else SDL's PulseAudio driver at 44.1 kHz.
    bool sdlsOwnChoice;
    double endAfter; // s after the outage began: SIGTERM, a second or more past the first cut
    int lost, gone, back; // how often each line comes
};

// The case by its name in the test's output, not as 48 bytes.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

// The outage begins this long after the music was first heard: the show stands at its very
// start, so that its first cut comes seconds after the sound is back, once the sound clock has
// measured the new device (2 s of sound).
constexpr double outageAfterMusic = 0.5;

// How far the music may be from the picture after the return: the sync tests' bounds, and one
// mix (16384 frames) more either way. The reopened device is placed by its first mixes as at
// the start, and a start that the mixes do not show (a server catching up after a stop, a
// stream that begins late) puts the sound up to a mix behind (seen: +197 to +249 ms in 3 of 14
// runs on unstable). Music from the wrong place, or none, is seconds off.
constexpr double oneMixMs = 16384.0 * 1000.0 / 44100.0;

const Case cases[] = {
    // Back after 3 s: the picture waits, the music goes on where it stood.
    {"PulseAudioRestarted", SoundServerKind::pulseAudio, Outage::restarted, false, 9.0, 1, 0, 1},
    {"PipeWireRestarted", SoundServerKind::pipeWire, Outage::restarted, false, 9.5, 1, 0, 1},
    {"PipeWireAtItsDefaultsRestarted", SoundServerKind::pipeWire, Outage::restarted, true, 9.5,
     1, 0, 1},
    // Stopped 10 s: given up 10 s after the last mix, just before the server goes on; the
    // picture runs on from there, and the music joins it at the show's place.
    {"PulseAudioStopped", SoundServerKind::pulseAudio, Outage::stopped, false, 14.0, 0, 1, 1},
    {"PipeWireStopped", SoundServerKind::pipeWire, Outage::stopped, false, 14.0, 0, 1, 1},
    // Gone for good: a silent show from 10 s after the loss on.
    {"PulseAudioKilled", SoundServerKind::pulseAudio, Outage::killed, false, 12.5, 1, 1, 0},
    // Program and server stopped 20 s together: nothing was lost.
    // PulseAudio catches up on the 20 s as it goes on, and plays up to 1.3 s of the music at
    // once: the picture must not stay that far behind. PipeWire catches up on none to 1.1 s
    // of it, or goes on with what it held (0.2 s, a lead the mixes after it do not show).
    {"PulseAudioFrozenWithTheProgram", SoundServerKind::pulseAudio, Outage::frozen, false, 24.5,
     0, 0, 0},
    {"PipeWireFrozenWithTheProgram", SoundServerKind::pipeWire, Outage::frozen, false, 24.5, 0,
     0, 0},
};

// A run through an outage: its recording (the sink's monitor from after the outage; from
// before it, when killed), and when each step came, s on the recorders' clock.
struct OutageRun {
    Recording r;
    double outageAt = 0.0; // the outage began
    double backAt = 0.0;   // the server went on again
    double termAt = 0.0;
};

OutageRun runCase(const Case& c) {
    OutageRun run;
    RunSetup setup;
    setup.kind = c.kind;
    setup.sdlsOwnChoice = c.sdlsOwnChoice;
    run.r = recordRun(setup, [&](RunStage& stage) {
        if (!stage.monitor->hears(10.0)) {
            stage.problem = "no music heard: " + stage.demo.err;
            return;
        }
        SoundServer& sound = stage.sound;
        ProgramRun& demo = stage.demo;
        std::this_thread::sleep_for(std::chrono::duration<double>(outageAfterMusic));
        const Clock::time_point outage = Clock::now();
        run.outageAt = secondsSince(stage.origin, outage);
        const std::vector<pid_t> server = sound.serverPids();
        switch (c.outage) {
        case Outage::restarted:
        case Outage::killed:
            sound.killServer();
            if (c.outage == Outage::killed) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::seconds(3));
            if (!sound.startServer()) {
                stage.problem =
                    std::string(sound.name()) + " did not start again: " + sound.problem;
                return;
            }
            break;
        case Outage::stopped:
            for (const pid_t pid : server) {
                kill(pid, SIGSTOP);
            }
            std::this_thread::sleep_for(std::chrono::seconds(10));
            for (const pid_t pid : server) {
                kill(pid, SIGCONT);
            }
            break;
        case Outage::frozen:
            demo.send(SIGSTOP);
            for (const pid_t pid : server) {
                kill(pid, SIGSTOP);
            }
            std::this_thread::sleep_for(std::chrono::seconds(20));
            for (const pid_t pid : server) {
                kill(pid, SIGCONT);
            }
            demo.send(SIGCONT);
            break;
        }
        run.backAt = secondsSince(stage.origin, Clock::now());
        // Recorded afresh from here: the restarted server's, and after a stop of the server
        // alone, whose monitor tells its timing wrong for seconds after it (PipeWire's, by up
        // to 3 s). Stopped together with the program, PulseAudio's monitor keeps it (a new
        // one, begun as the server catches up on the 20 s, is the one that is wrong then);
        // PipeWire's does not (its music seen 1.5 to 5.9 s off, or not found), a new one does.
        if (c.outage != Outage::killed &&
            (c.outage != Outage::frozen || c.kind == SoundServerKind::pipeWire) &&
            !stage.recordSoundAfresh()) {
            stage.problem = "the monitor after the outage: " + stage.problem;
            return;
        }
        std::this_thread::sleep_until(outage + std::chrono::duration<double>(c.endAfter));
        run.termAt = secondsSince(stage.origin, Clock::now());
        demo.send(SIGTERM);
    });
    return run;
}

int count(const std::vector<std::string>& lines, const char* text) {
    return static_cast<int>(
        std::count_if(lines.begin(), lines.end(), [text](const std::string& line) {
            return line.find(text) != std::string::npos;
        }));
}

// The offset of sound and picture at the show's first cut, in ms (positive: the sound late),
// with the picture's error; `problem` when it cannot be measured.
struct CutOffset {
    std::string problem;
    double ms = 0.0;
    double errorMs = 0.0;
    double score = 0.0;
    double pictureAt = 0.0; // s on the recorders' clock
};

CutOffset firstCutOffset(const OutageRun& run, bool resampledMusic) {
    CutOffset result;
    std::vector<Frame> looks;
    for (const Grab& grab : run.r.grabs) {
        looks.push_back(Frame{grab.seconds, lookOf(grab.red, grab.green, grab.blue)});
    }
    const PictureCut picture = findPictureCuts(looks, {showCuts().front()}).front();
    if (picture.seconds < 0.0) {
        result.problem = "the first cut is not in the picture";
        return result;
    }
    result.pictureAt = picture.seconds;
    // When the recording's frame 0 played, from the reads once the server runs steadily again.
    std::vector<double> starts;
    for (const MonitorRead& read : run.r.reads) {
        if (read.playsSeconds > run.backAt + 0.3) {
            starts.push_back(read.playsSeconds -
                             static_cast<double>(read.frame) / static_cast<double>(run.r.rate));
        }
    }
    if (starts.size() < 20) {
        result.problem = "too few reads of the sound after the outage";
        return result;
    }
    std::sort(starts.begin(), starts.end());
    const double audioOrigin = starts[starts.size() / 2];
    Samples music = readWavSamples(std::string(DEMO_BUILD_DIR) + "/music.wav");
    if (music.empty()) {
        result.problem = "no music.wav in the build directory";
        return result;
    }
    if (resampledMusic) {
        music = resampled(music, musicRate, run.r.rate); // as the server plays it
    }
    const double rate = static_cast<double>(run.r.rate);
    const long cutFrame = std::lround(showCuts().front().showSeconds * rate);
    const long expected = std::lround((picture.seconds - audioOrigin) * rate) - cutFrame;
    const SoundMatch match = matchMusic(run.r.samples, music, cutFrame - run.r.rate / 20,
                                        run.r.rate / 10, expected - 3 * run.r.rate / 2,
                                        expected + 3 * run.r.rate / 2);
    result.score = match.score;
    const double sound = audioOrigin + static_cast<double>(match.lag + cutFrame) / rate;
    result.ms = (sound - picture.seconds) * 1000.0;
    result.errorMs = picture.error * 1000.0;
    return result;
}

class SoundReturnTest : public ::testing::TestWithParam<Case> {
  protected:
    void SetUp() override {
        const std::string missing = SoundServer::missingProgram(GetParam().kind);
        if (!missing.empty()) {
            GTEST_SKIP() << "no " << missing << " here: " << SoundServer::nameOf(GetParam().kind)
                         << " is not installed";
        }
    }
};

TEST_P(SoundReturnTest, TheMusicGoesOnAtTheShowsPlace) {
    const Case& c = GetParam();
    const OutageRun run = runCase(c);
    ASSERT_EQ(run.r.problem, "");
    const std::vector<std::string> lines = demoMessages(run.r.err);
    EXPECT_EQ(run.r.exitCode, 0) << run.r.err;
    EXPECT_LE(run.r.ended - run.termAt, 2.5) << "the program did not end on SIGTERM in time";
    EXPECT_EQ(count(lines, lostLine), c.lost) << run.r.err;
    EXPECT_EQ(count(lines, goneLine), c.gone) << run.r.err;
    EXPECT_EQ(count(lines, backLine), c.back) << run.r.err;
    EXPECT_EQ(static_cast<int>(lines.size()), c.lost + c.gone + c.back) << run.r.err;
    const double outageFrom = run.outageAt;
    if (c.outage == Outage::killed) {
        // Held while the device might come back, then on without it to the end.
        const double held = longestStill(stillSpans(run.r.grabs, outageFrom, outageFrom + 11.0));
        const double last = longestStill(stillSpans(run.r.grabs, outageFrom + 11.5, run.termAt));
        std::printf("      load %.1f: the picture held %.2f s, then stood still for at most %.0f "
                    "ms at a time; ended %.2f s after SIGTERM\n",
                    run.r.load, held, last * 1000.0, run.r.ended - run.termAt);
        EXPECT_GT(held, 8.5);
        EXPECT_LT(last, 0.5) << "the picture did not go on without the sound";
        return;
    }
    const CutOffset cut = firstCutOffset(run, c.sdlsOwnChoice);
    ASSERT_EQ(cut.problem, "");
    std::printf("      load %.1f: the outage %.2f-%.2f s after the window showed; the first cut "
                "%.2f s after it, the sound %+.1f ms (±%.1f) from the picture there, score "
                "%.4f; ended %.2f s after SIGTERM\n",
                run.r.load, run.outageAt - run.r.shown, run.backAt - run.r.shown,
                cut.pictureAt - run.backAt, cut.ms, cut.errorMs, cut.score,
                run.r.ended - run.termAt);
    EXPECT_GT(cut.pictureAt, run.backAt) << "the first cut came before the outage ended";
    EXPECT_GT(cut.score, c.sdlsOwnChoice ? 0.95 : 0.999)
        << "the music is not there after the return";
    const SoundServerKind bounds = c.sdlsOwnChoice ? SoundServerKind::pipeWire : c.kind;
    EXPECT_GE(cut.ms, earliestMs - oneMixMs - cut.errorMs);
    EXPECT_LE(cut.ms, latestMs(bounds) + oneMixMs + cut.errorMs);
}

INSTANTIATE_TEST_SUITE_P(SoundReturn, SoundReturnTest, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& param) {
                             return std::string(param.param.name);
                         });

} // namespace
