// wav_fuzzer: a libFuzzer target for "music.wav", the one file the demo reads from outside.
//
// Each input goes the way the soundtrack goes at start-up (base/MusicTrack.cpp): it is written
// to a file named music.wav, checked by checkWavFile, and only when the check passes handed to
// SDL_mixer's Mix_LoadMUS, played with Mix_PlayMusic(track, -1), mixed, halted and freed.
//
// A file, not memory: the check stats and reads a path, and Mix_LoadMUS opens the path itself
// and picks its WAV reader by the ".wav" ending, so only a real file takes the program's path.
// The file lives in a private directory in $TMPDIR, or else in /dev/shm, removed at exit; a
// run that dies leaves it behind, with the input that killed it (saved by libFuzzer as well).
//
// Mixing: the audio device is opened for real (the dummy driver, as in the tests), but the
// device thread mixes nothing. SDL_OpenAudio is wrapped below: the mixer's callback is kept
// and the device gets one that writes silence; each input is then mixed by calling the
// mixer's callback here, two device buffers (16384 frames each, 0.74 s) per input. That runs
// the mixer's WAV decoding, format conversion and looping as the audio thread would, without
// waiting for the device's clock, and from this thread, so a crash is reported at once.
// Beyond crashes, leaks and hangs, one more fault is caught: mixing that costs more processor
// time than a tenth of the sound it makes (on the demo's two cores, the audio thread must
// stay a small load). Normal files take under a thousandth (0.1 to 0.6 ms for 0.74 s); a slow
// mix is timed once more before it counts.
//
// Build: cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DDEMO_FUZZ=ON
//        cmake --build build-fuzz --target wav_fuzzer   (writes the seeds too)
// Run:   mkdir -p corpus && build-fuzz/tests/fuzz/wav_fuzzer -timeout=10 corpus \
//            build-fuzz/tests/fuzz/seeds tests/fuzz/regressions
// (more in README.md, "Tests"). A crash or slow input is saved as crash-<hash> in the working
// directory; keep it, minimized, in tests/fuzz/regressions/.
#include <SDL.h>
#include <SDL_mixer.h>

#include <dlfcn.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/WavCheck.h"

namespace {

// The device as opened (rate in Hz, buffer in frames and bytes) with the mixer's own callback
// and userdata. Process-wide because SDL_mixer calls the wrapper below with no way to pass
// anything of ours along.
SDL_AudioSpec mixerSpec;

void writeSilence(void*, Uint8* stream, int length) {
    SDL_memset(stream, 0, static_cast<std::size_t>(length));
}

// Processor time this thread has used, in seconds.
double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

struct FuzzSetup {
    std::string directory;     // private scratch directory, removed at exit
    std::string path;          // directory + "/music.wav"
    std::vector<Uint8> buffer; // one device buffer, bytes
    double bufferSeconds = 0;  // how long one device buffer plays, seconds
    long long inputs = 0;      // inputs run
    long long mixed = 0;       // of them, loaded by the mixer and mixed

    FuzzSetup() {
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        // $TMPDIR, else memory (/dev/shm): the file is written anew for every input.
        const char* tmp = std::getenv("TMPDIR");
        const bool tmpSet = tmp != nullptr && *tmp != '\0';
        std::string pattern = tmpSet ? tmp : access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        pattern += "/wav-fuzz-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("wav_fuzzer: cannot make a scratch directory");
            std::exit(1);
        }
        directory = pattern;
        path = directory + "/music.wav";
        // As the program opens it: 44 100 Hz, signed 16-bit, stereo, 16384-frame buffers.
        if (SDL_Init(SDL_INIT_AUDIO) != 0 || Mix_OpenAudio(44100, AUDIO_S16LSB, 2, 16384) != 0) {
            std::fprintf(stderr, "wav_fuzzer: no audio device: %s\n", SDL_GetError());
            std::exit(1);
        }
        if (mixerSpec.callback == nullptr || mixerSpec.size == 0) {
            std::fprintf(stderr, "wav_fuzzer: SDL_OpenAudio was not intercepted\n");
            std::exit(1);
        }
        buffer.resize(mixerSpec.size);
        bufferSeconds = static_cast<double>(mixerSpec.samples) / mixerSpec.freq;
    }
    ~FuzzSetup() {
        std::fprintf(stderr, "wav_fuzzer: %lld of %lld inputs passed the check and were mixed\n",
                     mixed, inputs);
        Mix_CloseAudio();
        SDL_Quit();
        unlink(path.c_str());
        rmdir(directory.c_str());
    }
    FuzzSetup(const FuzzSetup&) = delete;
    FuzzSetup& operator=(const FuzzSetup&) = delete;

