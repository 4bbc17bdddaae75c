// True-peak meter: the level a signal reaches between its samples, as loudness meters measure
// it (4x oversampling). A polyphase FIR (Kaiser-windowed sinc, 32 taps a phase) interpolates
// three points between each pair of samples; a full-scale sine near a quarter of the sample
// rate can peak 3 dB above its samples there, and a DAC or a lossy encoder reproduces that.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace synth {

struct TruePeakMeter {
    static constexpr size_t Oversampling = 4; // points a sample period: the sample and 3 between
    static constexpr size_t Taps = 32;        // samples under each interpolated point
    static constexpr size_t TapsBefore = 15;  // of them, before the point's sample (16 at or after)

    // taps[j][p] weighs sample n - TapsBefore + j for the point at n + p / 4. Column 0 picks
    // the sample itself; the others are the sinc's phases, each scaled to sum to 1 (in double,
    // before rounding to float).
    std::array<std::array<float, Oversampling>, Taps> taps;
    float bound; // largest sum of |weights| of a point: none exceeds bound x the loudest sample

    TruePeakMeter();

    // Highest |value| over [n, n + 1): sample n and the three points after it. Samples outside
    // the signal read as silence.
    float peakAt(const std::vector<float>& samples, size_t n) const;

    // peakAt over both channels for every frame whose neighbourhood can reach above `level`;
    // frames too quiet for that (most of them, usually) read 0 and cost almost nothing.
    std::vector<float> framePeaks(const std::vector<float>& left, const std::vector<float>& right,
                                  float level) const;

    // The true peak of a whole signal, linear (1 = full scale).
    float peakOf(const std::vector<float>& samples) const;
};

} // namespace synth
