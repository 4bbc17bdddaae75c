#include "platform/ProcessTime.h"

#include <windows.h>

// msvcrt's clock() is wall-clock time since the start, not processor time: the system counts
// the process's kernel and user time, all threads, in 100-ns steps.
std::chrono::nanoseconds processCpuTime() {
    FILETIME created = {};
    FILETIME ended = {};
    FILETIME kernel = {};
    FILETIME user = {};
    if (!GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user)) {
        return {};
    }
    const auto ticks = [](const FILETIME& time) {
        return static_cast<long long>(static_cast<unsigned long long>(time.dwHighDateTime) << 32 |
                                      time.dwLowDateTime);
    };
    return std::chrono::nanoseconds((ticks(kernel) + ticks(user)) * 100);
}
