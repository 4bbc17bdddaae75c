// Running a program from a test without a shell: its arguments as a list, extra environment
// settings, and both output streams caught in files.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/FileBytes.h"

// A started program; `finish` waits for it.
struct ProgramRun {
    std::string program; // as started
    pid_t pid = -1;
    std::filesystem::path outPath; // its standard output
    std::filesystem::path errPath; // its standard error
    int exitCode = -1;             // after finish: the exit status, or 128 + signal
    std::string out;
    std::string err;

    // Starts `program` with `arguments`, `environment` entries ("NAME=value") set on top of
    // this process's own. Output goes to files in the system's temporary directory.
    ProgramRun(const std::string& program_, const std::vector<std::string>& arguments,
               const std::vector<std::string>& environment = {})
        : program(program_) {
        static int serial = 0;
        const std::string stem =
            (std::filesystem::temp_directory_path() /
             ("program-run-" + std::to_string(getpid()) + "-" + std::to_string(serial++)))
                .string();
        outPath = stem + ".out";
        errPath = stem + ".err";
        pid = fork();
        if (pid == 0) {
            const int outFd = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int errFd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int nullFd = open("/dev/null", O_RDONLY);
            dup2(nullFd, 0);
            dup2(outFd, 1);
            dup2(errFd, 2);
            for (const std::string& setting : environment) {
                putenv(const_cast<char*>(setting.c_str()));
            }
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(program.c_str()));
            for (const std::string& argument : arguments) {
                argv.push_back(const_cast<char*>(argument.c_str()));
            }
            argv.push_back(nullptr);
            execvp(program.c_str(), argv.data());
            _exit(127);
        }
    }
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;
    ~ProgramRun() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            finish();
        }
        std::error_code ignored;
        std::filesystem::remove(outPath, ignored);
        std::filesystem::remove(errPath, ignored);
    }

    // Sends `signal` to the program unless it has ended and been waited for (its pid could
    // then be another process's, and -1 would be every process's).
    void send(int signal) const {
        if (pid > 0) {
            kill(pid, signal);
        }
    }

    // True once the program has ended (without waiting for it).
    bool ended() {
        int status = 0;
        if (pid > 0 && waitpid(pid, &status, WNOHANG) == pid) {
            record(status);
        }
        return pid <= 0;
    }

    // True once the program runs a thread whose name (as /proc shows it) starts with `prefix`,
    // waiting for it at most `limit` (polled every 5 ms); false if the program ends first.
    bool startsThread(const std::string& prefix, std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!ended() && std::chrono::steady_clock::now() < deadline) {
            std::error_code error;
            for (const std::filesystem::directory_entry& task : std::filesystem::directory_iterator(
                     "/proc/" + std::to_string(pid) + "/task", error)) {
                if (readFile(task.path() / "comm").starts_with(prefix)) {
                    return true;
                }
            }
            usleep(5000);
        }
        return false;
    }

    // True once the program has ended, waiting for it at most `limit` (polled every 20 ms).
    bool endsWithin(std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!ended() && std::chrono::steady_clock::now() < deadline) {
            usleep(20000);
        }
        return ended();
    }

    // Waits for the program to end; gives its exit code.
    int finish() {
        int status = 0;
        if (pid > 0 && waitpid(pid, &status, 0) == pid) {
            record(status);
        }
        return exitCode;
    }

  private:
    void record(int status) {
        pid = -1;
        exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        out = readFile(outPath);
        err = readFile(errPath);
    }
};
