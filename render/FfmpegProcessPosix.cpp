#include "render/FfmpegProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace {

const char* const NotFound = "ffmpeg not found: install Debian's ffmpeg package to render a video";

// Exit status 127 is the shell's and posix_spawn's "could not run the program": glibc's
// posix_spawnp reports that way where it cannot hand the error back (under qemu-user, whose
// vfork is a fork), and a wrapper script says so when the ffmpeg it runs is missing. ffmpeg
// itself never exits with it.
constexpr int CouldNotRun = 127;

} // namespace

FfmpegProcess::~FfmpegProcess() {
    kill();
}

bool FfmpegProcess::start(const std::vector<std::string>& arguments, bool withInput,
                          const std::string& logFile, std::string& error) {
    logPath = logFile;
    int pipeEnds[2] = {-1, -1};
    if (withInput && pipe2(pipeEnds, O_CLOEXEC) != 0) {
        error = std::string("cannot make a pipe for ffmpeg: ") + std::strerror(errno);
        return false;
    }

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    if (withInput) {
        posix_spawn_file_actions_adddup2(&files, pipeEnds[0], 0); // dup2 drops close-on-exec
    } else {
        posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    }
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);

    // The render ignores SIGPIPE and holds back SIGINT and SIGTERM; ffmpeg gets neither.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigset_t noneBlocked;
    sigemptyset(&noneBlocked);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &noneBlocked);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>("ffmpeg"));
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, "ffmpeg", &files, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    if (withInput) {
        close(pipeEnds[0]);
    }
    if (spawned != 0) {
        if (withInput) {
            close(pipeEnds[1]);
        }
        error = spawned == ENOENT ? std::string(NotFound)
                                  : std::string("cannot start ffmpeg: ") + std::strerror(spawned);
        return false;
    }
    process = pid;
    input = withInput ? pipeEnds[1] : -1;
    if (withInput) {
        // Room for a whole frame of 640x480x3 bytes where the system allows it (the default
        // is 64 KiB): the writer hands a frame over in one go and draws the next while ffmpeg
        // reads. Without it the two take turns sixteen times a frame.
        fcntl(pipeEnds[1], F_SETPIPE_SZ, 1 << 20);
    }
    return true;
}

bool FfmpegProcess::write(const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(static_cast<int>(input), bytes, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false; // EPIPE: ffmpeg has closed its input
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

void FfmpegProcess::closeInput() {
    if (input >= 0) {
        close(static_cast<int>(input));
        input = -1;
    }
}

bool FfmpegProcess::finish(std::string& error) {
    closeInput();
    int status = 0;
    while (waitpid(static_cast<pid_t>(process), &status, 0) < 0 && errno == EINTR) {
    }
    process = -1;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        return true;
    }
    const std::string last = lastLogLine(logPath);
    if (WIFEXITED(status) && WEXITSTATUS(status) == CouldNotRun && last.empty()) {
        error = NotFound; // the program never ran: it would have said why it stopped
        return false;
    }
    const std::string how = WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                              : "signal " + std::to_string(WTERMSIG(status));
    error = "ffmpeg failed (" + how + ")" + (last.empty() ? "" : ": " + last);
    return false;
}

void FfmpegProcess::kill() {
    closeInput();
    if (process > 0) {
        const auto pid = static_cast<pid_t>(process);
        ::kill(pid, SIGKILL);
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        process = -1;
    }
}
