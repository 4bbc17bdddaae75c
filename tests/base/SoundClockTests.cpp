// Placing the sound device's mixes on the wall clock from the times the mixer ran, on made-up
// timelines with the shapes seen on PulseAudio and PipeWire: a fresh stream, one that began
// with the device's own silent buffer, a short latency, short mixes of varying lengths, a
// device that ran dry and filled up again, a server stopped for seconds, a server frozen with
// the program that catches up on the time, slow starts, a clock off its nominal rate for an
// hour, SDL's tick counter wrapping. Each timeline is made from a device whose true moments
// are known, and the model is held to them. Then the hand-over to
// the frame loop: whole snapshots without a lock, and a frame loop that never waits for the
// audio lock.
#include <gtest/gtest.h>

#include <SDL_mixer.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "base/MusicTrack.h"
#include "base/SoundClock.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WavBytes.h"

namespace {

constexpr Uint64 ms = 1000;
constexpr Uint64 s = 1000 * ms;
constexpr Uint64 openedUs = 1000 * ms;
constexpr Uint64 buffer = 16384; // frames in one of SDL 2's mixes for this program

// A device that plays frame after frame at `rate` from `zeroUs`, and stood silent for
// `silences` (before frame, µs) on the way.
struct TrueDevice {
    double rate = 44100.0;
    Uint64 zeroUs = 1002 * ms;
    std::vector<std::pair<Uint64, Uint64>> silences;

