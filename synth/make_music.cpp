// make_music: renders the demo's soundtrack to a WAV file (44 100 Hz, 16-bit, stereo, 101 s).
//
//   make_music [output.wav]     default output: music.wav in the working directory
//
// The build runs it to put music.wav beside the demo. The tune is the score in Tune.cpp; the
// synthesizer is the rest of this folder. Same sources, same bytes: the render is deterministic.
#include "synth/Dsp.h"
#include "synth/Renderer.h"
#include "synth/TruePeakMeter.h"
#include "synth/Tune.h"
#include "synth/WavWriter.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const std::string path = argc > 1 ? argv[1] : "music.wav";
    try {
        const auto begin = std::chrono::steady_clock::now();
        const synth::Song song = synth::demoTune();
        const synth::Rendering rendering = synth::renderSong(song);
        const auto end = std::chrono::steady_clock::now();
        if (!synth::writeWav(path, rendering.samples, 2, synth::SampleRate)) {
            std::fprintf(stderr, "make_music: cannot write %s\n", path.c_str());
            return EXIT_FAILURE;
        }
        // The levels of the 16-bit file, as a loudness meter reads them.
        const size_t frames = rendering.samples.size() / 2;
        std::vector<float> left(frames);
        std::vector<float> right(frames);
        int peak = 0;
        for (size_t i = 0; i < frames; ++i) {
            left[i] = rendering.samples[2 * i] / 32768.0f;
            right[i] = rendering.samples[2 * i + 1] / 32768.0f;
            peak = std::max({peak, std::abs(static_cast<int>(rendering.samples[2 * i])),
                             std::abs(static_cast<int>(rendering.samples[2 * i + 1]))});
        }
        const synth::TruePeakMeter meter;
        const float truePeak = std::max(meter.peakOf(left), meter.peakOf(right));
        const double seconds = std::chrono::duration<double>(end - begin).count();
        const double length = static_cast<double>(song.lengthFrames()) / synth::SampleRate;
        std::printf("make_music: %s, %.1f s of music in %.2f s (%.0fx real time), peak %.2f dBFS,"
                    " true peak %.2f dBTP, limiter down to %.2f dB\n",
                    path.c_str(), length, seconds, length / seconds,
                    20.0 * std::log10(std::max(peak, 1) / 32768.0),
                    20.0 * std::log10(std::max(static_cast<double>(truePeak), 1e-9)),
                    20.0 * std::log10(static_cast<double>(rendering.limiterGain)));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make_music: %s\n", error.what());
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
