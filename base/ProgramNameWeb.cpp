#include "base/ProgramName.h"

// A page has no program file whose name could differ: the show's own name.
const char* programName() {
    return "bright-wobble-zoo";
}
