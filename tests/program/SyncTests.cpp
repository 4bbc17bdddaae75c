// Picture and sound of the real program, windowed under Xvfb and playing through a private
// PulseAudio or PipeWire server, recorded on one clock by the test itself
// (tests/SyncRecorder.h): the screen 60 times a second, the null sink's monitor in 50 ms
// reads placed by the stream's latency. The picture cuts come from the colours of the grabs,
// the sound cuts from cross-correlating the recording with music.wav; the offset at a cut is
// the sound's time minus the picture's (positive: the sound is late).
//
// One start by default; DEMO_SYNC_STARTS=10 ./sync_tests measures ten and prints the table
// of docs/sync.md.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/FileBytes.h"
#include "tests/support/ProgramRecording.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/SoundServer.h"
#include "tests/support/SyncAnalysis.h"
#include "tests/support/SyncRecorder.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace sync_analysis;
using program_recording::Recording;
using program_recording::recordRun;
using program_recording::RunSetup;
using program_recording::RunStage;
using sync_recorder::Clock;
using sync_recorder::Grab;
using sync_recorder::MonitorRead;
using sync_recorder::secondsSince;

constexpr long sampleRate = 44100;
constexpr int frameWidth = 32; // each captured frame is scaled down to this for its colour
constexpr int frameHeight = 24;
constexpr std::size_t frameBytes = frameWidth * frameHeight * 3; // RGB, 8 bits a channel

// The look of frame `index` of raw scaled-down RGB frames, from its mean colour.
Look lookOfFrame(const std::string& pixels, std::size_t index) {
    double sum[3] = {0.0, 0.0, 0.0};
    for (std::size_t p = 0; p < frameBytes; ++p) {
        sum[p % 3] += static_cast<unsigned char>(pixels[index * frameBytes + p]);
    }
    const double n = frameWidth * frameHeight;
    return lookOf(sum[0] / n, sum[1] / n, sum[2] / n);
}

// Raw interleaved 16-bit samples, as ffmpeg writes them with -f s16le.
Samples samplesOf(const std::string& bytes) {
    Samples samples(bytes.size() / 2);
    std::copy(bytes.begin(), bytes.begin() + static_cast<long>(samples.size() * 2),
              reinterpret_cast<char*>(samples.data()));
    return samples;
}

// ---- The analysis on fixtures ----

Frame frameAt(double seconds, Look look) {
    return Frame{seconds, look};
}

TEST(SyncAnalysis, ColoursOfTheShowsPictures) {
    struct Case {
        double r, g, b;
        Look look;
    };
    // Mean colours measured on captured frames: the burst, the credits, the eaten-away
    // dissolve, the circles, the starfield; and a part of the circles' background toward its
    // plum corner, more blue than green but still more red than blue.
    const Case cases[] = {{3.0, 1.5, 0.3, Look::dark},   {43.5, 9.8, 56.0, Look::purple},
                          {12.0, 2.5, 15.3, Look::dark}, {64.0, 39.6, 36.4, Look::brown},
                          {6.0, 6.0, 6.0, Look::dark},   {60.0, 20.0, 45.0, Look::brown}};
    for (const Case& c : cases) {
        EXPECT_EQ(lookOf(c.r, c.g, c.b), c.look) << c.r << " " << c.g << " " << c.b;
    }
}

// Each cut is the first frame of the new look after the cut before it; a look seen before its
// turn (the dark dissolve before the brown circles) is not taken for a later cut.
TEST(SyncAnalysis, PictureCutsInOrderBetweenTwoFrames) {
    const std::vector<Frame> frames = {
        frameAt(0.00, Look::dark),  frameAt(1.00, Look::dark),   frameAt(1.02, Look::purple),
        frameAt(2.00, Look::dark),  frameAt(2.50, Look::purple), frameAt(3.00, Look::brown),
        frameAt(3.04, Look::brown), frameAt(4.00, Look::dark),   frameAt(4.01, Look::dark)};
    const std::vector<PictureCut> cuts = findPictureCuts(frames, showCuts());
    ASSERT_EQ(cuts.size(), 3u);
    EXPECT_NEAR(cuts[0].seconds, 1.01, 1e-9);
    EXPECT_NEAR(cuts[0].error, 0.01, 1e-9);
    EXPECT_NEAR(cuts[1].seconds, 2.75, 1e-9);
    EXPECT_NEAR(cuts[1].error, 0.25, 1e-9);
    EXPECT_NEAR(cuts[2].seconds, 3.52, 1e-9);

    // A recording that never shows the brown: that cut and every later one are missing.
    const std::vector<Frame> noBrown = {frameAt(0.0, Look::dark), frameAt(1.0, Look::purple),
                                        frameAt(2.0, Look::dark)};
    const std::vector<PictureCut> missing = findPictureCuts(noBrown, showCuts());
    EXPECT_NEAR(missing[0].seconds, 0.5, 1e-9);
    EXPECT_LT(missing[1].seconds, 0.0);
    EXPECT_LT(missing[2].seconds, 0.0);
}

