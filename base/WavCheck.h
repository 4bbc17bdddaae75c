// A look at "music.wav" before the mixer gets it. The WAV reader of SDL_mixer 1.2 frees memory
// twice when a chunk other than LIST comes before "fmt ", hangs when no "data" chunk follows,
// leaks or crashes on chunks that run past the end of the file, and plays rates other than the
// device's 44 100 Hz as noise (48 000 Hz comes out as a shrill buzz); and it loops a very
// short song by recursion, one call per loop, 16384 deep in every buffer for one sample. So only
// the one layout it reads right goes to Mix_LoadMUS: RIFF/WAVE; nothing but LIST chunks before
// "fmt "; an uncompressed PCM "fmt " of 1 or 2 channels, 8 or 16 bits, 44 100 Hz; then, after
// any other chunks, a "data" chunk of at least 0.1 s (4410 sample frames) that ends within
// the file.
//
// The walk follows the mixer's own: chunk after chunk with no pad byte after an odd length, so
// a file the mixer would misread is refused here too.
#pragma once

struct WavCheck {
    bool readable;       // false: missing or cannot be read (the demo stays silent, quietly)
    const char* problem; // null when the mixer may load the file; else why not, for a warning
    long long frames;    // sample frames in its "data" chunk (at 44 100 Hz) when it may; else 0
    // Where the samples are, when it may: the "data" chunk's first byte, and their layout.
    long long dataOffset = 0;
    unsigned channels = 0; // 1 or 2
    unsigned bits = 0;     // 8 (unsigned) or 16 (signed, little-endian)
};

// Checks the file at `path` by reading only its chunk headers and its "fmt " chunk.
WavCheck checkWavFile(const char* path);
