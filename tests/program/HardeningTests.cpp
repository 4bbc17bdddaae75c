// Bad input of every kind: broken or odd music files, extreme clocks, floods of events and
// signals. Whatever comes, the show runs (silent, if need be) and ends normally.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_mixer.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "base/WavCheck.h"
#include "show/SceneSequence.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WavBytes.h"
#include "tests/support/XDisplay.h"

namespace {

// ---- Music files ----

using namespace wavbytes;

enum class Music { plays, refused, silent };

struct MusicCase {
    std::string what;
    Bytes bytes; // written as music.wav unless `make` sets it up otherwise
    Music expected;
    const char* problem; // refused: the reason the check gives
    void (*make)(const fs::path& file) = nullptr;
};

// The table of good and bad files shared with the fuzzer's seeds, and what is not a file.
std::vector<MusicCase> musicCases() {
    std::vector<MusicCase> cases;
    for (const MusicFile& file : musicFiles()) {
        cases.push_back({file.name, file.bytes,
                         file.problem == nullptr ? Music::plays : Music::refused, file.problem});
    }
    const char* const notAFile = "not a regular file";
    cases.push_back({"missing", "", Music::silent, nullptr, [](const fs::path&) {}});
    cases.push_back({"a link to itself", "", Music::silent, nullptr,
                     [](const fs::path& file) { fs::create_symlink(file.filename(), file); }});
    cases.push_back({"a directory", "", Music::refused, notAFile,
                     [](const fs::path& file) { fs::create_directory(file); }});
    cases.push_back({"a socket", "", Music::refused, notAFile, [](const fs::path& file) {
                         const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
                         sockaddr_un address{};
                         address.sun_family = AF_UNIX;
                         std::strncpy(address.sun_path, file.c_str(), sizeof address.sun_path - 1);
                         ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address),
                                   0);
                         close(fd);
                     }});
    return cases;
}

// Sets up music.wav in the current directory as the case says.
void makeMusicFile(const MusicCase& c) {
    const fs::path file = fs::current_path() / "music.wav";
    if (c.make != nullptr) {
        c.make(file);
    } else {
        writeFile(file, c.bytes);
    }
}

// Checks that a run came to its end: the landscape finishes in the second-last frame, the end
// step runs in the last, and every frame before them shows a scene.
void expectRunToTheEnd(const ObservedRun& run) {
    EXPECT_EQ(run.result, 0);
    ASSERT_GE(run.frames.size(), 2u);
    EXPECT_EQ(run.frames.back().sequenceState, SceneSequence::over);
    EXPECT_EQ(run.frames[run.frames.size() - 2].sequenceState, SceneSequence::over);
    for (std::size_t i = 0; i + 2 < run.frames.size(); ++i) {
        ASSERT_LT(run.frames[i].sequenceState, SceneSequence::over) << "frame " << i;
    }
}

} // namespace

// ---- The music file ----

TEST(WavCheck, PassesOnlyTheLayoutTheMixerReadsRight) {
    for (const MusicCase& c : musicCases()) {
        ScratchDir dir;
        makeMusicFile(c);
        const WavCheck check = checkWavFile("music.wav");
        EXPECT_EQ(check.readable, c.expected != Music::silent) << c.what;
        EXPECT_STREQ(check.problem, c.problem) << c.what;
    }
}

TEST(WavCheck, AFileThatCannotBeOpenedIsUnreadable) {
    ScratchDir dir;
    writeFile("music.wav", wav());
    fs::permissions("music.wav", fs::perms::none);
    // Root reads a file whatever its mode, so the check runs in a child that gives root up.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(3);
        }
        const WavCheck check = checkWavFile("music.wav");
        _exit(!check.readable && check.problem == nullptr ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "3: could not give up root; 1: the file was read";
}

