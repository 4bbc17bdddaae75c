/*
 * Runs ffmpeg through two Win32 handles, one for the process and one for the write end of its
 * input pipe, each kept as an integer with -1 for none. start() fills them and write() feeds the
 * pipe; finish() or kill() closes the pipe, waits for the process and sets both back to -1, so the
 * destructor's kill() then finds nothing to do. A failed start is explained by the system's error
 * code, a failed run by the last line of the log.
 */
#include "render/FfmpegProcess.h"

#include <windows.h>

#include <initializer_list>

namespace {

// A handle the child inherits, to the null device or a file of its own.
HANDLE openForChild(const char* path, bool write, bool truncate) {
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
    return CreateFileA(path, write ? GENERIC_WRITE : GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherited,
                       truncate ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::string systemMessage(DWORD code) {
    char text[256] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                   text, sizeof text, nullptr);
    std::string message = text;
    // System messages end in a full stop and a line break: "Access is denied.\r\n" becomes "Access
    // is denied", which fits inside a one-line error. A code without a text falls back to its
    // number.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == '.' || message.back() == ' ')) {
        message.pop_back();
    }
    return message.empty() ? "error " + std::to_string(code) : message;
}

HANDLE handleOf(std::intptr_t value) {
    return reinterpret_cast<HANDLE>(value);
}

} // namespace

FfmpegProcess::~FfmpegProcess() {
    kill();
}

bool FfmpegProcess::start(const std::vector<std::string>& arguments, bool withInput,
                          const std::string& logFile, std::string& error) {
    logPath = logFile;
    HANDLE childInput = INVALID_HANDLE_VALUE;
    HANDLE pipeInput = INVALID_HANDLE_VALUE;
    if (withInput) {
        SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
        // Room for a whole frame of 640x480x3 bytes: the writer hands a frame over in one go.
        if (!CreatePipe(&childInput, &pipeInput, &inherited, 1 << 20)) {
            error = "cannot make a pipe for ffmpeg: " + systemMessage(GetLastError());
            return false;
        }
        // CreatePipe made both ends inheritable. If ffmpeg inherited the write end too, it would
        // hold its own input open and never see its end after closeInput().
        SetHandleInformation(pipeInput, HANDLE_FLAG_INHERIT, 0); // the render's end stays here
    } else {
        childInput = openForChild("NUL", false, false);
    }
    const HANDLE childOutput = openForChild("NUL", true, false);
    const HANDLE childErrors = openForChild(logPath.c_str(), true, true);

    std::vector<std::string> argv = {"ffmpeg"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::string commandLine = windowsCommandLine(argv);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = childInput;
    startup.hStdOutput = childOutput;
    startup.hStdError = childErrors;
    PROCESS_INFORMATION started = {};
    // No application name: Windows looks for ffmpeg.exe as a command line would. No window:
    // ffmpeg is a console program, and the render's own window is none.
    const bool ok = childErrors != INVALID_HANDLE_VALUE &&
                    CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                                   CREATE_NO_WINDOW, nullptr, nullptr, &startup, &started) != 0;
    // Read before the handles are closed below, since those calls can replace the last error.
    const DWORD failure = ok ? 0 : GetLastError();
    // A started child has its own copies. Were the read end kept open here, a write after ffmpeg's
    // exit could block on a full pipe instead of failing.
    for (const HANDLE handle : {childInput, childOutput, childErrors}) {
        if (handle != INVALID_HANDLE_VALUE) {
            CloseHandle(handle);
        }
    }
    if (!ok) {
        if (pipeInput != INVALID_HANDLE_VALUE) {
            CloseHandle(pipeInput);
        }
        // Tested first: without a log CreateProcessA was not called, so `failure` says nothing
        // about ffmpeg.
        if (childErrors == INVALID_HANDLE_VALUE) {
            error = "cannot write " + logPath;
        } else if (failure == ERROR_FILE_NOT_FOUND || failure == ERROR_PATH_NOT_FOUND) {
            error = "ffmpeg.exe not found: put ffmpeg.exe on PATH (or in the program's folder) to "
                    "render a video";
        } else {
            error = "cannot start ffmpeg: " + systemMessage(failure);
        }
        return false;
    }
    CloseHandle(started.hThread);
    process = reinterpret_cast<std::intptr_t>(started.hProcess);
    input = withInput ? reinterpret_cast<std::intptr_t>(pipeInput) : -1;
    return true;
}

bool FfmpegProcess::write(const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        // WriteFile counts in 32 bits, so a larger buffer goes in pieces of at most 1 GiB: 2.5 GiB
        // is offered as 1, 1 and 0.5.
        const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(handleOf(input), bytes, chunk, &written, nullptr)) {
            return false; // ERROR_NO_DATA or ERROR_BROKEN_PIPE: ffmpeg has closed its input
        }
        bytes += written;
        size -= written;
    }
    return true;
}

void FfmpegProcess::closeInput() {
    // A second call does nothing: captureFrame() closes the input early, and finish() comes here
    // again.
    if (input != -1) {
        CloseHandle(handleOf(input));
        input = -1;
    }
}

bool FfmpegProcess::finish(std::string& error) {
    // Must come before the wait: ffmpeg reads until the pipe ends, so with it open each side would
    // wait for the other.
    closeInput();
    // Stays 1 when there is no process to ask, so that case reports failure.
    DWORD status = 1;
    if (process != -1) {
        WaitForSingleObject(handleOf(process), INFINITE);
        GetExitCodeProcess(handleOf(process), &status);
        CloseHandle(handleOf(process));
        process = -1;
    }
    if (status == 0) {
        return true;
    }
    const std::string last = lastLogLine(logPath);
    error = "ffmpeg failed (exit status " + std::to_string(status) + ")" +
            (last.empty() ? "" : ": " + last);
    return false;
}

void FfmpegProcess::kill() {
    closeInput();
    if (process != -1) {
        TerminateProcess(handleOf(process), 1);
        // TerminateProcess returns before the process is gone. After the wait its open files, such
        // as the log, no longer hold up removal of the staging directory.
        WaitForSingleObject(handleOf(process), INFINITE);
        CloseHandle(handleOf(process));
        process = -1;
    }
}
