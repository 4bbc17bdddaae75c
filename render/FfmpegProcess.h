// One run of Debian's ffmpeg for the offline render, started without a shell: its arguments
// reach it as a list, so no file name can turn into a command. Its standard input is either a
// pipe that the render writes raw frames into or /dev/null; its messages go to a log file,
// whose last line explains a failure.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

struct FfmpegProcess {
    pid_t pid = -1;      // the running ffmpeg; -1 when none
    int input = -1;      // the write end of the pipe into its standard input; -1 when none
    std::string logPath; // where its standard error goes

    FfmpegProcess() = default;
    FfmpegProcess(const FfmpegProcess&) = delete;
    FfmpegProcess& operator=(const FfmpegProcess&) = delete;
    // Kills an ffmpeg that is still running: a render that failed half-way.
    ~FfmpegProcess();

    // Starts "ffmpeg" from PATH with `arguments` (the program name not included). withInput
    // gives it a pipe for the frames. False with `error` set when it cannot be started.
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
