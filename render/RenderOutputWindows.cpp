/*
 * Creates a directory under a free name: CreateDirectoryA both tests and claims each candidate, so
 * no separate check is needed.
 */
#include "render/RenderOutput.h"

#include <windows.h>

// Six characters from the process id, the time and a count, tried until a name is free: the
// C library's generator is the show's and is never drawn from here.
std::filesystem::path makeUniqueDirectory(const std::string& pattern, std::string& error) {
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    // The last six characters are dropped unread, so the pattern must end in six placeholders.
    const std::string stem = pattern.substr(0, pattern.size() - 6);
    LARGE_INTEGER now = {};
    QueryPerformanceCounter(&now);
    unsigned long long seed =
        static_cast<unsigned long long>(now.QuadPart) * 2654435761ull ^ GetCurrentProcessId();
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::string name = stem;
        // The odd multiplier, modulo 2^64, gives every attempt different bits.
        unsigned long long bits =
            seed + static_cast<unsigned long long>(attempt) * 0x9E3779B97F4A7C15ull;
        for (int i = 0; i < 6; ++i) {
            // Base-36 digits, lowest first: bits of 37 would give "bbaaaa".
            name += letters[bits % 36];
            bits /= 36;
        }
        if (CreateDirectoryA(name.c_str(), nullptr)) {
            return name;
        }
        const DWORD failure = GetLastError();
        // Only a taken name is worth another try; other failures end the search.
        if (failure != ERROR_ALREADY_EXISTS) {
            char text[256] = "";
            FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           failure, 0, text, sizeof text, nullptr);
            error = text;
            while (!error.empty() &&
                   (error.back() == '\n' || error.back() == '\r' || error.back() == '.')) {
                error.pop_back();
            }
            return {};
        }
    }
    error = "no free name for a staging folder";
    return {};
}

// Null security attributes already gave the directory its parent's inheritable permissions.
void giveUsualPermissions(const std::filesystem::path&) {}
