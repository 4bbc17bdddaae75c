#include "base/ProgramName.h"

#include <errno.h> // program_invocation_short_name: argv[0] after its last '/', set by glibc

#include <cstring>

const char* programName() {
    static constexpr char installed[] = "bright-wobble-zoo";
    return std::strcmp(program_invocation_short_name, installed) == 0 ? installed : "demo";
}
