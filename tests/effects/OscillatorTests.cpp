// The sine oscillator: its samples, its wrap and the completed flag.
#include <gtest/gtest.h>

#include "effects/Oscillator.h"

namespace {

TEST(Oscillator, WrapsAfterAWholeOrHalfPeriod) {
    struct Case {
        float frequency;
        bool halfWave;
        unsigned wrapsPerCycle;
        float wrapLength;
    };
    const Case cases[] = {
        {0.02f, false, 1, 50.0f},
        {0.01f, false, 1, 100.0f},
        {0.0018f, true, 2, 277.77777099609375f}, // the hop: 1 / (2 * 0.0018) in single precision
    };
    for (const Case& c : cases) {
        const Oscillator wave(c.frequency, 1.0f, 0.0f, 1.0f, 0.0f, c.halfWave);
        EXPECT_EQ(wave.wrapsPerCycle, c.wrapsPerCycle) << c.frequency;
        EXPECT_EQ(wave.wrapLength, c.wrapLength) << c.frequency;
        EXPECT_FALSE(wave.completed);
    }
}

// Reference values worked out independently: the doubled phase in single precision,
// (frequency * pi) * doubled phase and the sine in double, one rounding at the end. Evaluating
// the angle in single precision changes the 277 and 100.3 rows.
TEST(Oscillator, SamplesAreRoundedOnceFromDoublePrecision) {
    struct Case {
        float frequency, amplitude, offset, phase;
        bool halfWave;
        float value;
    };
    const Case cases[] = {
        {0.0018f, 10.0f, 0.0f, 0.0f, true, 0.0f},
        {0.0018f, 10.0f, 0.0f, 138.88888549804688f, true, 10.0f}, // the top of the arch
        {0.0018f, 10.0f, 0.0f, 277.0f, true, 0x1.684cfp-4f},      // about 0.09
        {0.0018f, 10.0f, 0.0f, 16.0f, true, 0x1.ccb9p+0f},
        {0.0018f, 20.0f, 0.0f, 100.3f, true, 0x1.22015ap+4f},
        {0.02f, 20.0f, 120.0f, 7.7f, false, 0x1.10f0fap+7f},
        {0.01f, 40.0f, 240.0f, 33.3f, false, 0x1.12aecep+8f},
        {0.02f, 0.0f, 360.0f, 12.34f, false, 360.0f},
    };
    for (const Case& c : cases) {
        Oscillator wave(c.frequency, c.amplitude, c.phase, 0.0f, c.offset, c.halfWave);
        EXPECT_EQ(wave.next(), c.value) << "phase " << c.phase;
        EXPECT_FALSE(wave.completed);
    }
}

TEST(Oscillator, FirstSampleIsTheOffsetThenThePhaseMovesOnByTheStep) {
    Oscillator wave(0.02f, 20.0f, 0.0f, 0.64f, 120.0f, false);
    EXPECT_EQ(wave.next(), 120.0f);
    EXPECT_EQ(wave.phase, 0.64f);
    wave.setStep(1.5f);
    wave.next();
    EXPECT_EQ(wave.phase, 0.64f + 1.5f);
}

TEST(Oscillator, APhaseAtTheWrapLengthWrapsAndSamplesPhaseZero) {
    for (const bool halfWave : {false, true}) {
        Oscillator wave(0.02f, 20.0f, 0.0f, 3.0f, 7.0f, halfWave);
        wave.setPhase(wave.wrapLength);
        EXPECT_EQ(wave.next(), 7.0f) << halfWave;
        EXPECT_TRUE(wave.completed);
        EXPECT_EQ(wave.phase, 3.0f);
    }
}

// One very long frame: the step is 3.5 wrap lengths; each later call takes off one wrap length.
TEST(Oscillator, AStepOfSeveralWrapLengthsIsRemovedOneWrapPerCall) {
    for (const bool halfWave : {false, true}) {
        Oscillator wave(0.02f, 20.0f, 0.0f, 0.0f, 0.0f, halfWave);
        const float wrap = wave.wrapLength;
        wave.setStep(3.5f * wrap);
        wave.next();
        EXPECT_FALSE(wave.completed);
        wave.setStep(0.0f);
        for (const float left : {2.5f, 1.5f, 0.5f}) {
            wave.next();
            EXPECT_TRUE(wave.completed) << halfWave << " " << left;
            EXPECT_EQ(wave.phase, left * wrap);
            wave.completed = false;
        }
        wave.next();
        EXPECT_FALSE(wave.completed);
        EXPECT_EQ(wave.phase, 0.5f * wrap);
    }
}

TEST(Oscillator, CompletedStaysRaisedUntilTheOwnerLowersIt) {
    Oscillator wave(0.0018f, 10.0f, 0.0f, 100.0f, 0.0f, true);
    for (int i = 0; i < 4; ++i) {
        wave.next(); // phases 0, 100, 200, 300: the fourth call wraps
    }
    EXPECT_TRUE(wave.completed);
    wave.setPhase(0.0f);
    for (int i = 0; i < 2; ++i) {
        wave.next();
    }
    EXPECT_TRUE(wave.completed);
    wave.completed = false;
    wave.next();
    EXPECT_FALSE(wave.completed);
}
} // namespace
