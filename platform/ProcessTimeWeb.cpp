#include "platform/ProcessTime.h"

#include <ctime>

// A page has one thread, the show's: the C library's clock is as near as it comes.
double processCpuSeconds() {
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}
