// The soundtrack: the file the build renders, the synth's building blocks, and the demo
// playing the file through a real (disk) audio device.
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ProgramRun.h"
#include "tests/support/TestSupport.h"
#include "synth/Instruments.h"
#include "synth/Limiter.h"
#include "synth/Renderer.h"
#include "synth/Score.h"
#include "synth/TruePeakMeter.h"
#include "synth/Tune.h"
#include "synth/WavWriter.h"

namespace {

constexpr int Rate = 44100;
constexpr size_t ShowFrames = 4454100; // 101.0 s

std::vector<uint8_t> readBytes(const std::string& path) {
    const std::string bytes = readFile(path);
    return {bytes.begin(), bytes.end()};
}

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}
uint16_t le16(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}
std::string tag(const std::vector<uint8_t>& b, size_t at) {
    return std::string(reinterpret_cast<const char*>(b.data() + at), 4);
}

// What ffmpeg's EBU R128 meter reads from a file's sound, from the summary it prints last.
struct Loudness {
    double integrated = NAN; // LUFS
    double range = NAN;      // LU
    double truePeak = NAN;   // dBTP: 4x oversampled, between the samples
};

Loudness measureLoudness(const std::string& path) {
    ProgramRun run("ffmpeg", {"-hide_banner", "-nostats", "-i", path, "-map", "0:a", "-af",
                              "ebur128=peak=true", "-f", "null", "-"});
    EXPECT_EQ(run.finish(), 0) << run.err;
    const size_t summary = run.err.rfind("Summary:");
    auto field = [&](const std::string& name) {
        const size_t at = summary == std::string::npos ? summary : run.err.find(name, summary);
        return at == std::string::npos ? NAN
                                       : std::strtod(run.err.c_str() + at + name.size(), nullptr);
    };
    return {field(" I:"), field(" LRA:"), field(" Peak:")};
}

// The built music.wav, read once for all the tests that look at it.
class MusicFile : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        bytes = new std::vector<uint8_t>(readBytes(MUSIC_WAV));
        samples = new std::vector<int16_t>();
        if (bytes->size() > 44) {
            samples->resize((bytes->size() - 44) / 2);
            for (size_t i = 0; i < samples->size(); ++i) {
                (*samples)[i] = static_cast<int16_t>(le16(*bytes, 44 + 2 * i));
            }
        }
    }
    static void TearDownTestSuite() {
        delete bytes;
        delete samples;
    }
    static size_t frames() { return samples->size() / 2; }
    static float at(size_t frame, int channel) {
        return static_cast<float>((*samples)[2 * frame + static_cast<size_t>(channel)]) / 32768.0f;
    }
    // RMS of the mono sum over [from, to) seconds, in dB relative to full scale.
    static double rmsDb(double from, double to) {
        const size_t a = static_cast<size_t>(from * Rate);
        const size_t b = static_cast<size_t>(to * Rate);
        double sum = 0.0;
        for (size_t i = a; i < b; ++i) {
            const double mono = 0.5 * (at(i, 0) + at(i, 1));
            sum += mono * mono;
        }
        return 10.0 * std::log10(sum / static_cast<double>(b - a) + 1e-20);
    }
    // A spectral measure: the RMS of the sample-to-sample difference over the RMS of the
    // signal, which grows with the signal's mean frequency (2 sin(pi f / rate) for a sine).
    static double brightness(double from, double to) {
        const size_t a = static_cast<size_t>(from * Rate);
        const size_t b = static_cast<size_t>(to * Rate);
        double level = 0.0;
        double slope = 0.0;
        for (size_t i = a + 1; i < b; ++i) {
            const double mono = 0.5 * (at(i, 0) + at(i, 1));
            const double previous = 0.5 * (at(i - 1, 0) + at(i - 1, 1));
            level += mono * mono;
            slope += (mono - previous) * (mono - previous);
        }
        return std::sqrt(slope / level);
    }
    static std::vector<uint8_t>* bytes;
    static std::vector<int16_t>* samples;
};
std::vector<uint8_t>* MusicFile::bytes = nullptr;
std::vector<int16_t>* MusicFile::samples = nullptr;