    Sint64 soundsUs(Uint64 frame) const {
        Uint64 at = zeroUs + static_cast<Uint64>(static_cast<double>(frame) * 1e6 / rate);
        for (const auto& [before, length] : silences) {
            at += frame >= before ? length : 0;
        }
        return static_cast<Sint64>(at);
    }
};

struct Mix {
    Uint64 us;
    Uint64 frames;
};
using Mixes = std::vector<Mix>;

Mixes operator+(Mixes a, const Mixes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The mixes from frame `from` until `to`, of `lengths` frames each in turn, each made `leadsUs`
// (in turn) ahead of the moment its first frame sounds on `device`, and never before the one
// `afterUs`: a device asks for no mix before it has taken the last.
Mixes mixesFor(const TrueDevice& device, Uint64 from, Uint64 to, const std::vector<Uint64>& lengths,
               const std::vector<Uint64>& leadsUs, Uint64 afterUs = 0) {
    Mixes result;
    Uint64 last = afterUs;
    for (std::size_t k = 0; from < to; ++k) {
        const Uint64 frames = lengths[k % lengths.size()];
        const Uint64 wanted =
            static_cast<Uint64>(device.soundsUs(from)) - leadsUs[k % leadsUs.size()];
        last = std::max(wanted, last + 100);
        result.push_back(Mix{last, frames});
        from += frames;
    }
    return result;
}

// Mixes of 16384 frames, buffers [from, to).
Mixes buffers(const TrueDevice& device, Uint64 from, Uint64 to, const std::vector<Uint64>& leadsUs,
              Uint64 afterUs = 0) {
    return mixesFor(device, from * buffer, to * buffer, {buffer}, leadsUs, afterUs);
}

SoundClock clockAfter(const Mixes& mixes, Uint64 opened = openedUs) {
    SoundClock clock(44100, opened);
    for (const Mix& mix : mixes) {
        clock.mixed(mix.us, mix.frames);
    }
    return clock;
}

// Buffer 0 of a fresh stream sounds as it is mixed (at 1002 ms); the stream keeps about 220 ms
// ahead, the single mixes moved by the server's requests.
const TrueDevice fresh{};
const std::vector<Uint64> jitter = {220 * ms, 240 * ms, 200 * ms};
const Uint64 zero = fresh.zeroUs;

// When buffer k sounds when buffer 0 sounds at `zeroUs`: 16384 frames at 44.1 kHz a buffer.
Uint64 soundOf(Uint64 zeroUs, Uint64 k) {
    return zeroUs + k * buffer * 1000000 / 44100;
}

TrueDevice shifted(Uint64 byUs) {
    TrueDevice device;
    device.zeroUs += byUs;
    return device;
}

struct Timeline {
    const char* name;
    Mixes mixes;       // the device opened at 1 s
    Uint64 frame;      // the frame asked about
    Uint64 soundsUs;   // when it sounds, worked out by hand
    Uint64 toleranceUs;
    Uint64 stalledUs;  // the device's silences found
    Sint64 startLeadUs = -1; // a device opened again: its second mix's lead before
};

void PrintTo(const Timeline& t, std::ostream* out) {
    *out << t.name;
}

class SoundClockTest : public ::testing::TestWithParam<Timeline> {};

TEST_P(SoundClockTest, PlacesTheFramesAndTheStalls) {
    const Timeline t = GetParam();
    SoundClock clock(44100, openedUs);
    clock.startLeadUs = t.startLeadUs;
    for (std::size_t i = 0; i < t.mixes.size(); ++i) {
        EXPECT_EQ(clock.placed(), i >= 2);
        clock.mixed(t.mixes[i].us, t.mixes[i].frames);
    }
    ASSERT_TRUE(clock.placed());
    EXPECT_NEAR(static_cast<double>(clock.soundsAtUs(t.frame)), static_cast<double>(t.soundsUs),
                static_cast<double>(t.toleranceUs));
    EXPECT_NEAR(static_cast<double>(clock.stalledUs), static_cast<double>(t.stalledUs),
                static_cast<double>(std::max<Uint64>(t.toleranceUs, 2)));
}

// The device ran dry before buffer 20 (7.4 s in, once the first lead is measured), mixed
// 300 ms after it was due.
const Uint64 dryMix = soundOf(zero, 20) + 300 * ms;
// A slow start: the device opened at 1 s, its stream started playing 1.5 s or 3 s later.
TrueDevice slowStart(Uint64 delayUs) {
    return shifted(openedUs + delayUs - zero);
}
// The server stopped for 5 s at 8 s into the music (SIGSTOP): the device stands still with
// what it holds, no mix is asked for, and everything from there on sounds 5 s later.
const Uint64 stopUs = zero + 8 * s;
const Uint64 stopFrame = 8 * 44100;
TrueDevice stoppedServer() {
    TrueDevice device;
    device.silences = {{stopFrame, 5 * s}};
    return device;
}
// Mixes on the stopped server: none while it stands still, then the ones it owes at once.
Mixes stoppedServerMixes(Uint64 toBuffer) {
    Mixes all = Mixes{{zero, buffer}} + buffers(stoppedServer(), 1, toBuffer, jitter);
    for (Mix& mix : all) {
        if (mix.us >= stopUs && mix.us < stopUs + 5 * s) {
            mix.us = stopUs + 5 * s;
        }
    }
    for (std::size_t i = 1; i < all.size(); ++i) {
        all[i].us = std::max(all[i].us, all[i - 1].us + 100);
    }
    return all;
}

// The program and the server stood still together for 20 s (a paused virtual machine) just
// after buffer 1 was mixed, before the first window was measured. As they go on, the server
// catches up on the 20 s: it asks for buffer 2 and three more at once and plays
// `caughtUpUs` of them at once, so from then on buffer k sounds that much before its place a
// buffer after another from buffer 2's mix, and the server asks for each as far ahead as at
// first.
const Uint64 resumedUs = zero + 20500 * ms;
TrueDevice afterTheFreeze(Uint64 caughtUpUs) {
    TrueDevice device;
    device.zeroUs = resumedUs - caughtUpUs - soundOf(0, 2);
    return device;
}
Mixes frozenDesktopMixes(Uint64 caughtUpUs) {
    return Mixes{{zero, buffer}} + buffers(fresh, 1, 2, jitter) +
           Mixes{{resumedUs, buffer}, {resumedUs + ms, buffer}, {resumedUs + 2 * ms, buffer},
                 {resumedUs + 3 * ms, buffer}} +
           buffers(afterTheFreeze(caughtUpUs), 6, 40, jitter, resumedUs + 3 * ms);
}
Timeline frozenDesktop(const char* name, Uint64 caughtUpUs) {
    const TrueDevice after = afterTheFreeze(caughtUpUs);
    // The lead before the freeze is one mix's, up to the server's 20 ms spread of requests off
    // the longest.
    return Timeline{name, frozenDesktopMixes(caughtUpUs), 30 * buffer,
                    static_cast<Uint64>(after.soundsUs(30 * buffer)), 25 * ms,
                    static_cast<Uint64>(after.soundsUs(2 * buffer)) - soundOf(zero, 2)};
}

// Frozen with a server that catches up on nothing and keeps what it held (PipeWire's null
// sink): as it goes on it asks for buffer 3 as far ahead of its sound as it asked before the
// freeze, and each later one at its pace, the leads spread as before. Placed where it was
// mixed, buffer 3 sounds its lead later than the timeline says, and the mixes after it come
// just as due, some a little late.
TrueDevice afterAFreezeWithoutCatchingUp() {
    TrueDevice device;
    device.zeroUs = resumedUs + 220 * ms - soundOf(0, 3);
    return device;
}
Timeline frozenWithAServerThatKeptItsSound() {
    const TrueDevice after = afterAFreezeWithoutCatchingUp();
    return Timeline{"FrozenWithAServerThatKeptItsSound",
                    Mixes{{zero, buffer}} + buffers(fresh, 1, 3, jitter) +
                        buffers(after, 3, 40, jitter, resumedUs - 100),
                    30 * buffer, static_cast<Uint64>(after.soundsUs(30 * buffer)), 25 * ms,
                    static_cast<Uint64>(after.soundsUs(3 * buffer)) - soundOf(zero, 3)};
}

INSTANTIATE_TEST_SUITE_P(
    SoundClock, SoundClockTest,
    ::testing::Values(
        Timeline{"FreshStream", Mixes{{zero, buffer}} + buffers(fresh, 1, 3, {220 * ms}), buffer,
                 soundOf(zero, 1), 2, 0},
        Timeline{"FreshStreamMusicInBufferZero",
                 Mixes{{zero, buffer}} + buffers(fresh, 1, 3, {220 * ms}), 0, zero, 2, 0},
        // The device's own silent buffer went first, from the opening; the mixer's buffer 0
        // follows it.
        Timeline{"SilentBufferFirst", buffers(shifted(openedUs + soundOf(0, 1) - zero), 0, 2,
                                              {220 * ms}),
                 buffer, soundOf(openedUs, 2), 2, 0},
        // The same with a lead of 80 ms (as PipeWire's PulseAudio server may keep): the second
        // mix comes 1.8 buffers after the opening.
        Timeline{"SilentBufferFirstShortLead",
                 buffers(shifted(openedUs + soundOf(0, 1) - zero), 0, 2, {80 * ms}), buffer,
                 soundOf(openedUs, 2), 2, 0},
        // A device that asks for each mix only as the one before has been taken, just as it is
        // due (SDL 3's PipeWire driver): the first mix 45 ms after the opening, so the second
        // comes 45 ms past a buffer from the opening.
        Timeline{"AskedAsDue",
                 Mixes{{openedUs + 45 * ms, buffer}} +
                     buffers(shifted(openedUs + 45 * ms - zero), 1, 30, {0}),
                 25 * buffer, soundOf(openedUs + 45 * ms, 25), 2, 0},
        // A short latency (20 ms): the second buffer is asked for just before it is due.
        Timeline{"ShortLatency", Mixes{{zero, buffer}} + buffers(fresh, 1, 2, {20 * ms}), buffer,
                 soundOf(zero, 1), 2, 0},
        // Mixes of 1024, 2048 and 512 frames in turn kept 40 ms ahead (as SDL 3 on PipeWire
        // may ask): the first ones come at once, until the device holds its 40 ms.
        Timeline{"ShortMixesOfVaryingLengths",
                 Mixes{{zero, 1024}} + mixesFor(fresh, 1024, 30 * 44100, {2048, 512, 1024},
                                                {40 * ms, 45 * ms, 35 * ms}, zero),
                 20 * 44100, zero + 20 * s, 2 * ms, 0},
        // After the dry spell the device asks as far ahead as before: 300 ms of silence.
        Timeline{"RanDryAndRestartedAtOnce",
                 Mixes{{zero, buffer}} + buffers(fresh, 1, 20, jitter) +
                     Mixes{{dryMix, buffer}, {dryMix + ms, buffer}} +
                     buffers(shifted(300 * ms), 22, 30, jitter),
                 35 * buffer, soundOf(zero + 300 * ms, 35), 2, 300 * ms},
        // The device took 150 ms more to start again: the mixes after the refill come that
        // much less far ahead of the moments placed for them.
        Timeline{"RanDryAndRestartedLate",
                 Mixes{{zero, buffer}} + buffers(fresh, 1, 20, jitter) +
                     Mixes{{dryMix, buffer}, {dryMix + ms, buffer}} +
                     buffers(shifted(450 * ms), 22, 30, jitter),
                 35 * buffer, soundOf(zero + 450 * ms, 35), 2, 450 * ms},
        // Ran dry again later: both gaps count.
        Timeline{"RanDryTwice",
                 Mixes{{zero, buffer}} + buffers(fresh, 1, 20, jitter) +
                     Mixes{{dryMix, buffer}, {dryMix + ms, buffer}} +
                     buffers(shifted(450 * ms), 22, 30, jitter) +
                     Mixes{{soundOf(zero + 450 * ms, 30) + 100 * ms, buffer}} +
                     buffers(shifted(550 * ms), 31, 40, jitter),
                 45 * buffer, soundOf(zero + 550 * ms, 45), 2, 550 * ms},
        // The server stopped for 5 s while the device was overdue for nothing: the late mix
        // shows part of it, the refill the rest (what the device held when it stopped).
        Timeline{"ServerStoppedFor5s", stoppedServerMixes(60), 70 * buffer,
                 static_cast<Uint64>(stoppedServer().soundsUs(70 * buffer)), 10 * ms, 5 * s},
        // Frozen with the server: it caught up on nothing, or played 1 s of the mixes at once.
        frozenDesktop("FrozenWithTheServer", 0),
        frozenDesktop("FrozenWithTheServerThatCaughtUp", 1 * s),
        frozenWithAServerThatKeptItsSound(),
        // Slow starts: the second mix comes 1.5 s or 3 s late; the device is placed from it
        // as a fresh stream asks (0.22 s ahead; the model takes 0.6 of a buffer, 0.223 s).
        Timeline{"SlowStart1500ms",
                 Mixes{{openedUs + 2 * ms, buffer}} + buffers(slowStart(1500 * ms), 1, 30, jitter),
                 25 * buffer, static_cast<Uint64>(slowStart(1500 * ms).soundsUs(25 * buffer)),
                 20 * ms, 0},
        Timeline{"SlowStart3000ms",
                 Mixes{{openedUs + 2 * ms, buffer}} + buffers(slowStart(3000 * ms), 1, 30, jitter),
                 25 * buffer, static_cast<Uint64>(slowStart(3000 * ms).soundsUs(25 * buffer)),
                 20 * ms, 0},
        // A device opened again on a restarted PulseAudio: its first mix at once, its second
        // a second later, as far ahead (0.245 s) as the device before asked for its own.
        Timeline{"SlowStartOfADeviceOpenedAgain",
                 Mixes{{openedUs, buffer}} + buffers(slowStart(1250 * ms), 1, 30, {245 * ms}),
                 25 * buffer, static_cast<Uint64>(slowStart(1250 * ms).soundsUs(25 * buffer)),
                 2 * ms, 0, 245 * ms},
        // Opened again, its stream begun 0.2 s after the first mix, which came at once, and
        // asking 221 ms ahead as a fresh PulseAudio stream does: the second comes 21 ms ahead
        // of a fresh stream's timeline, 0.22 s less than the device before (behind its own
        // silent mix) asked (as PulseAudio after a stop, 1 in 4 times on unstable).
        Timeline{"LateStartOfADeviceOpenedAgain",
                 Mixes{{openedUs, buffer}} + buffers(slowStart(200 * ms), 1, 30, {221 * ms}),
                 25 * buffer, static_cast<Uint64>(slowStart(200 * ms).soundsUs(25 * buffer)),
                 5 * ms, 0, 242 * ms},
        // A loop many buffers on: counted from the anchor, with no rounding gathered.
        Timeline{"FarAhead", Mixes{{zero, buffer}} + buffers(fresh, 1, 2, {220 * ms}),
                 1000 * buffer, zero + 371519274, 2, 0}),
    [](const ::testing::TestParamInfo<Timeline>& param) { return param.param.name; });

// While the server stands still, nothing is mixed and the clock's end of the sound is where
// everything mixed so far has played: the show holds there, at most what the device held
// (its lead, 0.2-0.24 s, and a buffer, 0.37 s) after the sound really stopped.
TEST(SoundClock, HoldsWhereEverythingMixedHasPlayedWhileNoMixComes) {
    const Mixes all = stoppedServerMixes(40);
    Mixes before;
    for (const Mix& mix : all) {
        if (mix.us < stopUs) {
            before.push_back(mix);
        }
    }
    const SoundClock clock = clockAfter(before);
    // Without the stop, the frames mixed would have played out at this moment.
    const Uint64 mixedFrames = before.size() * buffer;
    EXPECT_NEAR(static_cast<double>(clock.endUs()),
                static_cast<double>(fresh.soundsUs(mixedFrames)), 2.0);
    EXPECT_GT(clock.endUs(), static_cast<Sint64>(stopUs));
    EXPECT_LE(clock.endUs(), static_cast<Sint64>(stopUs + 240 * ms + 371520));
    // The snapshot's show clock stands still there.
    const SoundClockSnapshot snapshot = snapshotOf(clock);
    EXPECT_EQ(snapshot.showUsAt(stopUs + 3 * s), snapshot.endShowUs());
    EXPECT_EQ(snapshot.showUsAt(stopUs + 4 * s), snapshot.endShowUs());
    EXPECT_EQ(snapshot.showUsAt(stopUs), static_cast<Sint64>(stopUs) - snapshot.shiftUs);
}

// Leads scattered over 55 ms in a cycle of 20 mixes, the longest once a cycle, where the first
// window (mixes 7-12) does not reach it: as an idle PulseAudio moves its requests.
const std::vector<Uint64> scattered = {
    215 * ms, 225 * ms, 205 * ms, 230 * ms, 210 * ms, 220 * ms, 200 * ms, 235 * ms, 212 * ms, 228 * ms,
    208 * ms, 232 * ms, 218 * ms, 202 * ms, 226 * ms, 255 * ms, 214 * ms, 222 * ms, 206 * ms, 224 * ms};

// An hour of mixes from a device whose clock runs 0.05 % fast or slow, after a fresh start and
// after slow ones: at every mix, the model puts it within 20 ms of where it sounds. At the
// nominal rate, the server's pattern of requests moves nothing, also where a long window finds
// a longer lead than the short first one.
TEST(SoundClock, FollowsADeviceOffItsRateForAnHour) {
    struct Case {
        const char* what;
        double rate;
        Uint64 startDelayUs; // 0: a fresh stream
        const std::vector<Uint64>& leadsUs;
    };
    const Case cases[] = {
        {"0.05 % fast", 44100.0 * 1.0005, 0, jitter},
        {"0.05 % slow", 44100.0 * 0.9995, 0, jitter},
        {"nominal", 44100.0, 0, jitter},
        {"0.05 % fast, 1.5 s start", 44100.0 * 1.0005, 1500 * ms, jitter},
        {"0.05 % slow, 3 s start", 44100.0 * 0.9995, 3000 * ms, jitter},
        {"nominal, scattered leads", 44100.0, 0, scattered},
        {"0.05 % fast, scattered leads", 44100.0 * 1.0005, 0, scattered},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TrueDevice device;
        device.rate = c.rate;
        device.zeroUs = c.startDelayUs == 0 ? zero : openedUs + c.startDelayUs;
        const Uint64 hour = static_cast<Uint64>(3600.0 * c.rate) / buffer;
        const Mixes all = Mixes{{c.startDelayUs == 0 ? zero : openedUs + 2 * ms, buffer}} +
                          buffers(device, 1, hour, c.leadsUs);
        SoundClock clock(44100, openedUs);
        double worstMs = 0.0;
        for (std::size_t i = 0; i < all.size(); ++i) {
            clock.mixed(all[i].us, all[i].frames);
            if (i >= 2) {
                const Uint64 frame = i * buffer;
                worstMs = std::max(worstMs, std::abs(static_cast<double>(clock.soundsAtUs(frame) -
                                                                         device.soundsUs(frame))) /
                                                1000.0);
            }
        }
        EXPECT_LE(worstMs, 20.0);
        EXPECT_EQ(clock.stalledUs, 0u);
        if (c.rate == 44100.0) {
            EXPECT_EQ(clock.shiftUs, 0);
        }
        std::printf("      %-28s worst %.1f ms over an hour, moved %+.0f ms in all\n", c.what,
                    worstMs, static_cast<double>(clock.shiftUs) / 1000.0);
    }
}

// SDL's 32-bit millisecond counter wraps 60 s into a run (after 49.7 days in a kiosk), with a
// dry spell of the device found 20 s before: every mix and every frame reads the one widened
// clock, and the show's clock goes on in frame-sized steps across the wrap, held only while
// the device was dry, and gets to the end with the wall clock less the silence.
TEST(SoundClock, CrossesTheTickCountersWrapInSmallSteps) {
    const Uint32 startMs = 0xFFFFFFFFu - 60000u;
    Uint32 elapsedMs = 0; // of the run, the test's own
    WideTicks ticks([&] { return static_cast<Uint32>(startMs + elapsedMs); });
    TrueDevice device;
    device.zeroUs = 2 * ms; // from the run's start
    const Uint64 dryBefore = 20 * s * 44100 / s / buffer + 1; // the first buffer after 20 s
    device.silences = {{dryBefore * buffer, 300 * ms}};
    SoundClock clock(44100, ticks.nowUs());
    const Uint64 base = clock.openedUs - 0; // the run's start on the widened clock, µs
    Mixes mixes = Mixes{{2 * ms, buffer}} + buffers(device, 1, 320, jitter);
    // The dry mix itself comes late by the whole silence: the audio thread had no time.
    mixes[dryBefore].us = static_cast<Uint64>(device.soundsUs(dryBefore * buffer)) + ms;
    std::size_t next = 0;
    Sint64 last = 0;
    Sint64 first = 0;
    Sint64 longestStep = 0;
    Uint32 heldMs = 0;
    for (elapsedMs = 0; elapsedMs <= 110000; ++elapsedMs) {
        while (next < mixes.size() && mixes[next].us / ms <= elapsedMs) {
            clock.mixed(ticks.nowUs(), mixes[next].frames);
            ++next;
        }
        if (elapsedMs % 16 != 0) {
            continue; // a frame every 16 ms
        }
        const Sint64 show = snapshotOf(clock).showUsAt(ticks.nowUs());
        if (elapsedMs == 0) {
            first = last = show;
            continue;
        }
        const Sint64 step = show - last;
        ASSERT_GE(step, 0) << "back at " << elapsedMs << " ms";
        longestStep = std::max(longestStep, step);
        heldMs += step == 0 ? 16 : 0;
        last = std::max(last, show);
    }
    EXPECT_GT(ticks.nowUs(), base + 100 * s);
    // A frame, and a few ms where the timeline moved with the requests' pattern.
    EXPECT_LE(longestStep, static_cast<Sint64>(20 * ms));
    EXPECT_NEAR(static_cast<double>(clock.stalledUs), 300.0 * ms, 2.0 * ms);
    EXPECT_LE(heldMs, 400u);
    EXPECT_NEAR(static_cast<double>(last - first), 110.0 * s - 300.0 * ms, 20.0 * ms);
}

// A reading of the widened clock a little behind another thread's adds nothing; one step of
// the 32-bit counter across its wrap adds that step.
TEST(WideTicks, StaysMonotoneAcrossTheWrapAndAgainstLateReadings) {
    std::vector<Uint32> readings = {0xFFFFFF00u, 0xFFFFFFF0u, 0xFFFFFFE0u, 0x10u, 0x8u, 0x20u};
    std::size_t at = 0;
    WideTicks ticks([&] { return readings[at++]; });
    const std::vector<Uint64> expected = {0xFFFFFF00u, 0xFFFFFFF0u, 0xFFFFFFF0u, 0x100000010u,
                                          0x100000010u, 0x100000020u};
    for (const Uint64 ms_ : expected) {
        EXPECT_EQ(ticks.nowUs(), ms_ * 1000);
    }
}

// One thread publishing snapshots as fast as it can, another reading them: every snapshot read
// is whole (its fields all from one publish).
TEST(SoundClockBoard, ReadsOnlyWholeSnapshots) {
    SoundClockBoard board;
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (Uint64 i = 1; !stop.load(); ++i) {
            SoundClockSnapshot s_;
            s_.placed = i % 2 == 0;
            s_.frames = i;
            s_.lastMixUs = 2 * i;
            s_.anchorFrame = 3 * i;
            s_.anchorUs = static_cast<Sint64>(4 * i);
            s_.shiftUs = -static_cast<Sint64>(i);
            s_.rate = 44100 + i;
            board.publish(s_);
        }
    });
    long reads = 0;
    long torn = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < until) {
        SoundClockSnapshot r;
        if (!board.read(r) || r.frames == 0) {
            continue;
        }
        ++reads;
        const Uint64 i = r.frames;
        torn += r.placed != (i % 2 == 0) || r.lastMixUs != 2 * i || r.anchorFrame != 3 * i ||
                r.anchorUs != static_cast<Sint64>(4 * i) || r.shiftUs != -static_cast<Sint64>(i) ||
                r.rate != 44100 + i;
    }
    stop = true;
    writer.join();
    EXPECT_GT(reads, 1000);
    EXPECT_EQ(torn, 0);
}