    bool write(const std::uint8_t* data, std::size_t size) const {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr) {
            return false;
        }
        const bool written = std::fwrite(data, 1, size, file) == size;
        return std::fclose(file) == 0 && written;
    }

    // Plays `track` from the start, looped as the demo plays it, and mixes two device buffers
    // as the audio thread would; returns the processor time the mixing took, in seconds.
    double playTwoBuffers(Mix_Music* track) {
        Mix_PlayMusic(track, -1);
        const double start = threadSeconds();
        for (int i = 0; i < 2; ++i) {
            mixerSpec.callback(mixerSpec.userdata, buffer.data(), static_cast<int>(buffer.size()));
        }
        const double spent = threadSeconds() - start;
        Mix_HaltMusic();
        return spent;
    }
};

// Made on the first call (from LLVMFuzzerInitialize), undone at exit.
FuzzSetup& fuzzSetup() {
    static FuzzSetup once;
    return once;
}

} // namespace

// SDL_mixer calls this from Mix_OpenAudio; it comes before SDL's own in the lookup order.
extern "C" int SDL_OpenAudio(SDL_AudioSpec* desired, SDL_AudioSpec* obtained) {
    using OpenAudio = int (*)(SDL_AudioSpec*, SDL_AudioSpec*);
    static const auto realOpenAudio =
        reinterpret_cast<OpenAudio>(dlsym(RTLD_NEXT, "SDL_OpenAudio"));
    if (realOpenAudio == nullptr) {
        return -1;
    }
    SDL_AudioSpec device = *desired;
    device.callback = writeSilence;
    device.userdata = nullptr;
    SDL_AudioSpec granted{};
    const int result = realOpenAudio(&device, &granted);
    if (result == 0) {
        mixerSpec = granted;
        mixerSpec.callback = desired->callback;
        mixerSpec.userdata = desired->userdata;
        if (obtained != nullptr) {
            *obtained = mixerSpec;
        }
    }
    return result;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzSetup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzSetup* setup = &fuzzSetup();
    ++setup->inputs;
    if (!setup->write(data, size)) {
        std::fprintf(stderr, "wav_fuzzer: cannot write %s\n", setup->path.c_str());
        std::abort();
    }
    const WavCheck check = checkWavFile(setup->path.c_str());
    if (!check.readable || check.problem != nullptr) {
        return 0;
    }
    Mix_Music* track = Mix_LoadMUS(setup->path.c_str());
    if (track != nullptr) {
        ++setup->mixed;
        const double budget = 0.1 * 2 * setup->bufferSeconds;
        double spent = setup->playTwoBuffers(track);
        if (spent > budget) {
            // Once more: a one-off stall is not the file's doing (the sanitizer's allocator
            // recycles its quarantine now and then, for a tenth of a second).
            spent = std::min(spent, setup->playTwoBuffers(track));
        }
        Mix_FreeMusic(track);
        if (spent > budget) {
            std::fprintf(stderr,
                         "wav_fuzzer: mixing %.3f s of sound took %.3f s of processor time\n",
                         2 * setup->bufferSeconds, spent);
            std::abort();
        }
    }
    return 0;
}