// Every file through the real start-up: the mixer gets only what it plays right, a refused
// file costs one line on standard error, nothing ever reaches standard output, and the show
// runs on. A played file is mixed for a moment on the audio thread, which is where a bad
// file would do its harm.
TEST(MusicFiles, EachFilePlaysOrLeavesTheShowSilentWithAtMostOneWarning) {
    for (const MusicCase& c : musicCases()) {
        ScratchDir dir;
        makeMusicFile(c);
        bool loaded = false;
        bool playing = false;
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        const ObservedRun run = runScripted({16}, 0, [&](const FrameInfo& frame) {
            if (frame.frame == 0) {
                loaded = frame.context->music.loaded;
                playing = Mix_PlayingMusic() == 1;
            }
            if (frame.frame == 20) {
                if (playing) {
                    SDL_Delay(250);
                }
                frame.context->running = false;
            }
        });
        const std::string out = ::testing::internal::GetCapturedStdout();
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(run.result, 0) << c.what;
        EXPECT_EQ(run.frames.size(), 21u) << c.what;
        EXPECT_EQ(loaded, c.expected == Music::plays) << c.what;
        EXPECT_EQ(playing, c.expected == Music::plays) << c.what;
        EXPECT_EQ(out, "") << c.what;
        EXPECT_EQ(err, c.expected == Music::refused
                           ? "demo: music.wav not played: " + std::string(c.problem) + "\n"
                           : "")
            << c.what;
    }
}

// ---- The program's own exits ----

TEST(Program, SignalsEndTheRunCleanly) {
    struct Case {
        int signal;
        const char* music; // "good", "bad" or "none"
    } cases[] = {{SIGINT, "good"}, {SIGTERM, "bad"}, {SIGTERM, "none"}};
    for (const Case& c : cases) {
        ScratchDir dir;
        if (std::string(c.music) == "good") {
            writeFile("music.wav", wav());
        } else if (std::string(c.music) == "bad") {
            writeFile("music.wav", riff(chunk("JUNK", "junk") + fmt(1, 2, 44100, 16) +
                                        chunk("data", samples(2, 16))));
        }
        const std::string what = std::string(strsignal(c.signal)) + ", music " + c.music;
        ProgramRun run(DEMO_BINARY, {});
        // SDL's sound thread starts after the images are decoded, a moment before the first
        // frame; SIGINT and SIGTERM have been quit requests since SDL_Init. 30 s: a start-up
        // under the sanitizers on a busy machine.
        ASSERT_TRUE(run.startsThread("SDLAudio", std::chrono::seconds(30)))
            << what << ": " << run.err;
        run.send(c.signal);
        ASSERT_TRUE(run.endsWithin(std::chrono::seconds(30))) << what << ": still running";
        EXPECT_EQ(run.exitCode, 0) << what;
        EXPECT_EQ(run.out, "") << what;
        EXPECT_EQ(demoLines(run.err), std::string(c.music) == "bad" ? 1 : 0)
            << what << ": " << run.err;
    }
}

// The start-up failures (no display, no sound device, no video mode) are in StartFailureTests.

// ---- The clock ----

// A clock for the real main loop whose next step the frame hook may change.
struct SteeredClock {
    Uint32 now;
    Uint32 step;
    Uint32 operator()() {
        const Uint32 reading = now;
        now += step;
        return reading;
    }
};

TEST(Time, TheShowEndsNormallyOnAnyClock) {
    // Hour-long frames from the start: every scene ends in its first frame with time in it.
    {
        const ObservedRun run = runScripted({0, 3600000}, 0);
        expectRunToTheEnd(run);
        EXPECT_EQ(run.frames.size(), 8u); // a 0-ms first frame, one per scene, the end step
    }
    // The tick counter wraps 30 s into the show, and thousands of frames pass in which the
    // clock stands still: some among the burst's sparks, more in the circles scene, on both
    // sides of the wrap. Nothing moves in them and no count-down falls.
    {
        std::vector<Uint32> steps(300, 0);
        steps.insert(steps.end(), 290, 100); // on to 29 s, into the circles
        steps.insert(steps.end(), 1000, 0);  // standing still
        steps.insert(steps.end(), 20, 100);  // across the wrap at 30 s
        steps.insert(steps.end(), 1000, 0);  // standing still again
        steps.push_back(100);
        const ObservedRun run = runScripted(steps, 0xFFFFFFFFu - 30000u);
        expectRunToTheEnd(run);
        EXPECT_EQ(run.frames[299].sequenceState, 0u);
        EXPECT_EQ(run.frames[299].time, 0u);
        EXPECT_EQ(run.frames[1500].time, 29000u);
        EXPECT_EQ(run.frames[2500].time, 31000u);
        EXPECT_EQ(run.frames[2500].sequenceState, 3u);
        EXPECT_GE(run.frames.back().time, 101000u);
        EXPECT_LE(run.frames.back().time, 101000u + 7 * 100u);
    }
}

