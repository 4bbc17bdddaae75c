#include "platform/Environment.h"

#include <windows.h>

#include <cstdlib>
#include <string>

// The C library keeps a copy of the environment of its own, which getenv reads; SDL reads the
// system's (GetEnvironmentVariable). Both are set, so that either finds the value.
void setEnvironment(const char* name, const char* value, bool replace) {
    if (!replace && std::getenv(name) != nullptr) {
        return;
    }
    const std::string entry = std::string(name) + "=" + value;
    _putenv(entry.c_str()); // the C library copies the string
    SetEnvironmentVariableA(name, value);
}
