#include "platform/ProcessTime.h"

#include <windows.h>

// clock() on Windows counts wall time since the start, not CPU time: the process's own
// kernel and user times instead, in 100-ns units.
double processCpuSeconds() {
    FILETIME created = {}, exited = {}, kernel = {}, user = {};
    if (GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user) == 0) {
        return 0.0;
    }
    const auto units = [](const FILETIME& t) {
        return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    return static_cast<double>(units(kernel) + units(user)) * 1e-7;
}
