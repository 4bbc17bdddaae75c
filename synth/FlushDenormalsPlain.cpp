// Other targets (wasm among them): subnormals stay as the hardware makes them. The render
// gives the same bytes either way; only its speed can differ.
#include "synth/FlushDenormals.h"

namespace synth {

FlushDenormals::FlushDenormals() = default;

FlushDenormals::~FlushDenormals() = default;

} // namespace synth
