// The bounds on Windows: a watchdog thread in place of the timer and its signal. It sleeps until
// the nearest deadline (a start-up step's, or the shut-down's once armed) or until the guard's
// state changes, and ends the process with TerminateProcess when a deadline passes: that stops
// every thread at once and runs no DLL's shut-down code, which is what may be waiting. Windows
// has no X display to lose, and a window program gets no SIGINT or SIGTERM: the close button
// and Alt+F4 reach SDL's event queue as a quit request, before the first frame too.
#include "platform/ShutdownGuard.h"

#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/ProgramName.h"

namespace {

// What the watchdog and the guard share, under `lock`.
struct WatchState {
    CRITICAL_SECTION lock;
    bool lockMade = false;
    HANDLE thread = nullptr;  // the watchdog; null when neither bound is set
    HANDLE wake = nullptr;    // set when a deadline is added or taken away
    unsigned boundMs = 0;     // the guard's shut-down bound; 0: exit() arms nothing
    bool armed = false;       // the shut-down deadline runs
    int status = 0;           // the exit status to leave with when it passes
    ULONGLONG deadlineMs = 0; // GetTickCount64 ms
    bool startingUp = false;  // from the guard's start-up until started()
    bool inStep = false;      // between beginStep and endStep
    int stepStatus = 0;       // the exit status when the step's bound passes
    ULONGLONG stepDeadlineMs = 0;
    char stepLine[480] = ""; // "PROGRAM: line\n"
};
WatchState watch;

// SDL's start-up on Windows sends standard output and error to stdout.txt and stderr.txt in
// the program's folder, and removes the ones nothing was written to in an exit handler. A
// process that ends without its exit handlers does the same here: each of the two that is
// still the file its stream writes to, and empty, goes. Only the system's handles are used,
// not the streams, whose locks a hung thread may hold.
void removeEmptyOutputFiles() {
    char folder[MAX_PATH + 1] = "";
    const DWORD length = GetModuleFileNameA(nullptr, folder, MAX_PATH);
    folder[length < MAX_PATH ? length : MAX_PATH] = '\0';
    char* slash = std::strrchr(folder, '\\');
    if (slash == nullptr) {
        return;
    }
    slash[1] = '\0';
    const struct {
        int stream;
        const char* name;
    } outputs[] = {{1, "stdout.txt"}, {2, "stderr.txt"}};
    for (const auto& output : outputs) {
        const auto open = reinterpret_cast<HANDLE>(_get_osfhandle(output.stream));
        BY_HANDLE_FILE_INFORMATION written = {};
        if (open == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(open, &written) ||
            written.nFileSizeHigh != 0 || written.nFileSizeLow != 0) {
            continue;
        }
        char path[MAX_PATH + 16];
        std::snprintf(path, sizeof path, "%s%s", folder, output.name);
        const HANDLE named =
            CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, 0, nullptr);
        BY_HANDLE_FILE_INFORMATION found = {};
        const bool same = named != INVALID_HANDLE_VALUE &&
                          GetFileInformationByHandle(named, &found) &&
                          found.dwVolumeSerialNumber == written.dwVolumeSerialNumber &&
                          found.nFileIndexHigh == written.nFileIndexHigh &&
                          found.nFileIndexLow == written.nFileIndexLow;
        if (named != INVALID_HANDLE_VALUE) {
            CloseHandle(named);
        }
        if (same) {
            CloseHandle(open); // the C library opened it without sharing its deletion
            DeleteFileA(path);
        }
    }
}

// The line, straight to the file standard error writes to (SDL's stderr.txt, or the terminal
// that started the program): no stream lock, which a hung thread may hold. Then the end.
[[noreturn]] void leave(const char* line, int status) {
    const int ignored = _write(_fileno(stderr), line, static_cast<unsigned>(std::strlen(line)));
    (void)ignored;
    removeEmptyOutputFiles();
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
    for (;;) {
        Sleep(INFINITE); // TerminateProcess returns only once this thread has ended too
    }
}

DWORD WINAPI watchdog(void*) {
    for (;;) {
        EnterCriticalSection(&watch.lock);
        const ULONGLONG now = GetTickCount64();
        ULONGLONG next = ~0ull;
        if (watch.armed) {
            if (now >= watch.deadlineMs) {
                char line[160];
                std::snprintf(line, sizeof line,
                              "%s: SDL did not shut down in time; leaving without it\n",
                              programName());
                leave(line, watch.status);
            }
            next = watch.deadlineMs;
        } else if (watch.startingUp && watch.inStep) {
            if (now >= watch.stepDeadlineMs) {
                leave(watch.stepLine, watch.stepStatus);
            }
            next = watch.stepDeadlineMs;
        }
        LeaveCriticalSection(&watch.lock);
        WaitForSingleObject(watch.wake, next == ~0ull ? INFINITE : static_cast<DWORD>(next - now));
    }
}

