// Subnormal floats flushed to zero on this thread for the life of the object: the decaying
// feedback loops (reverb, delay) end in them, and on x86-64 each operation on one costs about
// a hundred cycles. The previous setting comes back afterwards. music.wav does not depend on
// it: a render without flushing gives the same bytes (docs/music.md), so a target that cannot
// flush (wasm) makes the same file, only slower where subnormals are slow.
//
// One source per architecture beside this header, chosen by synth/CMakeLists.txt:
// FlushDenormalsX86.cpp (MXCSR), FlushDenormalsArm64.cpp (FPCR), FlushDenormalsPlain.cpp.
#pragma once

#include <cstdint>

namespace synth {

struct FlushDenormals {
    uint64_t saved = 0; // the floating-point control register as it was

    FlushDenormals();
    ~FlushDenormals();
    FlushDenormals(const FlushDenormals&) = delete;
    FlushDenormals& operator=(const FlushDenormals&) = delete;
};

} // namespace synth