TEST_F(MusicFile, IsCanonicalPcmWaveOfTheShowsLength) {
    ASSERT_GE(bytes->size(), 44u);
    EXPECT_EQ(tag(*bytes, 0), "RIFF");
    EXPECT_EQ(le32(*bytes, 4), bytes->size() - 8);
    EXPECT_EQ(tag(*bytes, 8), "WAVE");
    EXPECT_EQ(tag(*bytes, 12), "fmt "); // first chunk: this mixer chokes on anything before it
    EXPECT_EQ(le32(*bytes, 16), 16u);
    EXPECT_EQ(le16(*bytes, 20), 1u); // PCM
    EXPECT_EQ(le16(*bytes, 22), 2u); // stereo
    EXPECT_EQ(le32(*bytes, 24), 44100u);
    EXPECT_EQ(le32(*bytes, 28), 44100u * 4);
    EXPECT_EQ(le16(*bytes, 32), 4u);
    EXPECT_EQ(le16(*bytes, 34), 16u);
    EXPECT_EQ(tag(*bytes, 36), "data");
    EXPECT_EQ(le32(*bytes, 40), ShowFrames * 4);
    EXPECT_EQ(bytes->size(), 44 + ShowFrames * 4);
    EXPECT_EQ(static_cast<size_t>(synth::demoTune().lengthFrames()), ShowFrames);
}

TEST_F(MusicFile, LoadsAndPlaysWithTheDemosMixerSettings) {
    ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0) << SDL_GetError();
    ASSERT_EQ(Mix_OpenAudio(44100, AUDIO_S16LSB, 2, 16384), 0) << Mix_GetError();
    Mix_Music* music = Mix_LoadMUS(MUSIC_WAV);
    EXPECT_NE(music, nullptr) << Mix_GetError();
    if (music != nullptr) {
        EXPECT_EQ(Mix_PlayMusic(music, -1), 0) << Mix_GetError();
        EXPECT_EQ(Mix_PlayingMusic(), 1);
        Mix_HaltMusic();
        Mix_FreeMusic(music);
    }
    Mix_CloseAudio();
    SDL_Quit();
}

// Every section sounds, and its level and colour are what the score makes of it.
TEST_F(MusicFile, SectionsFollowTheShowsDynamics) {
    ASSERT_EQ(frames(), ShowFrames);
    struct Section {
        const char* name;
        double from, to; // seconds
    };
    const Section sections[] = {{"intro", 0.0, 3.6},   {"theme", 3.6, 21.6},
                                {"break", 21.6, 25.6}, {"build", 25.6, 46.0},
                                {"peak", 46.0, 56.0},  {"fountain", 56.0, 71.0},
                                {"close", 71.0, 101.0}};
    double level[7];
    double colour[7];
    for (int i = 0; i < 7; ++i) {
        level[i] = rmsDb(sections[i].from, sections[i].to);
        colour[i] = brightness(sections[i].from, sections[i].to);
        EXPECT_GT(level[i], -30.0) << sections[i].name << " is (nearly) silent";
    }
    enum { Intro, Theme, Break, Build, Peak, Fountain, Close };
    EXPECT_GT(level[Theme] - level[Break], 4.0) << "the dissolve's break is not a break";
    EXPECT_GT(level[Peak] - level[Theme], 2.5) << "the starfield is no climax";
    EXPECT_GT(level[Fountain], level[Peak] - 0.5);
    EXPECT_GT(colour[Fountain], colour[Peak]) << "the fountain adds no sparkle";
    EXPECT_GT(level[Peak] - level[Close], 6.0) << "the close is not calm";
    // The build builds: its last bars are louder and brighter than its first.
    EXPECT_GT(rmsDb(41.0, 45.0) - rmsDb(26.0, 30.0), 2.0);
    EXPECT_GT(brightness(41.0, 45.0), brightness(26.0, 30.0));
    // The close fades out: its last seconds are far below its start.
    EXPECT_GT(rmsDb(72.0, 76.0) - rmsDb(98.0, 100.0), 6.0);

    // Each scene change is audible: the level jumps across it.
    struct Change {
        double at;     // seconds
        double stepDb; // at least this much louder after (negative: quieter)
    };
    const Change changes[] = {{21.6, -3.5}, {25.6, 3.0}, {46.0, 3.0}, {71.0, -3.0}};
    for (const Change& change : changes) {
        const double step = rmsDb(change.at, change.at + 0.8) - rmsDb(change.at - 0.8, change.at);
        if (change.stepDb > 0) {
            EXPECT_GT(step, change.stepDb) << "at " << change.at << " s";
        } else {
            EXPECT_LT(step, change.stepDb) << "at " << change.at << " s";
        }
    }
}

