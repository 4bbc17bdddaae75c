// The synthesizer's own elementary functions. C libraries round sin, tan, exp2 and pow
// differently from one another (and one library differently on two architectures, where it is
// built with fused multiply-adds), and each of their last-bit differences moves a sample of
// music.wav. These are made of + - * / on doubles and exact operations only (casts, the
// exponent field, comparisons), so IEEE 754 fixes every bit: the same result from g++, clang++,
// emscripten and MinGW, on x86-64, arm64 and wasm, as long as nothing is contracted into a
// fused multiply-add (the build has -ffp-contract=off) and doubles are not kept in x87
// registers (every 64-bit target uses SSE2, NEON or wasm's f64).
//
// Accuracy against long double over the ranges below (tests/synth/MathsTests.cpp): at most
// 1.47 ulp of double for sin and cos, 1.12 for exp2, 2.71 for log2, 3.07 for tan. So a float
// result is the correctly rounded float but for the rare value within a few ulp of double of
// a float rounding boundary.
//
// The C library functions the synthesizer still calls are exact by IEEE 754 on every library:
// sqrt (correctly rounded), fabs, fmod, lrint and lround (exact).
#pragma once

namespace synth::maths {

// Radians, reduced by the nearest multiple of pi/2 (pi/2 in three parts). Tested up to
// |x| = 1e5, far beyond the synthesizer's needs (about 50 at most); NaN beyond 1e6 and for inf
// or NaN.
double sin(double x);
double cos(double x);
double tan(double x);

// 2 to the power x, for any x: inf above 1024, subnormal down to -1074, then 0.
double exp2(double x);
// Base-2 logarithm of x > 0 (subnormals too); -inf at 0, NaN below 0 or for NaN.
double log2(double x);
// base^exponent for base > 0, as exp2(exponent * log2(base)): its relative error grows with
// |exponent * log2(base)|, 1e-15 at 10.
double pow(double base, double exponent);

// The float forms the synthesizer calls: worked in double, rounded once.
inline float sin(float x) {
    return static_cast<float>(sin(static_cast<double>(x)));
}
inline float cos(float x) {
    return static_cast<float>(cos(static_cast<double>(x)));
}
inline float tan(float x) {
    return static_cast<float>(tan(static_cast<double>(x)));
}
inline float exp2(float x) {
    return static_cast<float>(exp2(static_cast<double>(x)));
}
inline float pow(float base, float exponent) {
    return static_cast<float>(pow(static_cast<double>(base), static_cast<double>(exponent)));
}

} // namespace synth::maths
