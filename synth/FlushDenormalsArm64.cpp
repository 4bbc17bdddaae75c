// arm64: FPCR's FZ bit (24) flushes subnormal operands and results of single and double
// precision to zero, as x86-64's FTZ and DAZ together.
#include "synth/FlushDenormals.h"

namespace synth {

namespace {

constexpr uint64_t FlushToZero = uint64_t{1} << 24;

uint64_t readFpcr() {
    uint64_t value = 0;
    __asm__ __volatile__("mrs %0, fpcr" : "=r"(value));
    return value;
}

void writeFpcr(uint64_t value) {
    __asm__ __volatile__("msr fpcr, %0" : : "r"(value));
}

} // namespace

FlushDenormals::FlushDenormals() : saved(readFpcr()) {
    writeFpcr(saved | FlushToZero);
}

FlushDenormals::~FlushDenormals() {
    writeFpcr(saved);
}

} // namespace synth
