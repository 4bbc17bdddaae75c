// Placing the sound device's buffers on the wall clock from the times the mixer ran, on made-up
// timelines with the shapes seen on PulseAudio: a fresh stream, one that began with the
// device's own silent buffer, a device with a short latency, and a device that ran dry and
// filled up again, on time or late.
#include <gtest/gtest.h>

#include <vector>

#include "base/SoundClock.h"

namespace {

constexpr Uint64 ms = 1000;
constexpr Uint64 openedUs = 1000 * ms;

// When buffer k sounds on a device whose buffer 0 sounds at `zeroUs`: 16384 frames at 44.1 kHz
// a buffer.
Uint64 soundOf(Uint64 zeroUs, unsigned k) {
    return zeroUs + Uint64{k} * 16384 * 1000000 / 44100;
}

// The mixes of buffers [from, to): each `leadsUs` (taken in turn) ahead of its sounding.
std::vector<Uint64> mixes(unsigned from, unsigned to, Uint64 zeroUs,
                          const std::vector<Uint64>& leadsUs) {
    std::vector<Uint64> times;
    for (unsigned k = from; k < to; ++k) {
        times.push_back(soundOf(zeroUs, k) - leadsUs[(k - from) % leadsUs.size()]);
    }
    return times;
}

std::vector<Uint64> operator+(std::vector<Uint64> a, const std::vector<Uint64>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Timeline {
    const char* name;
    std::vector<Uint64> mixesUs; // when each buffer was mixed; the device opened at 1 s
    unsigned index;              // the buffer asked about
    Uint64 soundsUs;             // when it sounds, to 2 µs (the steps are rounded)
    Uint64 stalledUs;            // the device's silences found, to 2 µs
};

void PrintTo(const Timeline& t, std::ostream* out) {
    *out << t.name;
}

class SoundClockTest : public ::testing::TestWithParam<Timeline> {};

TEST_P(SoundClockTest, PlacesTheBufferAndTheStalls) {
    const Timeline t = GetParam();
    SoundClock clock(16384, 44100, openedUs);
    for (std::size_t i = 0; i < t.mixesUs.size(); ++i) {
        EXPECT_EQ(clock.placed(), i >= 2);
        clock.bufferMixed(t.mixesUs[i]);
    }
    ASSERT_TRUE(clock.placed());
    EXPECT_NEAR(static_cast<double>(clock.soundsAtUs(t.index)), static_cast<double>(t.soundsUs),
                2.0);
    EXPECT_NEAR(static_cast<double>(clock.stalledUs), static_cast<double>(t.stalledUs), 2.0);
}

// Buffer 0 of a fresh stream sounds as it is mixed (at 1002 ms); the stream keeps about 220 ms
// ahead, the single mixes moved by the server's requests.
const Uint64 zero = 1002 * ms;
const std::vector<Uint64> jitter = {200 * ms, 220 * ms, 240 * ms};
// The device ran dry before buffer 10, mixed 300 ms after it was due.
const Uint64 dryMix = soundOf(zero, 10) + 300 * ms;

INSTANTIATE_TEST_SUITE_P(
    SoundClock, SoundClockTest,
    ::testing::Values(
        Timeline{"FreshStream", std::vector<Uint64>{zero} + mixes(1, 3, zero, {220 * ms}), 1,
                 soundOf(zero, 1), 0},
        Timeline{"FreshStreamMusicInBufferZero",
                 std::vector<Uint64>{zero} + mixes(1, 3, zero, {220 * ms}), 0, zero, 0},
        // The device's own silent buffer went first, from the opening; the mixer's buffer 0
        // follows it.
        Timeline{"SilentBufferFirst", mixes(0, 2, soundOf(openedUs, 1), {220 * ms}), 1,
                 soundOf(openedUs, 2), 0},
        // A short latency (20 ms): the second buffer is asked for just before it is due.
        Timeline{"ShortLatency", std::vector<Uint64>{zero} + mixes(1, 2, zero, {20 * ms}), 1,
                 soundOf(zero, 1), 0},
        // After the dry spell the device asks as far ahead as before: 300 ms of silence.
        Timeline{"RanDryAndRestartedAtOnce",
                 std::vector<Uint64>{zero} + mixes(1, 10, zero, jitter) +
                     std::vector<Uint64>{dryMix, dryMix + ms} +
                     mixes(12, 20, zero + 300 * ms, jitter),
                 25, soundOf(zero + 300 * ms, 25), 300 * ms},
        // The device took 150 ms more to start again: the mixes after the refill come that
        // much less far ahead of the moments placed for them.
        Timeline{"RanDryAndRestartedLate",
                 std::vector<Uint64>{zero} + mixes(1, 10, zero, jitter) +
                     std::vector<Uint64>{dryMix, dryMix + ms} +
                     mixes(12, 20, zero + 450 * ms, jitter),
                 25, soundOf(zero + 450 * ms, 25), 450 * ms},
        // Ran dry again later: both gaps count.
        Timeline{"RanDryTwice",
                 std::vector<Uint64>{zero} + mixes(1, 10, zero, jitter) +
                     std::vector<Uint64>{dryMix, dryMix + ms} +
                     mixes(12, 20, zero + 450 * ms, jitter) +
                     std::vector<Uint64>{soundOf(zero + 450 * ms, 20) + 100 * ms} +
                     mixes(21, 30, zero + 550 * ms, jitter),
                 35, soundOf(zero + 550 * ms, 35), 550 * ms},
        // A loop many buffers on: counted from the anchor, with no rounding gathered.
        Timeline{"FarAhead", std::vector<Uint64>{zero} + mixes(1, 2, zero, {220 * ms}), 1000,
                 zero + 371519274, 0}),
    [](const ::testing::TestParamInfo<Timeline>& param) { return param.param.name; });

} // namespace