// A noise-like music, recorded after 1234 frames of silence, once exactly and once a little
// quieter (a volume other than 100 %): both are found at the right lag, only the first is a
// copy sample for sample.
TEST(SyncAnalysis, FindsTheMusicInTheRecordingAndTellsACopy) {
    Samples music(2 * 20000);
    unsigned seed = 7;
    for (auto& sample : music) {
        seed = seed * 1103515245u + 12345u;
        sample = static_cast<std::int16_t>(static_cast<int>((seed >> 16) & 0x7FFF) - 16384);
    }
    for (const bool exact : {true, false}) {
        Samples recording(2 * 1234, 0);
        for (const std::int16_t sample : music) {
            recording.push_back(exact ? sample : static_cast<std::int16_t>(sample * 9 / 10));
        }
        const SoundMatch match = matchMusic(recording, music, 10000, 1000, 0, 5000);
        EXPECT_EQ(match.lag, 1234) << exact;
        EXPECT_GT(match.score, 0.99) << exact;
        const long differing = differingFrames(recording, music, match.lag, 0, 20000);
        if (exact) {
            EXPECT_EQ(differing, 0);
        } else {
            EXPECT_GT(differing, 19000);
        }
        // One lag off is no match.
        EXPECT_GT(differingFrames(recording, music, match.lag + 1, 0, 20000), 19000);
    }
}

// ---- The real program through a real sound server ----

struct CutResult {
    double picture = -1.0;     // s from the recorders' origin
    double pictureError = 0.0; // s, half the gap between the two frames around the cut
    double sound = -1.0;       // s on the same clock
    double score = 0.0;        // correlation with music.wav at the found lag
    long lag = 0;              // recording frame of the music's frame 0
    long differing = -1;       // frames unlike music.wav in the second each side of the cut
    double offsetMs() const { return (sound - picture) * 1000.0; }
};

struct SyncMeasurement {
    std::string problem; // empty when everything was found
    std::vector<CutResult> cuts;
    double readSpreadMs = 0.0;  // spread of the middle half of the reads' sound starts
    double anchorDriftMs = 0.0; // their median over the first half of the reads less that
                                // over the second half
    double captureGapMs = 0.0;  // longest gap between two grabs of the screen
    double grabRequestMs = 0.0; // longest grab request (a grab's stamp is its middle)
    long exactFrames = 0;       // music frames in the recording unchanged from the first on
    double load = 0.0;          // the machine's one-minute load average at the end
    long rate = sampleRate;     // the recording's frames a second
    bool resampled = false;     // the server resampled the sound: no copy sample for sample
    double afterQuitMs = 0.0;   // sound heard after the last frame of a quit request
};

// A pause of the whole program (SIGSTOP, then SIGCONT): its audio thread mixes nothing, so the
// sound device runs dry, as on a machine too busy to run it.
struct Freeze {
    double atSeconds = -1.0; // after the window showed; negative: none
    double seconds = 0.0;
};

// How the program reaches the server: through SDL's pulseaudio driver with the server at the
// demo's rate (the sound arrives sample for sample), or through whatever driver SDL chooses
// with the server at its defaults (PipeWire's 48 kHz: the sound is resampled; on SDL 3 this is
// SDL's own PipeWire driver).
enum class Route { pulseAudioDriver, sdlsOwnChoice };

// The program's options besides the window: in step with the display's refresh as by default,
// or free-running with DEMO_SYNC_NO_VSYNC=1, to measure the one beside the other.
std::vector<std::string> playArguments() {
    const char* value = std::getenv("DEMO_SYNC_NO_VSYNC");
    if (value != nullptr && std::string(value) == "1") {
        return {"--no-vsync"};
    }
    return {};
}