// The frame loop's reading of the show clock takes no lock: with the audio lock held on
// another thread (as an audio thread stuck in its callback holds it), reads of the clock and of
// the next loop's start go on, and the clock holds once what was mixed has played.
TEST(MusicTrackClock, TheFrameLoopNeverWaitsForTheAudioLock) {
    ScratchDir dir;
    writeFile(dir.path / "music.wav", wavbytes::wav(2, 16, 44100, 44100 * 4));
    ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0) << SDL_GetError();
    {
        MusicTrack music;
        ASSERT_TRUE(music.loaded);
        // The dummy driver plays to no one; follow it as a real device here.
        SDL_LockAudio();
        music.device = SoundClock(music.device.rate, music.ticks.nowUs());
        music.stamping = true;
        SDL_UnlockAudio();
        music.followsDevice = true;
        const Uint32 start = music.playTimed(true);
        ASSERT_TRUE(music.followsDevice) << "the dummy device did not mix twice";
        std::atomic<bool> locked{false};
        std::atomic<bool> release{false};
        std::thread holder([&] {
            SDL_LockAudio();
            locked = true;
            while (!release.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            SDL_UnlockAudio();
        });
        while (!locked.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        using Clock = std::chrono::steady_clock;
        const Clock::time_point begin = Clock::now();
        double slowestMs = 0.0;
        Uint32 last = music.showTicks();
        Uint32 lastStep = 0;
        int reads = 0;
        while (Clock::now() - begin < std::chrono::milliseconds(1500)) {
            const Clock::time_point before = Clock::now();
            const Uint32 now = music.showTicks();
            music.stopSound();
            slowestMs = std::max(
                slowestMs, std::chrono::duration<double, std::milli>(Clock::now() - before).count());
            EXPECT_GE(static_cast<Sint32>(now - last), 0);
            lastStep = now - last;
            last = now;
            ++reads;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        release = true;
        holder.join();
        EXPECT_LT(slowestMs, 50.0);
        EXPECT_GT(reads, 100);
        // 1.5 s without a mix: the clock stands where what was mixed (at most 2 buffers ahead)
        // has played.
        EXPECT_EQ(lastStep, 0u);
        EXPECT_LT(static_cast<Sint32>(last - start), 3000);
    }
    SDL_Quit();
}

} // namespace

// A reopened device takes up the timeline at the frame that sounds at the show's place: the
// last frame at or before a show time, on both sides of the anchor, on a moved timeline and at
// another rate; a frame's own time gives that frame back, and times before frame 0 give 0.
TEST(SoundClockSnapshot, FindsTheFrameThatSoundsAtAShowTime) {
    struct Case {
        Uint64 anchorFrame;
        Sint64 anchorUs;
        Sint64 shiftUs;
        Uint64 rate;
    };
    const Case cases[] = {{0, 1000000, 0, 44100},
                          {88200, 3000000, 250000, 44100},
                          {16384, 500000, -70000, 48000}};
    for (const Case& c : cases) {
        SoundClockSnapshot timeline;
        timeline.placed = true;
        timeline.anchorFrame = c.anchorFrame;
        timeline.anchorUs = c.anchorUs;
        timeline.shiftUs = c.shiftUs;
        timeline.rate = c.rate;
        const Sint64 zeroUs = timeline.showUsOfFrame(0);
        for (Sint64 t = zeroUs - 5000; t < zeroUs + 5 * static_cast<Sint64>(s); t += 997) {
            const Uint64 frame = timeline.frameAtShowUs(t);
            if (t < zeroUs) {
                EXPECT_EQ(frame, 0u) << c.anchorFrame << " at " << t;
                continue;
            }
            EXPECT_LE(timeline.showUsOfFrame(frame), t) << c.anchorFrame << " at " << t;
            EXPECT_GT(timeline.showUsOfFrame(frame + 1), t) << c.anchorFrame << " at " << t;
        }
        for (Uint64 frame = 0; frame < 3 * c.rate; frame += 4099) {
            EXPECT_EQ(timeline.frameAtShowUs(timeline.showUsOfFrame(frame)), frame)
                << c.anchorFrame;
        }
    }
}
