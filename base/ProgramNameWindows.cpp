#include "base/ProgramName.h"

#include <windows.h>

#include <cstring>

// The program's own file, as Windows started it; names compare without regard to case, as
// Windows' file names do. No allocation and no lock: safe in the start-up watchdog's thread.
const char* programName() {
    static constexpr char installed[] = "bright-wobble-zoo";
    char path[MAX_PATH + 1] = "";
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    path[length < MAX_PATH ? length : MAX_PATH] = '\0';
    const char* slash = std::strrchr(path, '\\');
    const char* file = slash != nullptr ? slash + 1 : path;
    return lstrcmpiA(file, "bright-wobble-zoo.exe") == 0 ? installed : "demo";
}