TEST_F(MusicFile, IsMasteredWithoutClippingOffsetOrSeam) {
    ASSERT_EQ(frames(), ShowFrames);
    const int minusOneDb = 29204; // 32768 * 10^(-1/20)
    int peak = 0;
    double sum[2] = {0.0, 0.0};
    double mid = 0.0;
    double side = 0.0;
    for (size_t i = 0; i < frames(); ++i) {
        const int16_t left = (*samples)[2 * i];
        const int16_t right = (*samples)[2 * i + 1];
        peak = std::max({peak, std::abs(int(left)), std::abs(int(right))});
        sum[0] += left;
        sum[1] += right;
        mid += (double(left) + right) * (double(left) + right);
        side += (double(left) - right) * (double(left) - right);
    }
    EXPECT_LE(peak, minusOneDb);
    EXPECT_GT(peak, minusOneDb / 2) << "mastered far too quietly";
    for (const double channelSum : sum) {
        EXPECT_LT(std::fabs(channelSum / static_cast<double>(frames())), 0.0005 * 32768.0);
    }
    // A stereo image: the sides carry something, but far less than the middle.
    const double sideDb = 10.0 * std::log10(side / mid);
    EXPECT_GT(sideDb, -25.0);
    EXPECT_LT(sideDb, -3.0);

    // Looping: the step from the last frame to the first is no larger than the steps in the
    // last 50 ms, where the song has faded to its reverb tail.
    int tailStep = 0;
    for (size_t i = frames() - 2205; i < frames(); ++i) {
        for (size_t c = 0; c < 2; ++c) {
            tailStep =
                std::max(tailStep, std::abs((*samples)[2 * i + c] - (*samples)[2 * i - 2 + c]));
        }
    }
    for (size_t c = 0; c < 2; ++c) {
        EXPECT_LE(std::abs((*samples)[c] - (*samples)[2 * (frames() - 1) + c]), tailStep + 1);
    }
}

// As a loudness meter reads it: the true peak leaves a decibel for lossy encoders (whose
// decoded sound overshoots the original), and the level and the dynamics are the mix's.
TEST_F(MusicFile, TruePeakLeavesHeadroomAtTheMixesLoudness) {
    const Loudness loudness = measureLoudness(MUSIC_WAV);
    EXPECT_LE(loudness.truePeak, -1.0);
    EXPECT_NEAR(loudness.integrated, -16.0, 1.0);
    EXPECT_NEAR(loudness.range, 9.6, 1.0);
}

TEST_F(MusicFile, RenderingAgainGivesTheSameBytes) {
    const synth::Rendering again = synth::renderSong(synth::demoTune());
    const std::vector<uint8_t> encoded = synth::encodeWav(again.samples, 2, Rate);
    ASSERT_EQ(encoded.size(), bytes->size());
    EXPECT_TRUE(encoded == *bytes) << "the render is not deterministic";
}

// Every instrument's note starts from silence and dies away to silence: no clicks.
TEST(MusicVoice, NotesStartAndEndInSilence) {
    for (int i = 0; i < static_cast<int>(synth::Instrument::Count); ++i) {
        const auto instrument = static_cast<synth::Instrument>(i);
        const bool drum = synth::isDrum(instrument);
        const synth::NoteEvent note{instrument, 0, 4410, drum ? 2.0f : 57.0f, 1.0f, 1.0f, 0.0f};
        synth::Voice voice(note);
        ASSERT_GT(voice.remaining(), 0);
        std::vector<float> left(static_cast<size_t>(voice.remaining()));
        std::vector<float> right(left.size());
        voice.render(left.data(), right.data(), voice.remaining());
        EXPECT_EQ(voice.remaining(), 0);
        const int channels = voice.routing.stereo ? 2 : 1;
        for (int c = 0; c < channels; ++c) {
            const std::vector<float>& out = c == 0 ? left : right;
            float peak = 0.0f;
            for (const float v : out) {
                peak = std::max(peak, std::fabs(v));
            }
            EXPECT_GT(peak, 0.01f) << "instrument " << i << " is silent";
            EXPECT_EQ(out.front(), 0.0f) << "instrument " << i << " starts with a click";
            EXPECT_LT(std::fabs(out.back()), 1e-4f * peak)
                << "instrument " << i << " ends with a click";
        }
    }
}

