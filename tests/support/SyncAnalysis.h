// Finding the scene cuts in a recording of the show: in the picture from the colour of each
// captured frame, in the sound by cross-correlating the recording with music.wav. Plain
// functions over plain data, so that a fixture can check them without a sound server.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

namespace sync_analysis {

// The show time, in seconds, of each cut the measurement looks at, and what the picture turns
// into there: the burst (black) into the credits (purple), the dissolve into the circles
// (brown), the circles into the starfield (black). The music's sections change on the same
// times (docs/music.md).
enum class Look { dark, purple, brown };
struct Cut {
    double showSeconds;
    Look after;
};
inline const std::vector<Cut>& showCuts() {
    static const std::vector<Cut> cuts = {
        {3.6, Look::purple}, {25.6, Look::brown}, {46.0, Look::dark}};
    return cuts;
}

// What a frame looks like from its mean colour (0-255 per channel): dark when the channels
// add up to less than 30 (the burst's and the starfield's few lit pixels, the eaten-away
// dissolve), purple when blue outweighs red, brown otherwise.
inline Look lookOf(double red, double green, double blue) {
    if (red + green + blue < 30.0) {
        return Look::dark;
    }
    return blue > red ? Look::purple : Look::brown;
}

struct Frame {
    double seconds; // capture time on the recording's clock
    Look look;
};

// When a cut shows: between the last frame before it and the first frame after it, so the
// middle of the two capture times, give or take half their distance.
struct PictureCut {
    double seconds = -1.0; // -1: not found
    double error = 0.0;    // half the gap between the two frames
};

// The cuts in capture order: each is the first frame of its look after the frame of the cut
// before it (for the first cut, after the first frame of the recording).
inline std::vector<PictureCut> findPictureCuts(const std::vector<Frame>& frames,
                                               const std::vector<Cut>& cuts) {
    std::vector<PictureCut> found;
    std::size_t from = 1;
    for (const Cut& cut : cuts) {
        PictureCut at;
        for (std::size_t i = from; i < frames.size(); ++i) {
            if (frames[i].look == cut.after && frames[i - 1].look != cut.after) {
                at.seconds = (frames[i - 1].seconds + frames[i].seconds) / 2.0;
                at.error = (frames[i].seconds - frames[i - 1].seconds) / 2.0;
                from = i + 1;
                break;
            }
        }
        found.push_back(at);
        if (at.seconds < 0.0) {
            from = frames.size();
        }
    }
    return found;
}

// Interleaved stereo, 16-bit.
using Samples = std::vector<std::int16_t>;

// The sample data of a PCM WAV file (its "data" chunk), or nothing.
inline Samples readWavSamples(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char riff[12];
    if (!in.read(riff, 12) || std::string(riff, 4) != "RIFF") {
        return {};
    }
    char header[8];
    while (in.read(header, 8)) {
        const auto size = static_cast<std::uint32_t>(static_cast<unsigned char>(header[4])) |
                          static_cast<std::uint32_t>(static_cast<unsigned char>(header[5])) << 8 |
                          static_cast<std::uint32_t>(static_cast<unsigned char>(header[6])) << 16 |
                          static_cast<std::uint32_t>(static_cast<unsigned char>(header[7])) << 24;
        if (std::string(header, 4) == "data") {
            Samples samples(size / 2);
            in.read(reinterpret_cast<char*>(samples.data()),
                    static_cast<std::streamsize>(samples.size() * 2));
            return samples;
        }
        in.seekg(size + (size & 1), std::ios::cur);
    }
    return {};
}

// Where a stretch of the music lies in the recording. `lag` is the recording's frame index of
// the music's frame 0 (recording frame = music frame + lag); `score` the normalised
// correlation there (1 for an exact copy).
struct SoundMatch {
    long lag = 0;
    double score = 0.0;
};

// Cross-correlates `length` stereo frames of `music` from `musicFrame` on with the recording,
// over every lag in [firstLag, lastLag], and returns the best. Both channels count; the
// product sums are exact integers.
inline SoundMatch matchMusic(const Samples& recording, const Samples& music, long musicFrame,
                             long length, long firstLag, long lastLag) {
    SoundMatch best{firstLag, -2.0};
    const long recordingFrames = static_cast<long>(recording.size() / 2);
    const long musicFrames = static_cast<long>(music.size() / 2);
    if (musicFrame < 0 || musicFrame + length > musicFrames) {
        return best;
    }
    const std::int16_t* m = music.data() + 2 * musicFrame;
    double musicEnergy = 0.0;
    for (long i = 0; i < 2 * length; ++i) {
        musicEnergy += static_cast<double>(m[i]) * m[i];
    }
    for (long lag = std::max(firstLag, -musicFrame); lag <= lastLag; ++lag) {
        const long start = musicFrame + lag;
        if (start + length > recordingFrames) {
            break;
        }
        const std::int16_t* r = recording.data() + 2 * start;
        std::int64_t dot = 0;
        std::int64_t energy = 0;
        for (long i = 0; i < 2 * length; ++i) {
            dot += static_cast<std::int32_t>(m[i]) * r[i];
            energy += static_cast<std::int32_t>(r[i]) * r[i];
        }
        const double norm = std::sqrt(musicEnergy * static_cast<double>(energy));
        const double score = norm > 0.0 ? static_cast<double>(dot) / norm : 0.0;
        if (score > best.score) {
            best = SoundMatch{lag, score};
        }
    }
    return best;
}

// `samples` (interleaved stereo) at `toRate` instead of `fromRate`, for comparing the music
// with a recording the sound server resampled. Band-limited interpolation: a sinc low-passed
// below the lower of the two Nyquist frequencies, Blackman-windowed over 32 input frames each
// side; a frame's neighbours outside the input count as silence.
inline Samples resampled(const Samples& samples, long fromRate, long toRate) {
    constexpr long halfWidth = 32;
    const double pi = std::acos(-1.0);
    const long frames = static_cast<long>(samples.size() / 2);
    const long outFrames = frames * toRate / fromRate;
    const double step = static_cast<double>(fromRate) / static_cast<double>(toRate);
    const double cutoff = std::min(1.0, 1.0 / step) * 0.95;
    // Output frame o falls between input frames at the fraction (o * fromRate mod toRate) /
    // toRate, which repeats every toRate / gcd frames (160 from 44.1 to 48 kHz): the weights
    // are worked out once for each.
    const long period = toRate / std::gcd(fromRate, toRate);
    std::vector<double> weights(static_cast<std::size_t>(period * 2 * halfWidth));
    for (long phase = 0; phase < period; ++phase) {
        const double fraction =
            static_cast<double>(phase * fromRate % toRate) / static_cast<double>(toRate);
        double* w = &weights[static_cast<std::size_t>(phase * 2 * halfWidth)];
        double sum = 0.0;
        for (long k = 0; k < 2 * halfWidth; ++k) {
            const double x = fraction + static_cast<double>(halfWidth - 1 - k);
            const double sinc = x == 0.0 ? 1.0 : std::sin(pi * cutoff * x) / (pi * cutoff * x);
            w[k] = sinc * (0.42 + 0.5 * std::cos(pi * x / halfWidth) +
                           0.08 * std::cos(2.0 * pi * x / halfWidth));
            sum += w[k];
        }
        for (long k = 0; k < 2 * halfWidth; ++k) {
            w[k] /= sum; // unity gain at 0 Hz
        }
    }
    Samples out(static_cast<std::size_t>(2 * outFrames));
    for (long o = 0; o < outFrames; ++o) {
        const long first = o * fromRate / toRate - halfWidth + 1;
        const double* w = &weights[static_cast<std::size_t>(o % period * 2 * halfWidth)];
        for (int channel = 0; channel < 2; ++channel) {
            double value = 0.0;
            for (long k = 0; k < 2 * halfWidth; ++k) {
                const long i = first + k;
                if (i >= 0 && i < frames) {
                    value += w[k] * samples[static_cast<std::size_t>(2 * i + channel)];
                }
            }
            out[static_cast<std::size_t>(2 * o + channel)] =
                static_cast<std::int16_t>(std::lround(std::clamp(value, -32768.0, 32767.0)));
        }
    }
    return out;
}

// How many stereo frames of music [from, from + length) differ from the recording at `lag`;
// frames outside the recording count as differing.
inline long differingFrames(const Samples& recording, const Samples& music, long lag, long from,
                            long length) {
    long differing = 0;
    for (long i = from; i < from + length; ++i) {
        const long r = i + lag;
        if (r < 0 || 2 * r + 1 >= static_cast<long>(recording.size()) ||
            2 * i + 1 >= static_cast<long>(music.size()) ||
            recording[static_cast<std::size_t>(2 * r)] != music[static_cast<std::size_t>(2 * i)] ||
            recording[static_cast<std::size_t>(2 * r + 1)] !=
                music[static_cast<std::size_t>(2 * i + 1)]) {
            ++differing;
        }
    }
    return differing;
}

} // namespace sync_analysis
