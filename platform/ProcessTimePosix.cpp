/*
 * Reads the process-wide CPU clock: 2 s and 500000000 ns give 2.5.
 */
#include "platform/ProcessTime.h"

#include <ctime>

double processCpuSeconds() {
    timespec now = {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}