TEST(MusicLimiter, HoldsTheCeilingWithSmoothGainAndPassesQuietSignals) {
    const synth::Limiter limiter(0.5f, 0.003f, 0.1f);
    const size_t n = 44100;
    std::vector<float> left(n);
    std::vector<float> right(n);
    for (size_t i = 0; i < n; ++i) {
        const float burst = (i / 4410) % 2 == 1 ? 3.0f : 0.2f; // 0.1 s loud, 0.1 s quiet
        left[i] = burst * std::sin(0.05f * static_cast<float>(i));
        right[i] = -left[i];
    }
    const std::vector<float> input = left;
    EXPECT_LT(limiter.process(left, right), 0.2f);
    // The gain moves in ramps at least the look-ahead (132 samples) long, from any gain to any
    // other: by at most 1/132 per sample. It is measured where the input is not near zero.
    float gainBefore = 1.0f;
    size_t measuredBefore = 0;
    for (size_t i = 0; i < n; ++i) {
        EXPECT_LE(std::fabs(left[i]), 0.5f);
        EXPECT_LE(std::fabs(right[i]), 0.5f);
        if (std::fabs(input[i]) > 0.01f) {
            const float gain = left[i] / input[i];
            const float steps = static_cast<float>(i - measuredBefore);
            EXPECT_LE(std::fabs(gain - gainBefore), steps / 132.0f + 1e-4f) << "at " << i;
            gainBefore = gain;
            measuredBefore = i;
        }
    }
    std::vector<float> quietLeft(input.begin(), input.begin() + 4410); // the first 0.1 s
    std::vector<float> quietRight = quietLeft;
    EXPECT_EQ(limiter.process(quietLeft, quietRight), 1.0f);
    EXPECT_TRUE(std::equal(quietLeft.begin(), quietLeft.end(), input.begin()));
}

// The worst case for a limiter that watches samples only: a sine at a quarter of the sample
// rate whose samples fall 45 degrees off its crests, 3 dB below them. Its amplitude is read
// from two samples a quarter period apart (sin^2 + cos^2), without the limiter's own meter.
TEST(MusicLimiter, HoldsTheCeilingBetweenSamples) {
    const synth::Limiter limiter(0.5f, 0.003f, 0.1f);
    const size_t loudFrom = 4410; // 0.1 s quiet, 0.2 s at full scale, 0.3 s quiet
    const size_t loudTo = 13230;
    const size_t n = 26460;
    std::vector<float> left(n);
    for (size_t i = 0; i < n; ++i) {
        const float level = i >= loudFrom && i < loudTo ? 1.0f : 0.1f;
        left[i] = level * std::sin(1.5707963f * static_cast<float>(i % 4) + 0.7853982f);
    }
    std::vector<float> right(n);
    for (size_t i = 0; i < n; ++i) {
        right[i] = -0.5f * left[i]; // never over the ceiling itself: it follows the left's gain
    }
    const std::vector<float> input = left;
    limiter.process(left, right);
    EXPECT_FLOAT_EQ(right[loudFrom + 1000], -0.5f * left[loudFrom + 1000]);
    for (size_t i = 0; i + 1 < n; ++i) {
        const float amplitude = std::hypot(left[i], left[i + 1]);
        ASSERT_LE(amplitude, 0.5005f) << "at " << i;
        if (i >= loudFrom + 200 && i < loudTo - 200) {
            ASSERT_GE(amplitude, 0.49f) << "limited far below the ceiling at " << i;
        }
    }
    // Gain only where needed: untouched until the look-ahead (132 frames) before the burst,
    // and back within a few percent of unity 0.3 s after it.
    EXPECT_TRUE(std::equal(left.begin(), left.begin() + loudFrom - 200, input.begin()));
    EXPECT_GT(left[n - 1] / input[n - 1], 0.95f);
}

