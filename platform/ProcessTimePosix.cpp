#include "platform/ProcessTime.h"

#include <ctime>

// The C library's clock() is the process's processor time, all threads, on POSIX systems.
std::chrono::nanoseconds processCpuTime() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::duration<double>(static_cast<double>(std::clock()) / CLOCKS_PER_SEC));
}
