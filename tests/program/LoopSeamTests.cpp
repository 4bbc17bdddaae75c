// `--loop` through a real sound server, across the seam between two passes: the music loops
// by itself without a seam (music.wav's end runs into its start), and each pass of the show
// starts on the moment the next loop's first sample sounds. So the recording is music.wav
// looped, sample for sample, across the seam (nothing of it heard twice, no splice), and the
// second pass's cuts meet the music as the first pass's do. About two minutes, alone: run on
// the host and in Debian 13's whole suite, not in unstable's sync stage.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ProgramRecording.h"

namespace {

using namespace program_recording;
using namespace sync_analysis;

struct PassCut {
    unsigned pass;
    double showSeconds;    // the cut's time in its pass
    double picture = -1.0; // s on the recorders' clock
    double error = 0.0;    // the picture's, half the gap between its two grabs
    long lag = 0;          // recording frame of the music's frame 0 of this loop
    double offsetMs = 0.0; // sound less picture
};

TEST(LoopSeam, EachPassStartsWhereTheMusicLoopsAndNothingIsHeardTwice) {
    const std::string missing = SoundServer::missingProgram(SoundServerKind::pulseAudio);
    if (!missing.empty()) {
        GTEST_SKIP() << "no " << missing << " here (scripts/install-deps.sh --test)";
    }
    const Samples music = readWavSamples(std::string(DEMO_BUILD_DIR) + "/music.wav");
    ASSERT_FALSE(music.empty());
    const long musicFrames = static_cast<long>(music.size() / 2);
    // Through the second pass's cut into the circles, 101 + 25.6 s into the show.
    const double recordedSeconds = static_cast<double>(musicFrames) / sampleRate + 25.6 + 4.0;
    double quitAt = 0.0;
    RunSetup setup;
    setup.arguments = {"--loop"};
    const Recording r = recordRun(setup, [&](RunStage& stage) {
        std::this_thread::sleep_until(stage.shown +
                                      std::chrono::duration<double>(recordedSeconds));
        quitAt = secondsSince(stage.shown, Clock::now());
        stage.demo.send(SIGTERM);
    });
    ASSERT_EQ(r.problem, "");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    quitAt += r.shown;
    ASSERT_GT(r.reads.size(), 100u);
    const double origin = r.audioOrigin();

    std::vector<Frame> looks;
    for (const Grab& grab : r.grabs) {
        looks.push_back(Frame{grab.seconds, lookOf(grab.red, grab.green, grab.blue)});
    }
    // The first pass's cuts, then the second's from 97 s after the first cut on (the landscape,
    // the burst again, the credits).
    std::vector<PassCut> cuts;
    const std::vector<Cut> firstPass = {showCuts()[0], showCuts()[1]};
    const std::vector<PictureCut> first = findPictureCuts(looks, firstPass);
    ASSERT_GE(first.front().seconds, 0.0) << "the first pass's cut into the credits not seen";
    std::vector<Frame> later;
    for (const Frame& frame : looks) {
        if (frame.seconds > first.front().seconds + 97.0) {
            later.push_back(frame);
        }
    }
    const std::vector<PictureCut> second = findPictureCuts(later, firstPass);
    for (unsigned pass = 0; pass < 2; ++pass) {
        for (std::size_t c = 0; c < firstPass.size(); ++c) {
            const PictureCut& picture = (pass == 0 ? first : second)[c];
            ASSERT_GE(picture.seconds, 0.0) << "pass " << pass << ", cut " << c << " not seen";
            PassCut cut{pass, firstPass[c].showSeconds, picture.seconds, picture.error};
            const long cutFrame = std::lround(firstPass[c].showSeconds * sampleRate);
            const long expected = std::lround((cut.picture - origin) * sampleRate) - cutFrame;
            const SoundMatch match =
                matchMusic(r.samples, music, cutFrame - 2205, 4410, expected - 3 * sampleRate / 2,
                           expected + 3 * sampleRate / 2);
            EXPECT_GT(match.score, 0.999) << "pass " << pass << ", cut " << c;
            cut.lag = match.lag;
            cut.offsetMs = (origin + static_cast<double>(match.lag + cutFrame) / sampleRate -
                            cut.picture) *
                           1000.0;
            cuts.push_back(cut);
        }
    }
    std::printf("      pass  cut     offset-ms (±ms)  music's loop starts at recording frame\n");
    for (const PassCut& cut : cuts) {
        std::printf("      %4u  %5.1fs  %+9.1f (%4.1f)  %ld\n", cut.pass, cut.showSeconds,
                    cut.offsetMs, cut.error * 1000.0, cut.lag);
        EXPECT_GE(cut.offsetMs, earliestMs - cut.error * 1000.0) << "pass " << cut.pass;
        EXPECT_LE(cut.offsetMs, latestMs(SoundServerKind::pulseAudio) + cut.error * 1000.0)
            << "pass " << cut.pass;
    }
    // The music goes on from its end into its start. A busy machine may let the device run dry
    // now and then (the music moves later in the recording, and the picture waits for it), so
    // the moves are reported and only ever later; what must not be is a second opening.
    const long firstPassGap = cuts[1].lag - cuts[0].lag;
    const long seamGap = cuts[2].lag - cuts[1].lag - musicFrames;
    std::printf("      the device ran dry for %.0f ms in the first pass, %.0f ms around the seam\n",
                static_cast<double>(firstPassGap) * 1000.0 / sampleRate,
                static_cast<double>(seamGap) * 1000.0 / sampleRate);
    EXPECT_GE(firstPassGap, 0);
    EXPECT_GE(seamGap, 0) << "the second pass's music came before the first loop ended";
    EXPECT_LT(seamGap, sampleRate) << "the second pass's music is not the next loop";
    // The opening (its first 0.1 s) is heard once around the seam: where the first loop's end
    // leads into it, and nowhere else within 1.5 s either side.
    // (Its last second is silent: its end is found at 97 s, where the last chord still sounds.)
    const long end = matchMusic(r.samples, music, musicFrames - 4 * sampleRate, 4410,
                                cuts[1].lag - sampleRate / 2, cuts[1].lag + sampleRate)
                         .lag;
    const long seam = end + musicFrames;
    const long from = seam - 3 * sampleRate / 2;
    const long to = seam + 3 * sampleRate / 2 + std::max(seamGap, 0L);
    const SoundMatch opening = matchMusic(r.samples, music, 0, 4410, from, to);
    const long heardAt = opening.lag;
    EXPECT_GT(opening.score, 0.999) << "the music's opening is not around the seam";
    EXPECT_GE(heardAt, seam) << "the opening came before the end of the first loop";
    EXPECT_EQ(differingFrames(r.samples, music, heardAt, 0, sampleRate / 2), 0)
        << "the opening is not music.wav's";
    const double otherBefore =
        heardAt - sampleRate / 5 > from
            ? matchMusic(r.samples, music, 0, 4410, from, heardAt - sampleRate / 5).score
            : 0.0;
    const double otherAfter = matchMusic(r.samples, music, 0, 4410, heardAt + sampleRate / 5, to).score;
    std::printf("      the opening at the seam: %.0f ms after the first loop's end (a second one "
                "scores %.2f before, %.2f after)\n",
                static_cast<double>(heardAt - seam) * 1000.0 / sampleRate, otherBefore,
                otherAfter);
    EXPECT_LT(std::max(otherBefore, otherAfter), 0.9) << "the opening is heard twice";

    // The quit request's last frame, and the sound after it.
    const double lastFrame = lastFrameAfter(r.grabs, quitAt);
    const double afterMs = (soundEnd(r) - lastFrame) * 1000.0;
    std::printf("      sound after the quit request's last frame: %.0f ms\n", afterMs);
    EXPECT_LE(afterMs, 100.0);
}

} // namespace
