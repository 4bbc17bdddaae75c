// One run of ffmpeg (Debian's, or an ffmpeg.exe on Windows) for the offline render, started
// without a shell: its arguments reach it as a list (on Windows quoted so that it reads the
// same list back), so no file name can turn into a command. Its standard input is either a
// pipe that the render writes raw frames into or the null device; its messages go to a log
// file, whose last line explains a failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct FfmpegProcess {
    // The running ffmpeg as the system names it: a process id (Linux) or a process handle
    // (Windows); -1 when none.
    std::intptr_t process = -1;
    // The write end of the pipe into its standard input: a file descriptor (Linux) or a handle
    // (Windows); -1 when none.
    std::intptr_t input = -1;
    std::string logPath; // where its standard error goes

    FfmpegProcess() = default;
    FfmpegProcess(const FfmpegProcess&) = delete;
    FfmpegProcess& operator=(const FfmpegProcess&) = delete;
    // Kills an ffmpeg that is still running: a render that failed half-way.
    ~FfmpegProcess();

    // Starts "ffmpeg" from PATH (on Windows as Windows finds a program: the program's own
    // folder, the working folder, the system's, then PATH) with `arguments` (the program name not
    // included). withInput gives it a pipe for the frames. False with `error` set when it cannot be
    // started.
    bool start(const std::vector<std::string>& arguments, bool withInput,
               const std::string& logFile, std::string& error);

    // Writes all of `data` into the pipe. False when ffmpeg no longer reads: it has ended.
    bool write(const void* data, std::size_t size);

    // Closes the pipe: ffmpeg reads to its end and finishes its work.
    void closeInput();

    // Closes the pipe if still open and waits for ffmpeg to end. False with `error` set unless it
    // ended with exit status 0. Status 127 with nothing in the log means the program could not
    // be run at all, and reads as "ffmpeg not found", as a failed start does.
    bool finish(std::string& error);

    // Ends ffmpeg at once and waits for it.
    void kill();
};

// The last non-empty line of ffmpeg's log, which names what went wrong; "" when there is none.
std::string lastLogLine(const std::string& logPath);

// The command line that a Windows program's C library reads back as `arguments` (the program
// name first): each in quotes when it is empty or holds a space, a tab or a quote; a quote as
// \", and the backslashes before a quote, or before the closing quote, doubled.
std::string windowsCommandLine(const std::vector<std::string>& arguments);