// One start of the program, recorded from before its start to `showSeconds` after its window
// showed.
SyncMeasurement measureOnce(SoundServerKind kind, double showSeconds, Freeze freeze = {},
                            Route route = Route::pulseAudioDriver) {
    SyncMeasurement result;
    RunSetup setup;
    setup.kind = kind;
    setup.arguments = playArguments();
    setup.sdlsOwnChoice = route == Route::sdlsOwnChoice;
    const bool ownChoice = setup.sdlsOwnChoice;
    result.rate = setup.rate();
    result.resampled = ownChoice;
    const long rate = result.rate;
    const double rateHz = static_cast<double>(rate);
    bool stillRunning = false;
    double quitAt = 0.0;
    const Recording recorded = recordRun(setup, [&](RunStage& stage) {
        if (freeze.atSeconds >= 0.0) {
            std::this_thread::sleep_until(stage.shown +
                                          std::chrono::duration<double>(freeze.atSeconds));
            stage.demo.send(SIGSTOP);
            std::this_thread::sleep_for(std::chrono::duration<double>(freeze.seconds));
            stage.demo.send(SIGCONT);
        }
        std::this_thread::sleep_until(stage.shown + std::chrono::duration<double>(showSeconds));
        stillRunning = !stage.demo.ended();
        quitAt = secondsSince(stage.origin, Clock::now());
        stage.demo.send(SIGTERM);
    });
    result.load = recorded.load;
    if (!recorded.problem.empty()) {
        result.problem = recorded.problem;
        return result;
    }
    if (recorded.windowX != 0 || recorded.windowY != 0) {
        result.problem = "the window did not show at 0,0 (" + std::to_string(recorded.windowX) +
                         "," + std::to_string(recorded.windowY) + "): " + recorded.err;
        return result;
    }
    if (!stillRunning) {
        result.problem = "the demo ended early: " + recorded.err;
        return result;
    }
    if (recorded.reads.size() < 100) {
        result.problem = "too little recorded: " + std::to_string(recorded.grabs.size()) +
                         " grabs, " + std::to_string(recorded.reads.size()) +
                         " reads of the sound";
        return result;
    }
    result.grabRequestMs = recorded.longestGrabMs;

    // The recording's frame k played at start + k / 44100 s: the null sink plays on the
    // system clock and its monitor hands on every frame. Each read tells `start` from the
    // stream's latency, which the server gives to its own granularity (PipeWire's, a cycle of
    // its graph, spreads the reads' estimates over 30-50 ms); one start holds for the whole
    // recording, so the median of them all is taken. The medians of the first and the second
    // half of the reads must agree: where they do not, the server's timing moved, or it
    // dropped sound the test read too late (everything after a loss seems to play later).
    const auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    std::vector<double> starts;
    for (const MonitorRead& read : recorded.reads) {
        starts.push_back(read.playsSeconds - static_cast<double>(read.frame) / rateHz);
    }
    const auto half = starts.begin() + static_cast<long>(starts.size() / 2);
    result.anchorDriftMs = (median({starts.begin(), half}) - median({half, starts.end()})) * 1000.0;
    std::sort(starts.begin(), starts.end());
    const double audioOrigin = starts[starts.size() / 2];
    result.readSpreadMs = (starts[starts.size() * 3 / 4] - starts[starts.size() / 4]) * 1000.0;

    std::vector<Frame> looks;
    for (std::size_t i = 0; i < recorded.grabs.size(); ++i) {
        const Grab& grab = recorded.grabs[i];
        looks.push_back(Frame{grab.seconds, lookOf(grab.red, grab.green, grab.blue)});
        if (i > 0) {
            result.captureGapMs = std::max(result.captureGapMs,
                                           (grab.seconds - recorded.grabs[i - 1].seconds) * 1000.0);
        }
    }
    const std::vector<PictureCut> pictureCuts = findPictureCuts(looks, showCuts());

    const Samples& recording = recorded.samples;
    Samples music = readWavSamples(std::string(DEMO_BUILD_DIR) + "/music.wav");
    if (music.empty()) {
        result.problem = "no music.wav in the build directory";
        return result;
    }
    if (ownChoice) {
        music = resampled(music, sampleRate, rate); // as the server plays it
    }
    for (std::size_t c = 0; c < showCuts().size(); ++c) {
        CutResult cut;
        cut.picture = pictureCuts[c].seconds;
        cut.pictureError = pictureCuts[c].error;
        if (cut.picture < 0.0) {
            result.problem = "cut " + std::to_string(c) + " not seen in the picture; its looks:";
            for (std::size_t i = 0; i < looks.size(); ++i) {
                if (i == 0 || looks[i].look != looks[i - 1].look) {
                    result.problem += " " + std::to_string(looks[i].seconds) +
                                      "s:" + "dpb"[static_cast<int>(looks[i].look)];
                }
            }
            result.cuts.push_back(cut);
            return result;
        }
        const long cutFrame = std::lround(showCuts()[c].showSeconds * rateHz);
        // Searched within 1.5 s of the picture's cut: 0.1 s of music around the sound's cut.
        const long expected = std::lround((cut.picture - audioOrigin) * rateHz) - cutFrame;
        const SoundMatch match =
            matchMusic(recording, music, cutFrame - rate / 20, rate / 10, expected - 3 * rate / 2,
                       expected + 3 * rate / 2);
        cut.lag = match.lag;
        cut.score = match.score;
        cut.sound = audioOrigin + static_cast<double>(match.lag + cutFrame) / rateHz;
        cut.differing =
            differingFrames(recording, music, match.lag, cutFrame - rate, 2 * rate);
        result.cuts.push_back(cut);
    }
    // The quit request's last frame is the picture's last change after it; the sound ends
    // with the last loud frame (the show is at its loudest there).
    const double lastFrame = program_recording::lastFrameAfter(recorded.grabs, quitAt);
    long lastLoud = -1;
    for (std::size_t i = 0; i < recording.size(); ++i) {
        if (std::abs(static_cast<int>(recording[i])) > 328) { // -40 dBFS
            lastLoud = static_cast<long>(i / 2);
        }
    }
    result.afterQuitMs =
        (audioOrigin + static_cast<double>(lastLoud) / rateHz - lastFrame) * 1000.0;
    // From the music's first frame on at the first cut's lag, how far the copy is exact.
    const long firstLag = result.cuts.front().lag;
    long exact = 0;
    while (2 * (exact + firstLag) + 1 < static_cast<long>(recording.size()) &&
           2 * exact + 1 < static_cast<long>(music.size()) &&
           differingFrames(recording, music, firstLag, exact, 1) == 0) {
        ++exact;
    }
    result.exactFrames = exact;
    return result;
}

