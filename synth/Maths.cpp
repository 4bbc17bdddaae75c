#include "synth/Maths.h"

#include <cstdint>
#include <cstring>
#include <limits>

namespace synth::maths {

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Infinity = std::numeric_limits<double>::infinity();

// pi/2 in three parts: the first two have 33 significant bits, so n times either is exact for
// |n| < 2^20, and the reduced argument keeps its precision near the multiples of pi/2.
constexpr double HalfPi1 = 0x1.921fb544p+0;
constexpr double HalfPi2 = 0x1.0b4611a6p-34;
constexpr double HalfPi3 = 0x1.3198a2e037073p-69;
constexpr double TwoOverPi = 0x1.45f306dc9c883p-1;
constexpr double LargestReduced = 1e6; // |x| beyond: n would not be exact

constexpr double Ln2 = 0x1.62e42fefa39efp-1;
constexpr double TwoOverLn2 = 0x1.71547652b82fep+1;

// A double's bits and back (std::bit_cast is missing from emscripten 3.1.6's libc++).
uint64_t bitsOf(double x) {
    uint64_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}
double fromBits(uint64_t bits) {
    double x = 0.0;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

// 2^n for -1022 <= n <= 1023: the exponent field written directly.
double powerOfTwo(int64_t n) {
    return fromBits(static_cast<uint64_t>(n + 1023) << 52);
}

// x - n pi/2 for the n nearest x * 2/pi, |x| <= LargestReduced; the result lies within
// [-pi/4, pi/4] but for the last bit of the rounding of n.
double reduce(double x, int64_t& n) {
    const double q = x * TwoOverPi;
    n = static_cast<int64_t>(q + (q < 0.0 ? -0.5 : 0.5)); // truncation towards 0 after +-0.5
    const double k = static_cast<double>(n);
    return ((x - k * HalfPi1) - k * HalfPi2) - k * HalfPi3;
}

// Taylor series on |r| <= pi/4 + a little: the first term left out is below 2e-19 of the
// result, and the coefficients are the exact quotients rounded once.
double sinKernel(double r) {
    const double z = r * r;
    const double series =
        -1.0 / 6.0 +
        z * (1.0 / 120.0 +
             z * (-1.0 / 5040.0 +
                  z * (1.0 / 362880.0 +
                       z * (-1.0 / 39916800.0 +
                            z * (1.0 / 6227020800.0 +
                                 z * (-1.0 / 1307674368000.0 + z * (1.0 / 355687428096000.0)))))));
    return r + r * z * series;
}

double cosKernel(double r) {
    const double z = r * r;
    const double series =
        1.0 / 24.0 +
        z * (-1.0 / 720.0 +
             z * (1.0 / 40320.0 +
                  z * (-1.0 / 3628800.0 +
                       z * (1.0 / 479001600.0 +
                            z * (-1.0 / 87178291200.0 + z * (1.0 / 20922789888000.0 +
                                                             z * (-1.0 / 6402373705728000.0)))))));
    return (1.0 - 0.5 * z) + z * z * series;
}

bool reducible(double x) {
    return x >= -LargestReduced && x <= LargestReduced; // false for NaN as well
}

} // namespace

double sin(double x) {
    if (!reducible(x)) {
        return NaN;
    }
    int64_t n = 0;
    const double r = reduce(x, n);
    switch (n & 3) { // two's complement: the quadrant for negative n as well
    case 0:
        return sinKernel(r);
    case 1:
        return cosKernel(r);
    case 2:
        return -sinKernel(r);
    default:
        return -cosKernel(r);
    }
}

double cos(double x) {
    if (!reducible(x)) {
        return NaN;
    }
    int64_t n = 0;
    const double r = reduce(x, n);
    switch (n & 3) {
    case 0:
        return cosKernel(r);
    case 1:
        return -sinKernel(r);
    case 2:
        return -cosKernel(r);
    default:
        return sinKernel(r);
    }
}

double tan(double x) {
    if (!reducible(x)) {
        return NaN;
    }
    int64_t n = 0;
    const double r = reduce(x, n);
    const double s = sinKernel(r);
    const double c = cosKernel(r);
    return (n & 1) == 0 ? s / c : -c / s;
}

double exp2(double x) {
    if (x != x) {
        return x;
    }
    if (x >= 1024.0) {
        return Infinity;
    }
    if (x < -1080.0) {
        return 0.0;
    }
    // x = n + f with n whole and |f| <= 1/2; both steps are exact.
    int64_t n = static_cast<int64_t>(x);
    double f = x - static_cast<double>(n);
    if (f > 0.5) {
        n += 1;
        f -= 1.0;
    } else if (f < -0.5) {
        n -= 1;
        f += 1.0;
    }
    // 2^f = e^t, |t| <= 0.347: the Taylor series to t^13, the first term left out below 6e-18
    // of the result.
    const double t = f * Ln2;
    // Horner's scheme, 1/13! first, then 1/12! down to 1/0!.
    constexpr double inverseFactorials[] = {1.0 / 479001600.0,
                                            1.0 / 39916800.0,
                                            1.0 / 3628800.0,
                                            1.0 / 362880.0,
                                            1.0 / 40320.0,
                                            1.0 / 5040.0,
                                            1.0 / 720.0,
                                            1.0 / 120.0,
                                            1.0 / 24.0,
                                            1.0 / 6.0,
                                            0.5,
                                            1.0,
                                            1.0};
    double sum = 1.0 / 6227020800.0;
    for (const double c : inverseFactorials) {
        sum = sum * t + c;
    }
    if (n > 1023) { // 1023.5 <= x < 1024
        return sum * 2.0 * powerOfTwo(1023);
    }
    if (n < -1022) { // subnormal: the last multiplication rounds to its fewer bits
        return sum * powerOfTwo(n + 64) * powerOfTwo(-64);
    }
    return sum * powerOfTwo(n);
}

double log2(double x) {
    if (!(x > 0.0)) {
        return x == 0.0 ? -Infinity : NaN;
    }
    if (x == Infinity) {
        return x;
    }
    int64_t exponent = 0;
    if (x < 0x1p-1022) { // subnormal: scaled into the normal range, exactly
        x *= 0x1p64;
        exponent = -64;
    }
    // x = m 2^e with m in [sqrt(1/2), sqrt(2)).
    const uint64_t bits = bitsOf(x);
    exponent += static_cast<int64_t>(bits >> 52) - 1023;
    double m = fromBits((bits & 0x000fffffffffffffu) | 0x3ff0000000000000u);
    if (m > 0x1.6a09e667f3bcdp+0) {
        m *= 0.5;
        exponent += 1;
    }
    // ln m = 2 atanh(s), s = (m - 1) / (m + 1), |s| <= 0.1716: the odd series to s^21, the
    // first term left out below 1e-18 of the result. m - 1 is exact.
    const double s = (m - 1.0) / (m + 1.0);
    const double z = s * s;
    double series = 1.0 / 21.0;
    constexpr double inverseOdds[] = {1.0 / 19.0, 1.0 / 17.0, 1.0 / 15.0, 1.0 / 13.0, 1.0 / 11.0,
                                      1.0 / 9.0,  1.0 / 7.0,  1.0 / 5.0,  1.0 / 3.0};
    for (const double c : inverseOdds) {
        series = series * z + c;
    }
    const double atanh = s + s * z * series;
    return static_cast<double>(exponent) + TwoOverLn2 * atanh;
}

double pow(double base, double exponent) {
    if (base == 1.0) {
        return 1.0;
    }
    return exp2(exponent * log2(base));
}

} // namespace synth::maths
