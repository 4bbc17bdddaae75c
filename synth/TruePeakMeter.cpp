#include "synth/TruePeakMeter.h"

#include "synth/Maths.h"

#include <algorithm>
#include <cmath>

namespace synth {

namespace {

constexpr double KaiserBeta = 6.0; // about 60 dB of image rejection; flat to about 19.5 kHz
constexpr size_t BlockFrames = 32; // quiet-stretch test granularity: at least the FIR's reach

// Modified Bessel function of the first kind, order 0, by its power series (converges fast
// for the window's arguments, 0 .. KaiserBeta).
double besselI0(double x) {
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; k < 50 && term > 1e-17 * sum; ++k) {
        const double half = x / (2.0 * k);
        term *= half * half;
        sum += term;
    }
    return sum;
}

// The highest |value| of the four points of one sample period; `window` holds the Taps
// samples under them. Each point is one running sum in tap order, the same on every run.
// Unrolled, the four points side by side become one vector operation a tap.
float loudestPoint(
    const std::array<std::array<float, TruePeakMeter::Oversampling>, TruePeakMeter::Taps>& taps,
    const float* window) {
    std::array<float, TruePeakMeter::Oversampling> points{};
#pragma GCC unroll 32
    for (size_t j = 0; j < TruePeakMeter::Taps; ++j) {
        for (size_t p = 0; p < TruePeakMeter::Oversampling; ++p) {
            points[p] = points[p] + taps[j][p] * window[j];
        }
    }
    for (float& point : points) {
        point = std::fabs(point);
    }
    return std::max(std::max(points[0], points[1]), std::max(points[2], points[3]));
}

} // namespace

TruePeakMeter::TruePeakMeter() : taps{}, bound(1.0f) {
    const double pi = 3.14159265358979323846;
    const double halfWidth = Taps / 2; // the window reaches 16 samples each side of a point
    taps[TapsBefore][0] = 1.0f;
    for (size_t p = 1; p < Oversampling; ++p) {
        const double fraction = static_cast<double>(p) / Oversampling;
        std::array<double, Taps> weights{};
        double sum = 0.0;
        for (size_t j = 0; j < Taps; ++j) {
            // Samples from the point to tap j; never 0, since the point lies between samples.
            const double distance = static_cast<double>(j) - TapsBefore - fraction;
            const double edge = distance / halfWidth;
            const double window =
                besselI0(KaiserBeta * std::sqrt(1.0 - edge * edge)) / besselI0(KaiserBeta);
            weights[j] = maths::sin(pi * distance) / (pi * distance) * window;
            sum += weights[j];
        }
        double absolute = 0.0;
        for (size_t j = 0; j < Taps; ++j) {
            taps[j][p] = static_cast<float>(weights[j] / sum);
            absolute += std::fabs(weights[j] / sum);
        }
        bound = std::max(bound, static_cast<float>(absolute * 1.0001)); // float rounding's room
    }
}

float TruePeakMeter::peakAt(const std::vector<float>& samples, size_t n) const {
    const size_t size = samples.size();
    if (n >= TapsBefore && n - TapsBefore + Taps <= size) {
        return loudestPoint(taps, samples.data() + (n - TapsBefore));
    }
    std::array<float, Taps> padded{}; // near the ends: silence outside the signal
    for (size_t j = 0; j < Taps; ++j) {
        const size_t at = n + j; // the sample n - TapsBefore + j, offset to stay unsigned
        padded[j] = at >= TapsBefore && at - TapsBefore < size ? samples[at - TapsBefore] : 0.0f;
    }
    return loudestPoint(taps, padded.data());
}

std::vector<float> TruePeakMeter::framePeaks(const std::vector<float>& left,
                                             const std::vector<float>& right, float level) const {
    const size_t frames = std::min(left.size(), right.size());
    const size_t blocks = (frames + BlockFrames - 1) / BlockFrames;
    std::vector<float> loudest(blocks, 0.0f); // highest |sample| of each block, both channels
    for (size_t n = 0; n < frames; ++n) {
        float& block = loudest[n / BlockFrames];
        block = std::max({block, std::fabs(left[n]), std::fabs(right[n])});
    }
    // The points of a block's frames read samples from it and its two neighbours only.
    std::vector<float> peaks(frames, 0.0f);
    for (size_t b = 0; b < blocks; ++b) {
        const float nearby = std::max(
            {loudest[b], b > 0 ? loudest[b - 1] : 0.0f, b + 1 < blocks ? loudest[b + 1] : 0.0f});
        if (nearby * bound <= level) {
            continue;
        }
        for (size_t n = b * BlockFrames; n < std::min(frames, (b + 1) * BlockFrames); ++n) {
            peaks[n] = std::max(peakAt(left, n), peakAt(right, n));
        }
    }
    return peaks;
}

float TruePeakMeter::peakOf(const std::vector<float>& samples) const {
    float peak = 0.0f;
    for (size_t n = 0; n < samples.size(); ++n) {
        peak = std::max(peak, peakAt(samples, n));
    }
    return peak;
}

} // namespace synth