int startsWanted() {
    const char* value = std::getenv("DEMO_SYNC_STARTS");
    const int starts = value != nullptr ? std::atoi(value) : 1;
    return std::max(starts, 1);
}

using program_recording::earliestMs;
using program_recording::latestMs;
// Music.wav resampled here and by the server are not the same samples: how close they must
// correlate at the music's place (measured 0.988-0.998; other music or noise scores far
// lower). The place itself is the best lag, not this score.
constexpr double resampledScore = 0.95;

// The offsets of one start, a line on standard output, and each held to the bound. A gap in
// the playing (the device ran dry: the music moves later in the recording) is reported: the
// picture must have waited for the sound, so it is held to the same bound.
struct OffsetTable {
    double latestMs; // the bound for a late sound
    std::vector<std::vector<double>> offsets = std::vector<std::vector<double>>(showCuts().size());

    explicit OffsetTable(double latestMs_) : latestMs(latestMs_) {
        std::printf("start  load ");
        for (const Cut& cut : showCuts()) {
            std::printf(" %6.1fs (±ms)", cut.showSeconds);
        }
        std::printf("  exact-s  read-spread-ms  anchor-drift-ms  capture-gap-ms  grab-ms  "
                    "after-quit-ms\n");
    }

    // Returns the largest gap in the playing between two cuts, in ms.
    double add(int start, const SyncMeasurement& m) {
        std::printf("%5d %5.1f ", start, m.load);
        double gapMs = 0.0;
        bool anyExact = false;
        for (std::size_t c = 0; c < m.cuts.size(); ++c) {
            const CutResult& cut = m.cuts[c];
            std::printf(" %+7.1f (%4.1f)", cut.offsetMs(), cut.pictureError * 1000.0);
            // A gap in the playing moves the music later in the recording.
            const double gap =
                static_cast<double>(cut.lag - m.cuts.front().lag) * 1000.0 / static_cast<double>(m.rate);
            gapMs = std::max(gapMs, std::abs(gap));
            anyExact = anyExact || cut.differing == 0;
            offsets[c].push_back(cut.offsetMs());
        }
        std::printf("  %7.2f  %14.1f  %+15.1f  %14.1f  %7.1f  %13.0f",
                    static_cast<double>(m.exactFrames) / static_cast<double>(m.rate), m.readSpreadMs,
                    m.anchorDriftMs, m.captureGapMs, m.grabRequestMs, m.afterQuitMs);
        if (gapMs >= 5.0) {
            std::printf("  the device ran dry (gap %.0f ms)", gapMs);
        }
        if (m.resampled) {
            double lowest = 1.0;
            for (const CutResult& cut : m.cuts) {
                lowest = std::min(lowest, cut.score);
            }
            std::printf("  resampled, lowest score %.4f", lowest);
        }
        std::printf("\n");
        std::fflush(stdout);
        // Whatever the device did, what it played is music.wav's samples, unchanged (where the
        // server played it at the demo's rate).
        if (!m.resampled) {
            EXPECT_TRUE(anyExact) << "start " << start << ": the sound is not music.wav's samples";
        }
        for (std::size_t c = 0; c < m.cuts.size(); ++c) {
            const CutResult& cut = m.cuts[c];
            EXPECT_GT(cut.score, m.resampled ? resampledScore : 0.999)
                << "start " << start << ", cut " << c;
            const double error = cut.pictureError * 1000.0;
            EXPECT_GE(cut.offsetMs(), earliestMs - error)
                << "start " << start << ": the sound ahead of the picture at "
                << showCuts()[c].showSeconds << " s";
            EXPECT_LE(cut.offsetMs(), latestMs + error)
                << "start " << start << ": the sound behind the picture at "
                << showCuts()[c].showSeconds << " s";
        }
        return gapMs;
    }

