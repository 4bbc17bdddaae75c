// The synthesizer's own elementary functions (synth/Maths.h): their error against long double
// over the ranges the synthesizer uses and well beyond, their exact values, and the same bits
// on every machine.
#include "synth/Maths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

namespace maths = synth::maths;

// |value - reference| in units of the last place of a double at the reference.
double ulpError(double value, long double reference) {
    if (reference == 0.0L) {
        return value == 0.0 ? 0.0 : std::numeric_limits<double>::infinity();
    }
    int exponent = 0;
    std::frexp(reference, &exponent); // reference = m 2^exponent, m in [0.5, 1)
    const long double ulp = std::ldexp(1.0L, std::max(exponent - 53, -1074));
    return static_cast<double>(std::fabs(static_cast<long double>(value) - reference) / ulp);
}

constexpr int Points = 20001; // per range, the ends included

// The i-th of Points arguments from `from` to `to`, evenly or (geometric) evenly in the log.
double argument(double from, double to, bool geometric, int i) {
    const double t = static_cast<double>(i) / (Points - 1);
    if (geometric) {
        return std::exp(std::log(from) + t * (std::log(to) - std::log(from)));
    }
    return from + t * (to - from);
}

constexpr double Pi = 3.14159265358979323846;

struct Accuracy {
    const char* what;
    double (*function)(double);
    long double (*reference)(long double);
    double from;
    double to;
    bool geometric;
    double maxUlp;
};

// The bounds sit a little above what x86-64 measures: sin and cos 1.47 ulp, tan 3.07, exp2
// 1.12, log2 2.71 (its argument near 1).
const Accuracy accuracyCases[] = {
    {"sin, the reduced range", maths::sin, sinl, -Pi / 4, Pi / 4, false, 1.0},
    {"sin, the true-peak meter's taps", maths::sin, sinl, -60.0, 60.0, false, 2.0},
    {"sin, far out", maths::sin, sinl, -1e5, 1e5, false, 2.0},
    {"cos, the pan law", maths::cos, cosl, 0.0, Pi / 2, false, 2.0},
    {"cos, wide", maths::cos, cosl, -60.0, 60.0, false, 2.0},
    {"tan, the filter's 20 Hz .. 0.45 x 44.1 kHz", maths::tan, tanl, Pi * 20.0 / 44100.0, 0.45 * Pi,
     false, 4.0},
    {"tan, near the pole", maths::tan, tanl, 1.5, 1.5707, false, 4.0},
    {"tan, wide", maths::tan, tanl, -60.0, 60.0, false, 4.0},
    {"exp2, pitches and cents", maths::exp2, exp2l, -8.0, 8.0, false, 1.5},
    {"exp2, the normal range", maths::exp2, exp2l, -1022.0, 1023.99, false, 1.5},
    {"exp2, subnormal results", maths::exp2, exp2l, -1074.0, -1022.0, false, 1.0},
    {"log2, near 1", maths::log2, log2l, 0.5, 2.0, false, 3.0},
    {"log2, every exponent", maths::log2, log2l, 1e-300, 1e300, true, 2.0},
    {"log2, subnormals", maths::log2, log2l, 5e-324, 2e-308, true, 1.0},
};

TEST(MusicMaths, StaysWithinItsErrorBoundsAgainstLongDouble) {
    static_assert(std::numeric_limits<long double>::digits > 53, "the references need long double");
    for (const Accuracy& c : accuracyCases) {
        double worst = 0.0;
        double worstAt = 0.0;
        for (int i = 0; i < Points; ++i) {
            const double x = argument(c.from, c.to, c.geometric, i);
            const double error = ulpError(c.function(x), c.reference(static_cast<long double>(x)));
            if (!(error <= worst)) {
                worst = error;
                worstAt = x;
            }
        }
        EXPECT_LE(worst, c.maxUlp) << c.what << ": at " << worstAt;
    }
}

// pow(b, y) = exp2(y log2 b) rounds y log2 b, so its error grows with |y log2 b|: the bound is
// relative, in units of 2^-53 of the result, per unit of |y log2 b| (and at least one).
TEST(MusicMaths, PowStaysWithinItsErrorBoundAgainstLongDouble) {
    struct Case {
        const char* what;
        double baseFrom, baseTo, exponentFrom, exponentTo;
    } cases[] = {
        {"the riser's sweep", 0.3, 40.0, 0.0, 1.0},
        {"wide", 1e-3, 1e3, -30.0, 30.0},
    };
    constexpr int Side = 301;
    for (const Case& c : cases) {
        double worst = 0.0;
        for (int i = 0; i < Side; ++i) {
            const double base = c.baseFrom + (c.baseTo - c.baseFrom) * i / (Side - 1);
            for (int j = 0; j < Side; ++j) {
                const double y = c.exponentFrom + (c.exponentTo - c.exponentFrom) * j / (Side - 1);
                const long double reference =
                    std::pow(static_cast<long double>(base), static_cast<long double>(y));
                const double scale = std::max(1.0, std::fabs(y * std::log2(base)));
                worst = std::max(worst, ulpError(maths::pow(base, y), reference) / scale);
            }
        }
        EXPECT_LE(worst, 2.0) << c.what;
    }
}

