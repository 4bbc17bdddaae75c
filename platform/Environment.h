// The process's environment, where SDL and the libraries below it read their settings.
#pragma once

// Sets `name` to `value` (not empty) for this process and for every library in it; with
// `replace` false a variable already set, even to "", keeps its value. On Windows both the C
// library's copy and the system's (which SDL reads) change.
void setEnvironment(const char* name, const char* value, bool replace);