    void printRanges() const {
        if (offsets.front().size() < 2) {
            return;
        }
        std::printf("over %zu starts:", offsets.front().size());
        for (std::size_t c = 0; c < offsets.size(); ++c) {
            const auto [low, high] = std::minmax_element(offsets[c].begin(), offsets[c].end());
            std::printf("  %.1fs: %+.1f to %+.1f ms", showCuts()[c].showSeconds, *low, *high);
        }
        std::printf("\n");
    }
};

// The window shows before the images are decoded and the sound is opened: a margin for that
// on a busy machine.
double recordedSeconds() {
    return showCuts().back().showSeconds + 4.0;
}

} // namespace

// A recording whose two halves place the sound this much apart cannot place it: measured
// again, up to three times in all. Seen: 1-5 ms on PulseAudio, 6-9 ms on PipeWire 1.4.
constexpr double steadyAnchorMs = 20.0;

// One start measured on a steady recording, or `unsteady` says why there was none.
struct SteadyMeasurement {
    SyncMeasurement m;
    std::string unsteady;
};

SteadyMeasurement measureSteadily(SoundServerKind kind, Freeze freeze = {},
                                  Route route = Route::pulseAudioDriver) {
    SteadyMeasurement result;
    std::string drifts;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        result.m = measureOnce(kind, recordedSeconds(), freeze, route);
        if (!result.m.problem.empty() || std::abs(result.m.anchorDriftMs) <= steadyAnchorMs) {
            return result;
        }
        std::printf("      the recording's halves placed the sound %.1f ms apart: measured "
                    "again\n",
                    result.m.anchorDriftMs);
        char drift[32];
        std::snprintf(drift, sizeof drift, "%s%+.1f", drifts.empty() ? "" : ", ",
                      result.m.anchorDriftMs);
        drifts += drift;
    }
    char limit[128];
    std::snprintf(limit, sizeof limit,
                  "in three starts the recording's halves placed the sound more than %.0f ms "
                  "apart (",
                  steadyAnchorMs);
    result.unsteady = limit + drifts + " ms): the sound server's timing moved";
    return result;
}

void PrintTo(SoundServerKind kind, std::ostream* out) {
    *out << SoundServer::nameOf(kind);
}

// Both servers come with scripts/install-deps.sh --test onto a machine that has neither; a
// desktop keeps the one it runs, and the other's test is skipped.
class SyncTest : public ::testing::TestWithParam<SoundServerKind> {
  protected:
    void SetUp() override {
        const std::string missing = SoundServer::missingProgram(GetParam());
        if (!missing.empty()) {
            GTEST_SKIP() << "no " << missing << " here: " << SoundServer::nameOf(GetParam())
                         << " is not installed (this desktop runs the other sound server; "
                         << "installing a second one lets both compete for the session's "
                         << "sound at the next login)";
        }
    }
};

// The music heard is music.wav sample for sample, and it sounds with the picture at every
// cut: the audio thread may mix its first buffer before or after the play call, and the
// device may begin with a silent buffer of its own, and whichever happens the show's clock
// starts when the music's first sample sounds. DEMO_SYNC_STARTS=N measures N starts;
// DEMO_SYNC_NO_VSYNC=1 the free-running loop.
TEST_P(SyncTest, PictureAndSoundMeetAtEveryCut) {
    OffsetTable table(latestMs(GetParam()));
    for (int start = 1; start <= startsWanted(); ++start) {
        const SteadyMeasurement steady = measureSteadily(GetParam());
        ASSERT_EQ(steady.m.problem, "") << "start " << start;
        ASSERT_EQ(steady.unsteady, "") << "start " << start;
        table.add(start, steady.m);
    }
    table.printRanges();
}