// The shut-down deadline from now; a second call keeps the first.
void startDeadline(int status) {
    EnterCriticalSection(&watch.lock);
    if (watch.boundMs > 0 && !watch.armed) {
        watch.status = status & 0xFF;
        watch.deadlineMs = GetTickCount64() + watch.boundMs;
        watch.armed = true; // from here on a start-up step no longer counts
        SetEvent(watch.wake);
    }
    LeaveCriticalSection(&watch.lock);
}

} // namespace

// The program is linked with --wrap=exit (platform/CMakeLists.txt): each of its exit() calls,
// and the return from main, comes here first and arms the deadline with the status given, as
// on_exit does on Linux; then the C library's exit runs the exit handlers, SDL_Quit among them.
// The status is cut to its low byte, as a Linux parent sees it, so that the statuses are the
// same on both systems: exit(-8) is 248 on Windows too, not 4294967288.
extern "C" [[noreturn]] void __real_exit(int status);
extern "C" [[noreturn]] void __wrap_exit(int status) {
    status &= 0xFF;
    if (watch.lockMade) {
        startDeadline(status);
    }
    __real_exit(status);
}

ShutdownGuard::ShutdownGuard(unsigned boundMs_, unsigned stepBoundMs_)
    : boundMs(boundMs_), stepBoundMs(stepBoundMs_) {
    if (boundMs == 0 && stepBoundMs == 0) {
        return;
    }
    if (!watch.lockMade) {
        InitializeCriticalSection(&watch.lock);
        watch.lockMade = true;
    }
    EnterCriticalSection(&watch.lock);
    watch.boundMs = boundMs;
    watch.armed = false;
    watch.startingUp = stepBoundMs > 0;
    watch.inStep = false;
    LeaveCriticalSection(&watch.lock);
    // One watchdog for the process's life: as on Linux, an exit() after the guard has gone is
    // bounded too.
    if (watch.thread == nullptr) {
        watch.wake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
        watch.thread = CreateThread(nullptr, 0, watchdog, nullptr, 0, nullptr);
    }
}

ShutdownGuard::~ShutdownGuard() {
    if (watch.thread == nullptr) {
        return;
    }
    EnterCriticalSection(&watch.lock);
    watch.armed = false;
    watch.startingUp = false;
    watch.inStep = false;
    SetEvent(watch.wake);
    LeaveCriticalSection(&watch.lock);
}

void ShutdownGuard::beginStep(const char* line, int status) const {
    if (stepBoundMs == 0 || watch.thread == nullptr) {
        return;
    }
    EnterCriticalSection(&watch.lock);
    if (watch.startingUp) {
        std::snprintf(watch.stepLine, sizeof watch.stepLine, "%s: %s\n", programName(), line);
        watch.stepStatus = status & 0xFF;
        watch.stepDeadlineMs = GetTickCount64() + stepBoundMs;
        watch.inStep = true;
        SetEvent(watch.wake);
    }
    LeaveCriticalSection(&watch.lock);
}

void ShutdownGuard::endStep() const {
    if (watch.thread == nullptr) {
        return;
    }
    EnterCriticalSection(&watch.lock);
    watch.inStep = false;
    LeaveCriticalSection(&watch.lock);
}

void ShutdownGuard::started() const {
    if (watch.thread == nullptr) {
        return;
    }
    EnterCriticalSection(&watch.lock);
    watch.inStep = false;
    watch.startingUp = false;
    LeaveCriticalSection(&watch.lock);
}

void ShutdownGuard::arm(int status) const {
    if (boundMs > 0 && watch.thread != nullptr) {
        startDeadline(status);
    }
}

// Windows' counterpart of _exit: TerminateProcess, after the two streams are flushed under the
// bound and SDL's empty output files are removed, as its exit handler would.
void ShutdownGuard::leaveNow(int status) const {
    if (boundMs == 0) {
        return;
    }
    arm(status); // a flush into a pipe nobody reads would wait for ever
    std::fflush(stdout);
    std::fflush(stderr);
    removeEmptyOutputFiles();
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status & 0xFF));
    for (;;) {
        Sleep(INFINITE);
    }
}