// One hour-long frame in the middle of every scene, with its particles and letters out: the
// scene ends in that frame, the overlay logo carries the hour on, and the positions saturate
// rather than overflow (the sanitizer build checks the conversions).
TEST(Time, AnHourLongFrameInTheMiddleOfEveryScene) {
    SteeredClock clock{0, 16};
    unsigned framesInState = 0;
    unsigned lastState = 0;
    unsigned hours = 0;
    DemoOptions options;
    options.readTicks = std::ref(clock);
    std::vector<FrameInfo> frames;
    options.onFrame = [&](const FrameInfo& frame) {
        frames.push_back(frame);
        framesInState = frame.sequenceState == lastState ? framesInState + 1 : 0;
        lastState = frame.sequenceState;
        // Frame 30 of each scene is followed by a frame an hour long.
        clock.step = framesInState == 30 ? 3600000u : 16u;
        hours += clock.step == 3600000u;
    };
    EXPECT_EQ(runDemo(options), 0);
    ObservedRun run;
    run.result = 0;
    run.frames = frames;
    expectRunToTheEnd(run);
    EXPECT_EQ(hours, 6u);
}

// ---- Input ----

// A flood of mouse motion ahead of one Escape, fed into SDL's queue as fast as it takes them
// (it holds far fewer than a flood at a time; a push into a full queue fails).
struct Flood {
    int size;                               // motion events in all
    int pushed = 0;                         // motion events in the queue so far
    bool escapePushed = false;              // the Escape is in, behind all of them
    std::vector<SDL_Event> aheadOfEscape{}; // in the queue when the Escape went in

    void feed() {
        SDL_Event motion{};
        motion.type = SDL_MOUSEMOTION;
        while (pushed < size && SDL_PushEvent(&motion) == 0) {
            ++pushed;
        }
        if (pushed == size && !escapePushed) {
            SDL_Event escape{};
            escape.type = SDL_KEYDOWN;
            escape.key.keysym.sym = SDLK_ESCAPE;
            aheadOfEscape = queuedEvents();
            escapePushed = SDL_PushEvent(&escape) == 0;
        }
    }
};

using InputTest = HeadlessTest;

// 10 000 events ahead of an Escape: every poll takes exactly one, so the Escape is taken by
// poll 10 001 and not before.
TEST_F(InputTest, TenThousandEventsAheadOfAnEscapeAreTakenOnePerPoll) {
    Flood flood{10000};
    int polls = 0;
    while (context->running && polls < 20000) {
        flood.feed();
        ASSERT_GT(flood.pushed, 0);
        context->pollEvent();
        ++polls;
    }
    EXPECT_EQ(flood.pushed, 10000);
    EXPECT_EQ(polls, 10001);
    EXPECT_FALSE(context->running);
}

// The same through the real main loop: one event per frame, every event of the flood taken,
// and the Escape behind it still ends the run, in the frame that takes it.
TEST(Input, AFloodAheadOfAnEscapeStillEndsTheRun) {
    Flood flood{1000};
    std::size_t escapeFrame = 0; // the frame, from 0, whose callback pushed the Escape
    std::vector<Uint8> taken;    // the type of the event each frame polled
    const ObservedRun run = runScripted({5}, 0, [&](const FrameInfo& frame) {
        taken.push_back(frame.context->event.type);
        if (!flood.escapePushed) {
            flood.feed();
            escapeFrame = frame.frame;
        }
    });
    EXPECT_EQ(run.result, 0);
    ASSERT_TRUE(flood.escapePushed);
    EXPECT_EQ(std::count(taken.begin(), taken.end(), SDL_MOUSEMOTION), 1000);
    EXPECT_EQ(taken.back(), SDL_KEYDOWN);
    // Ahead of the Escape: the flood's last events, and whatever the SDL stack queued by itself.
    // The frames after its push take them one each, then the Escape, and that frame is the
    // last. (With only the flood, as on SDL 1.2 itself: frame 0 polls an empty queue, frames 1
    // to 1000 take the flood and frame 1001 the Escape.)
    EXPECT_EQ(run.frames.size(), escapeFrame + flood.aheadOfEscape.size() + 2)
        << "behind " << eventTypes(flood.aheadOfEscape);
}