// The meter reads a sine's amplitude, not its samples, and skips only what cannot reach the
// level asked for.
TEST(MusicTruePeak, ReadsTheSignalBetweenSamples) {
    const synth::TruePeakMeter meter;
    struct Case {
        float hz;
        float phase;      // radians
        float samplePeak; // what the samples alone reach, about
    };
    const Case cases[] = {{1000.0f, 0.3f, 1.0f},          // crests on samples: nothing between
                          {11025.0f, 0.785398f, 0.7071f}, // crests midway: 3 dB between
                          {15000.0f, 1.0f, 1.0f}};        // over many periods a sample hits a crest
    for (const Case& c : cases) {
        std::vector<float> sine(44100);
        for (size_t i = 0; i < sine.size(); ++i) {
            sine[i] = static_cast<float>(
                std::sin(2.0 * M_PI * c.hz * static_cast<double>(i) / Rate + c.phase));
        }
        // Away from the ends, where the sine's sudden start and stop ring.
        float samples = 0.0f;
        float between = 0.0f;
        for (size_t i = 100; i < sine.size() - 100; ++i) {
            samples = std::max(samples, std::fabs(sine[i]));
            between = std::max(between, meter.peakAt(sine, i));
        }
        EXPECT_NEAR(samples, c.samplePeak, 0.01f) << c.hz;
        EXPECT_NEAR(between, 1.0f, 0.005f) << c.hz;
        const std::vector<float> peaks = meter.framePeaks(sine, sine, 0.98f);
        EXPECT_NEAR(*std::max_element(peaks.begin() + 100, peaks.end() - 100), between, 1e-6f)
            << c.hz;
    }
    // Outside a signal is silence: a two-sample signal reads its larger sample.
    EXPECT_EQ(meter.peakOf({0.25f, -0.5f}), 0.5f);
}

TEST(MusicScore, ExpandsPatternsIntoTimedNotes) {
    using synth::Instrument;
    synth::Song song{150.0,
                     {{"a", 8, {{.instrument = Instrument::Kick, .pattern = "X.o."}}},
                      {"b",
                       16,
                       {{.instrument = Instrument::Lead,
                         .pattern = "A4/2 -/1 C5+E5/3!",
                         .at = 2,
                         .end = 13,
                         .transpose = 12,
                         .gain = 0.5f}}}}};
    EXPECT_EQ(song.lengthFrames(), 24 * 4410);
    const std::vector<synth::NoteEvent> events = synth::expandSong(song);
    struct Expected {
        Instrument instrument;
        int startStep;
        int steps;
        float note;
        float velocity;
    };
    // Section a loops its bar twice; b's pattern (6 steps) starts at b's step 2 and stops at
    // its step 13, which shortens the second chord by a step.
    const Expected expected[] = {
        {Instrument::Kick, 0, 1, 0.0f, 1.0f},   {Instrument::Kick, 2, 1, 0.0f, 0.45f},
        {Instrument::Kick, 4, 1, 0.0f, 1.0f},   {Instrument::Kick, 6, 1, 0.0f, 0.45f},
        {Instrument::Lead, 10, 2, 81.0f, 0.4f}, {Instrument::Lead, 13, 3, 84.0f, 0.5f},
        {Instrument::Lead, 13, 3, 88.0f, 0.5f}, {Instrument::Lead, 16, 2, 81.0f, 0.4f},
        {Instrument::Lead, 19, 3, 84.0f, 0.5f}, {Instrument::Lead, 19, 3, 88.0f, 0.5f},
    };
    ASSERT_EQ(events.size(), std::size(expected));
    for (size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].instrument, expected[i].instrument) << i;
        EXPECT_EQ(events[i].start, expected[i].startStep * 4410) << i;
        EXPECT_NEAR(events[i].note, expected[i].note, 1e-6) << i;
        EXPECT_NEAR(events[i].velocity, expected[i].velocity, 1e-6) << i;
    }
    EXPECT_EQ(events[4].length, 2 * 4410);
    EXPECT_EQ(events[5].length, 3 * 4410);
    EXPECT_EQ(events[8].length, 2 * 4410);
    EXPECT_EQ(events[9].length, 2 * 4410);

    for (const char* bad : {"A4", "H4/2", "A4/0", "A4/x", "A/2", "A4+/2"}) {
        synth::Song broken{150.0,
                           {{"broken", 4, {{.instrument = Instrument::Bass, .pattern = bad}}}}};
        EXPECT_THROW(synth::expandSong(broken), std::invalid_argument) << bad;
    }
    synth::Song badDrums{150.0,
                         {{"drums", 4, {{.instrument = Instrument::Snare, .pattern = "x?x."}}}}};
    EXPECT_THROW(synth::expandSong(badDrums), std::invalid_argument);
}