// The program frozen for 0.7 s at 10 s into the show: the sound device plays silence until
// the audio thread runs again, and the music goes on that much later. The show's clock holds
// for as long, so picture and sound meet again at the later cuts.
TEST_P(SyncTest, AfterTheDeviceRanDryThePictureWaitsForTheSound) {
    OffsetTable table(latestMs(GetParam()));
    for (int start = 1; start <= startsWanted(); ++start) {
        const SteadyMeasurement steady = measureSteadily(GetParam(), Freeze{10.0, 0.7});
        ASSERT_EQ(steady.m.problem, "") << "start " << start;
        ASSERT_EQ(steady.unsteady, "") << "start " << start;
        const double gapMs = table.add(start, steady.m);
        // The device held 0.2-0.4 s when the program stopped: the rest of the 0.7 s was
        // silence.
        EXPECT_GT(gapMs, 200.0) << "start " << start << ": the freeze did not make the device "
                                << "run dry";
    }
    table.printRanges();
}

INSTANTIATE_TEST_SUITE_P(Sync, SyncTest,
                         ::testing::Values(SoundServerKind::pulseAudio, SoundServerKind::pipeWire),
                         [](const ::testing::TestParamInfo<SoundServerKind>& param) {
                             return SoundServer::nameOf(param.param);
                         });

// PipeWire at its defaults (a 48 kHz graph and sink) and no SDL_AUDIODRIVER, as on a viewer's
// desktop: SDL picks its driver (SDL 2: pulseaudio through pipewire-pulse; SDL 3: its own
// PipeWire driver, with the device buffer the program sets for it, docs/pipewire.md). The
// server resamples the sound, so the music is placed against music.wav resampled to 48 kHz,
// and the offsets are held to the same bounds as the other PipeWire starts.
TEST(Sync, ThroughSdlsOwnDriverOnPipeWireAtItsDefaults) {
    const std::string missing = SoundServer::missingProgram(SoundServerKind::pipeWire);
    if (!missing.empty()) {
        GTEST_SKIP() << "no " << missing << " here: PipeWire is not installed";
    }
    OffsetTable table(latestMs(SoundServerKind::pipeWire));
    for (int start = 1; start <= startsWanted(); ++start) {
        const SteadyMeasurement steady =
            measureSteadily(SoundServerKind::pipeWire, {}, Route::sdlsOwnChoice);
        ASSERT_EQ(steady.m.problem, "") << "start " << start;
        ASSERT_EQ(steady.unsteady, "") << "start " << start;
        table.add(start, steady.m);
    }
    table.printRanges();
}

// Music resampled from 44.1 to 48 kHz: a 1 kHz tone stays that tone at the new rate, to a
// part in a thousand, and lasts as long.
TEST(SyncAnalysis, ResamplesTheMusicLikeTheServer) {
    constexpr long from = 44100;
    constexpr long to = 48000;
    const double pi = std::acos(-1.0);
    Samples tone(2 * from);
    for (long i = 0; i < from; ++i) {
        const auto value = static_cast<std::int16_t>(
            std::lround(16000.0 * std::sin(2.0 * pi * 1000.0 * static_cast<double>(i) / from)));
        tone[static_cast<std::size_t>(2 * i)] = value;
        tone[static_cast<std::size_t>(2 * i + 1)] = static_cast<std::int16_t>(-value);
    }
    const Samples out = resampled(tone, from, to);
    ASSERT_EQ(out.size(), static_cast<std::size_t>(2 * to));
    double worst = 0.0;
    for (long i = 100; i < to - 100; ++i) { // the edges see silence beyond the input
        const double expected = 16000.0 * std::sin(2.0 * pi * 1000.0 * static_cast<double>(i) / to);
        worst = std::max(worst, std::abs(out[static_cast<std::size_t>(2 * i)] - expected));
        worst = std::max(worst, std::abs(out[static_cast<std::size_t>(2 * i + 1)] + expected));
    }
    EXPECT_LT(worst, 16.0); // a part in a thousand of the tone's height
}

// ---- Outages and a lost device ----

using program_recording::longestSpan;
using program_recording::longestStill;
using program_recording::StillSpan;
using program_recording::stillSpans;

// How long the picture may run on after the server stopped: what the device held, up to its
// lead and a mix (0.24 + 0.37 s on PulseAudio), a frame (up to 0.1 s on a busy machine: the
// grabs' own gaps reach 0.12 s there), and half a grab's gap. Seen: 0.41-0.66 s.
constexpr double outageHoldBound = 0.24 + 0.372 + 0.1 + 0.06;

