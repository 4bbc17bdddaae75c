// The guard's bound on start-up: a step that does not return ends the process with its line and
// status, one that returns in time ends nothing, SIGINT and SIGTERM end start-up with status 0,
// and after it they reach the handler SDL put in place. Each case runs in a child process, as
// the guard works on the whole process (its timer, its signal mask, _exit).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "platform/ShutdownGuard.h"
#include "tests/support/FileBytes.h"

namespace {

using Clock = std::chrono::steady_clock;

// A short bound, so that a case takes a fraction of a second; the program's is 5 s.
constexpr unsigned stepBoundMs = 300;

struct ChildResult {
    int status = -1;    // exit status, or 128 + signal
    std::string err;    // its standard error
    double seconds = 0; // from the fork to its end
};

// Runs `body` in a child process and waits for it; `signalAfterMs` >= 0 sends `sent` then.
// A body that returns leaves with status 99.
ChildResult runChild(const std::function<void()>& body, int signalAfterMs = -1,
                     int sent = SIGTERM) {
    const std::filesystem::path errPath = std::filesystem::temp_directory_path() /
                                          ("start-step-" + std::to_string(getpid()) + ".err");
    const Clock::time_point started = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        std::freopen(errPath.c_str(), "w", stderr);
        body();
        _exit(99);
    }
    if (signalAfterMs >= 0) {
        usleep(static_cast<useconds_t>(signalAfterMs) * 1000);
        kill(child, sent);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ChildResult result;
    result.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.err = readFile(errPath);
    std::filesystem::remove(errPath);
    return result;
}

// Sleeps the whole `ms`: the guard's ticks during start-up cut usleep short (EINTR), and
// sleep_for sleeps on after each.
void sleepMs(unsigned ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Waits without end, as a step that does not return.
[[noreturn]] void hang() {
    for (;;) {
        pause();
    }
}

volatile sig_atomic_t quitSeen = 0;
void noteQuit(int) {
    quitSeen = 1;
}

} // namespace

// A step past its bound ends the process with its own line and status; the line comes once,
// and from the step that was running, not from an earlier one that ended in time.
TEST(StartStep, AStepPastItsBoundEndsWithItsLineAndStatus) {
    struct Case {
        const char* what;
        int status;       // as the step is given it (exit()'s argument)
        int seen;         // as the parent sees it
        bool earlierStep; // a step that ends in time comes first
    } cases[] = {
        {"starting SDL", 1, 1, false},
        {"opening the sound device", -8, 248, false},
        {"setting the video mode", 1, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ChildResult result = runChild([&c] {
            const ShutdownGuard guard(2000, stepBoundMs);
            if (c.earlierStep) {
                guard.beginStep("the earlier step did not return", 3);
                sleepMs(stepBoundMs / 2);
                guard.endStep();
            }
            guard.beginStep((std::string(c.what) + " did not return in time").c_str(), c.status);
            hang();
        });
        EXPECT_EQ(result.status, c.seen) << result.err;
        EXPECT_EQ(result.err, std::string("demo: ") + c.what + " did not return in time\n");
        // The bound, a tick at most and the child's own start; a busy machine adds some.
        const double earlier = c.earlierStep ? stepBoundMs / 2000.0 : 0.0;
        EXPECT_GE(result.seconds, earlier + stepBoundMs / 1000.0);
        EXPECT_LE(result.seconds, earlier + stepBoundMs / 1000.0 + 0.5);
    }
}

// Steps that return in time end nothing, however long start-up takes in all, and after
// started() neither the ticks nor a step's bound are left.
TEST(StartStep, StepsThatReturnInTimeEndNothing) {
    const ChildResult result = runChild([] {
        const ShutdownGuard guard(2000, stepBoundMs);
        for (int step = 0; step < 4; ++step) {
            guard.beginStep("a step did not return", 1);
            sleepMs(stepBoundMs * 2 / 3);
            guard.endStep();
        }
        guard.started();
        guard.beginStep("a step after start-up", 1); // no longer bounded
        sleepMs(stepBoundMs * 2);
        _exit(7);
    });
    EXPECT_EQ(result.status, 7) << result.err;
    EXPECT_EQ(result.err, "");
}

// SIGINT and SIGTERM during start-up, in a step that hangs or between two steps, end the
// process with status 0 and no line, within a tick; SDL's handler, put in place during
// start-up as SDL_Init does, would only have queued a quit event nobody polls yet.
TEST(StartStep, SigintAndSigtermDuringStartUpEndWithStatusZero) {
    for (const int quit : {SIGINT, SIGTERM}) {
        for (const bool inStep : {true, false}) {
            SCOPED_TRACE(std::string(strsignal(quit)) + (inStep ? ", in a step" : ", between"));
            const ChildResult result = runChild(
                [inStep] {
                    const ShutdownGuard guard(2000, 5000);
                    std::signal(SIGINT, noteQuit);
                    std::signal(SIGTERM, noteQuit);
                    if (inStep) {
                        guard.beginStep("a step did not return", 1);
                    }
                    hang();
                },
                200, quit);
            EXPECT_EQ(result.status, 0) << result.err;
            EXPECT_EQ(result.err, "");
            // Sent after 0.2 s, seen at the next tick (0.1 s); the program is allowed 2.5 s.
            EXPECT_LE(result.seconds, 0.2 + 0.1 + 0.4);
        }
    }
}

// After started() SIGTERM reaches the handler in place (SDL's, which makes it a quit request
// for the frame loop), and so does one that came during start-up and was held back.
TEST(StartStep, AfterStartUpSigtermReachesTheHandlerInPlace) {
    for (const bool duringStartUp : {false, true}) {
        SCOPED_TRACE(duringStartUp ? "sent during start-up" : "sent after it");
        const ChildResult result = runChild(
            [duringStartUp] {
                const ShutdownGuard guard(2000, 5000);
                std::signal(SIGTERM, noteQuit);
                if (duringStartUp) {
                    // Held back, with no tick to find it before started() (a tick then finds
                    // start-up over and does nothing).
                    sigset_t alarm;
                    sigemptyset(&alarm);
                    sigaddset(&alarm, SIGALRM);
                    pthread_sigmask(SIG_BLOCK, &alarm, nullptr);
                    raise(SIGTERM);
                    guard.started();
                    pthread_sigmask(SIG_UNBLOCK, &alarm, nullptr);
                } else {
                    guard.started();
                }
                const Clock::time_point waited = Clock::now();
                while (quitSeen == 0 && Clock::now() - waited < std::chrono::seconds(3)) {
                    usleep(1000);
                }
                _exit(quitSeen != 0 ? 42 : 43);
            },
            duringStartUp ? -1 : 200);
        EXPECT_EQ(result.status, 42) << result.err;
    }
}

// exit() during a step (a step that failed, as a sound device that cannot be opened) arms the
// shut-down's bound, which ends a hanging shut-down with its own line and exit()'s status; the
// step's bound no longer counts.
TEST(StartStep, AnExitDuringAStepIsBoundLikeAnyShutDown) {
    const ChildResult result = runChild([] {
        std::atexit([] { hang(); }); // SDL_Quit that never returns; runs after the guard's hook
        const ShutdownGuard guard(stepBoundMs * 2, stepBoundMs);
        guard.beginStep("the sound device did not open", -8);
        std::exit(-8);
    });
    EXPECT_EQ(result.status, 248) << result.err;
    EXPECT_EQ(result.err, "demo: SDL did not shut down in time; leaving without it\n");
    EXPECT_GE(result.seconds, stepBoundMs * 2 / 1000.0);
    EXPECT_LE(result.seconds, stepBoundMs * 2 / 1000.0 + 0.5);
}