// The real demo, run headless with SDL's disk audio driver: what the audio device receives is
// written to a file, at the pace of a sound card. It must be the tune, not silence.
TEST(MusicDemoAudio, PlaysTheTuneThroughTheAudioDevice) {
    ScratchDir scratch;
    fs::create_symlink(MUSIC_WAV, "music.wav");
    const std::string rawPath = (scratch.path / "device.raw").string();
    ProgramRun demo(
        DEMO_BINARY, {"--windowed"},
        {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + rawPath, "SDL_VIDEODRIVER=dummy"});

    // Let it play three seconds of audio (20 s at most), then ask it to quit like a window
    // manager would; SDL turns SIGTERM into a quit request.
    const std::uintmax_t wanted = 3 * 44100 * 4;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    auto written = [&rawPath] {
        std::error_code missing;
        const std::uintmax_t size = std::filesystem::file_size(rawPath, missing);
        return missing ? 0 : size;
    };
    while (std::chrono::steady_clock::now() < deadline && written() < wanted && !demo.ended()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    demo.send(SIGTERM);
    EXPECT_TRUE(demo.endsWithin(std::chrono::seconds(5))) << "the demo did not quit on SIGTERM";

    const std::vector<uint8_t> device = readBytes(rawPath);
    const std::vector<uint8_t> music = readBytes(MUSIC_WAV);
    ASSERT_GE(device.size(), wanted) << "the device received less than 3 s of audio";
    ASSERT_GT(music.size(), 44u + wanted);

    // Line the two up at their first sound: the device plays silence until the music starts.
    auto sample = [](const std::vector<uint8_t>& bytes, size_t offset, size_t index) {
        return static_cast<double>(static_cast<int16_t>(le16(bytes, offset + 2 * index)));
    };
    auto firstSound = [&](const std::vector<uint8_t>& bytes, size_t offset) {
        size_t i = 0;
        while (offset + 2 * i + 1 < bytes.size() && sample(bytes, offset, i) == 0.0) {
            ++i;
        }
        return i & ~size_t(1); // the frame's left sample
    };
    const size_t deviceStart = firstSound(device, 0);
    const size_t musicStart = firstSound(music, 44);
    const size_t count = 2 * 44100; // one second, both channels
    ASSERT_LE(2 * (deviceStart + count), device.size()) << "the device got only silence";
    double dot = 0.0;
    double deviceEnergy = 0.0;
    double musicEnergy = 0.0;
    for (size_t i = 0; i < count; ++i) {
        const double d = sample(device, 0, deviceStart + i);
        const double m = sample(music, 44, musicStart + i);
        dot += d * m;
        deviceEnergy += d * d;
        musicEnergy += m * m;
    }
    const double rmsDb = 10.0 * std::log10(deviceEnergy / static_cast<double>(count)) - 90.3;
    EXPECT_GT(rmsDb, -40.0) << "the device played near-silence";
    EXPECT_GT(dot / std::sqrt(deviceEnergy * musicEnergy), 0.99)
        << "the device played something other than the start of music.wav";
}

// A video's AAC, decoded: the tune's loudest bars (the fountain's end, 67-70 s) keep their
// headroom through the encoder, and no sample lands on full scale.
TEST(MusicVideo, AacOfTheLoudestBarsDoesNotClip) {
    ScratchDir scratch;
    fs::create_symlink(MUSIC_WAV, "music.wav");
    ProgramRun render(DEMO_BINARY, {"--render", "loud.mp4", "--fps", "2", "--frames", "134-139"});
    ASSERT_EQ(render.finish(), 0) << render.err;
    ProgramRun decode("ffmpeg", {"-v", "error", "-i", "loud.mp4", "-map", "0:a", "-f", "s16le",
                                 "-c:a", "pcm_s16le", "-"});
    ASSERT_EQ(decode.finish(), 0) << decode.err;
    const std::string& pcm = decode.out;
    ASSERT_GE(pcm.size(), size_t{2 * 44100 * 4}) << "less than 2 s of sound";
    size_t clipped = 0;
    size_t firstClipped = 0;
    for (size_t i = 0; i + 1 < pcm.size(); i += 2) {
        const int16_t sample = static_cast<int16_t>(static_cast<uint8_t>(pcm[i]) |
                                                    static_cast<uint8_t>(pcm[i + 1]) << 8);
        if (sample == 32767 || sample == -32768) {
            firstClipped = clipped == 0 ? i / 4 : firstClipped; // a frame: 4 bytes
            ++clipped;
        }
    }
    EXPECT_EQ(clipped, 0u) << "first at " << 67.0 + static_cast<double>(firstClipped) / Rate
                           << " s";
    EXPECT_LE(measureLoudness("loud.mp4").truePeak, -1.0);
}

} // namespace