// The test's PulseAudio stopped (SIGSTOP) `atSeconds` after the window showed; when, in s
// after the window showed.
double stopServerAt(RunStage& stage, int atSeconds) {
    std::this_thread::sleep_until(stage.shown + std::chrono::seconds(atSeconds));
    kill(stage.sound.daemons.front()->pid, SIGSTOP);
    return secondsSince(stage.shown, Clock::now());
}

// The server stopped (SIGSTOP) for 5 s, 8 s into the show, while the program plays through
// it: the picture stands still once what the device held has played, and moves again when the
// sound is back; afterwards it stands still for no more than 0.5 s at a time (the rest of the
// silence, found when the device has filled up again). Before the stop, it never stands still:
// the credits move in every frame.
TEST(SyncOutage, ThePictureHoldsWhileTheServerIsStoppedAndGoesOnWithTheSound) {
    if (!SoundServer::missingProgram(SoundServerKind::pulseAudio).empty()) {
        GTEST_SKIP() << "no PulseAudio here";
    }
    double stoppedAt = 0.0;
    double continuedAt = 0.0;
    RunSetup setup;
    setup.recordSound = false;
    const Recording r = recordRun(setup, [&](RunStage& stage) {
        stoppedAt = stopServerAt(stage, 8);
        std::this_thread::sleep_until(stage.shown + std::chrono::seconds(13));
        kill(stage.sound.daemons.front()->pid, SIGCONT);
        continuedAt = secondsSince(stage.shown, Clock::now());
        std::this_thread::sleep_until(stage.shown + std::chrono::seconds(22));
        stage.demo.send(SIGTERM);
    });
    ASSERT_EQ(r.problem, "");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    stoppedAt += r.shown;
    continuedAt += r.shown;
    const std::vector<StillSpan> before = stillSpans(r.grabs, r.shown + 5.0, stoppedAt);
    const std::vector<StillSpan> during = stillSpans(r.grabs, stoppedAt, continuedAt + 3.0);
    const StillSpan hold = longestSpan(during);
    const std::vector<StillSpan> after = stillSpans(r.grabs, hold.to + 0.01, continuedAt + 8.0);
    std::printf("      stopped %.2f-%.2f s; the picture: still in the credits before it for at "
                "most %.0f ms, held %.0f ms after the stop until %+.0f ms after the server went "
                "on, then still for at most %.0f ms at a time\n",
                stoppedAt - r.shown, continuedAt - r.shown, longestStill(before) * 1000.0,
                (hold.from - stoppedAt) * 1000.0, (hold.to - continuedAt) * 1000.0,
                longestStill(after) * 1000.0);
    EXPECT_LT(longestStill(before), 0.1);
    EXPECT_GT(hold.seconds(), 3.5) << "the picture did not hold during the outage";
    EXPECT_LE(hold.from - stoppedAt, outageHoldBound);
    EXPECT_LE(hold.to - continuedAt, 0.5);
    EXPECT_LE(longestStill(after), 0.5);
    EXPECT_EQ(demoLines(r.err), 0) << r.err;
}

// The server stopped for good, 8 s into the show: after 10 s without a mix the device is given
// up with one line, the show goes on (silent) on the plain clock, and a quit request ends it
// within the shut-down bound, the hung close of the sound device included.
TEST(SyncOutage, ALostDeviceLeavesTheShowSilentAndItStillEnds) {
    if (!SoundServer::missingProgram(SoundServerKind::pulseAudio).empty()) {
        GTEST_SKIP() << "no PulseAudio here";
    }
    double stoppedAt = 0.0;
    double termAt = 0.0;
    RunSetup setup;
    setup.recordSound = false;
    const Recording r = recordRun(setup, [&](RunStage& stage) {
        stoppedAt = stopServerAt(stage, 8);
        std::this_thread::sleep_until(stage.shown + std::chrono::seconds(22));
        stage.demo.send(SIGTERM);
        termAt = secondsSince(stage.shown, Clock::now());
        stage.demo.endsWithin(std::chrono::seconds(4));
        kill(stage.sound.daemons.front()->pid, SIGCONT); // for its own orderly end
    });
    ASSERT_EQ(r.problem, "");
    stoppedAt += r.shown;
    termAt += r.shown;
    const std::vector<StillSpan> spans = stillSpans(r.grabs, stoppedAt, termAt);
    const StillSpan hold = longestSpan(spans);
    std::printf("      stopped at %.2f s: the picture held %.0f ms after it, for %.2f s; the "
                "program ended %.2f s after SIGTERM\n",
                stoppedAt - r.shown, (hold.from - stoppedAt) * 1000.0, hold.seconds(),
                r.ended - termAt);
    EXPECT_LE(hold.from - stoppedAt, outageHoldBound);
    // Given up 10 s after the last mix, which came up to a mix before the stop.
    EXPECT_GT(hold.seconds(), 9.0);
    EXPECT_LT(hold.seconds(), 11.0);
    EXPECT_LT(hold.to, termAt - 1.0) << "the picture did not go on without the sound";
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_LE(r.ended - termAt, 2.5);
    const std::vector<std::string> lines = demoMessages(r.err);
    ASSERT_GE(lines.size(), 1u) << r.err;
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) {
                                return line.find("the sound device has taken no sound for 10 s") !=
                                       std::string::npos;
                            }),
              1)
        << r.err;
}