TEST(MusicMaths, GivesTheExactValuesAndTheLimits) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        double value;
        double expected;
    } cases[] = {
        {"sin 0", maths::sin(0.0), 0.0},
        {"cos 0", maths::cos(0.0), 1.0},
        {"tan 0", maths::tan(0.0), 0.0},
        {"exp2 0", maths::exp2(0.0), 1.0},
        {"exp2 1", maths::exp2(1.0), 2.0},
        {"exp2 -1", maths::exp2(-1.0), 0.5},
        {"exp2 10", maths::exp2(10.0), 1024.0},
        {"exp2 1023", maths::exp2(1023.0), 0x1p1023},
        {"exp2 -1022", maths::exp2(-1022.0), 0x1p-1022},
        {"exp2 -1074", maths::exp2(-1074.0), std::numeric_limits<double>::denorm_min()},
        {"exp2 1024", maths::exp2(1024.0), inf},
        {"exp2 -1100", maths::exp2(-1100.0), 0.0},
        {"exp2 inf", maths::exp2(inf), inf},
        {"exp2 -inf", maths::exp2(-inf), 0.0},
        {"log2 1", maths::log2(1.0), 0.0},
        {"log2 1024", maths::log2(1024.0), 10.0},
        {"log2 2^-1074", maths::log2(std::numeric_limits<double>::denorm_min()), -1074.0},
        {"log2 2^1023", maths::log2(0x1p1023), 1023.0},
        {"log2 0", maths::log2(0.0), -inf},
        {"log2 inf", maths::log2(inf), inf},
        {"pow 2^10", maths::pow(2.0, 10.0), 1024.0},
        {"pow 1^y", maths::pow(1.0, 123.4), 1.0},
        {"pow b^0", maths::pow(7.5, 0.0), 1.0},
        // The octaves of A are exact: notes an octave apart are exactly twice the pitch.
        {"float exp2 3", maths::exp2(3.0f), 8.0f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.value, c.expected) << c.what;
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double nans[] = {maths::sin(nan),   maths::sin(inf),  maths::sin(2e6),
                           maths::cos(-inf),  maths::tan(1e7),  maths::exp2(nan),
                           maths::log2(-1.0), maths::log2(nan), maths::pow(-2.0, 0.5)};
    for (const double value : nans) {
        EXPECT_TRUE(std::isnan(value)) << value;
    }
}

// The bits of each function over a sweep, folded with FNV-1a: the same on x86-64, arm64, wasm
// and Windows, or music.wav would differ there too. Pinned from x86-64.
uint64_t fold(uint64_t hash, double value) {
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    for (int byte = 0; byte < 8; ++byte) {
        hash = (hash ^ ((bits >> (8 * byte)) & 0xffu)) * 0x100000001b3u;
    }
    return hash;
}

TEST(MusicMaths, GivesTheSameBitsOnEveryMachine) {
    struct Case {
        const char* what;
        double (*function)(double);
        double from;
        double to;
        uint64_t pinned;
    } cases[] = {
        {"sin", maths::sin, -60.0, 60.0, 0x95ca64b17c2b931bu},
        {"cos", maths::cos, -60.0, 60.0, 0x05859be518a9f23au},
        {"tan", maths::tan, -1.57, 1.57, 0x00e7223cef84d331u},
        {"exp2", maths::exp2, -1080.0, 1030.0, 0x98b71368a3dbb6ffu},
        {"log2", maths::log2, 1e-3, 1e3, 0xd444d3fd62c0d34au},
        {"pow", [](double x) { return maths::pow(x, 0.7 - x / 1000.0); }, 1e-3, 1e3,
         0xd89a3d3afe08eaa7u},
        {"float exp2 (pitches)",
         [](double x) { return double{maths::exp2(static_cast<float>(x))}; }, -8.0, 8.0,
         0x64dd8695f3b9176au},
        {"float tan (the filter)",
         [](double x) { return double{maths::tan(static_cast<float>(x))}; }, 0.001, 1.414,
         0x38f715cd9d792e99u},
    };
    for (const Case& c : cases) {
        uint64_t hash = 0xcbf29ce484222325u;
        for (int i = 0; i < Points; ++i) {
            hash = fold(hash, c.function(argument(c.from, c.to, false, i)));
        }
        EXPECT_EQ(hash, c.pinned)
            << c.what << ": the bits differ from x86-64's. Is anything contracted into fused "
            << "multiply-adds (the build needs -ffp-contract=off)?";
    }
}

} // namespace
