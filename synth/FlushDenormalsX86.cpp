// x86-64: MXCSR's flush-to-zero (bit 15) for results and denormals-are-zero (bit 6) for
// operands, the two together as arm64's one FZ bit.
#include "synth/FlushDenormals.h"

#include <xmmintrin.h>

namespace synth {

namespace {
constexpr unsigned int FlushToZero = 0x8000u;
constexpr unsigned int DenormalsAreZero = 0x0040u;
} // namespace

FlushDenormals::FlushDenormals() : saved(_mm_getcsr()) {
    _mm_setcsr(static_cast<unsigned int>(saved) | FlushToZero | DenormalsAreZero);
}

FlushDenormals::~FlushDenormals() {
    _mm_setcsr(static_cast<unsigned int>(saved));
}

} // namespace synth