// The render needs no sound device: its video carries music.wav's own samples from the show's
// time 0 on. A second around the first cut, rendered losslessly at 60 frames a second, is
// decoded; the music's cut is found in its sound track by cross-correlation and must sit
// where the show's clock puts it (within 1 ms), the samples unchanged, and the picture's cut
// on the frame that straddles it.
TEST(Sync, TheRenderCarriesTheMusicFromTheShowsTimeZero) {
    ScratchDir scratch;
    fs::create_symlink(fs::path(DEMO_BUILD_DIR) / "music.wav", scratch.path / "music.wav");
    constexpr int fps = 60;
    constexpr int firstFrame = 180; // 3.0 s; the cut is at 3.6 s
    ProgramRun render(DEMO_BINARY,
                      {"--render", "span.mkv", "--fps", std::to_string(fps), "--frames",
                       std::to_string(firstFrame) + "-" + std::to_string(firstFrame + fps - 1),
                       "--lossless"},
                      {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"});
    ASSERT_EQ(render.finish(), 0) << render.err;

    const std::string size = std::to_string(frameWidth) + ":" + std::to_string(frameHeight);
    ProgramRun decode(
        "ffmpeg",
        {"-nostdin",      "-loglevel", "error", "-i",    "span.mkv", "-map",       "0:v",  "-vf",
         "scale=" + size, "-pix_fmt",  "rgb24", "-f",    "rawvideo", "frames.rgb", "-map", "0:a",
         "-c:a",          "pcm_s16le", "-f",    "s16le", "audio.raw"});
    ASSERT_EQ(decode.finish(), 0) << decode.err;

    const std::string pixels = readFile(scratch.path / "frames.rgb");
    ASSERT_EQ(pixels.size(), frameBytes * fps);
    std::vector<Frame> looks;
    for (std::size_t i = 0; i < fps; ++i) {
        looks.push_back(Frame{static_cast<double>(firstFrame + static_cast<int>(i)) / fps,
                              lookOfFrame(pixels, i)});
    }
    const PictureCut picture = findPictureCuts(looks, {showCuts().front()}).front();
    ASSERT_GE(picture.seconds, 0.0) << "the cut to the credits is not in the rendered second";

    const Samples track = samplesOf(readFile(scratch.path / "audio.raw"));
    const Samples music = readWavSamples(std::string(DEMO_BUILD_DIR) + "/music.wav");
    ASSERT_FALSE(music.empty());
    const long cutFrame = std::lround(showCuts().front().showSeconds * sampleRate);
    const long startFrame = static_cast<long>(firstFrame) * sampleRate / fps; // 3.0 s
    const SoundMatch match = matchMusic(track, music, cutFrame - 2205, 4410,
                                        -startFrame - sampleRate / 2, -startFrame + sampleRate / 2);
    EXPECT_GT(match.score, 0.999);
    EXPECT_LE(std::labs(match.lag + startFrame), sampleRate / 1000)
        << "the music is " << static_cast<double>(-match.lag - startFrame) * 1000.0 / sampleRate
        << " ms off the show's clock in the render";
    EXPECT_EQ(differingFrames(track, music, match.lag, startFrame, sampleRate - 1), 0);
    // The sound's cut on the show's clock, and the picture's within the frame around it.
    const double soundSeconds = static_cast<double>(cutFrame) / sampleRate +
                                static_cast<double>(-match.lag - startFrame) / sampleRate;
    EXPECT_LE(std::abs(soundSeconds - picture.seconds), picture.error + 1.0 / fps)
        << "picture cut at " << picture.seconds << " s, sound cut at " << soundSeconds << " s";
}
