// Bad input of every kind: broken or odd music files, extreme clocks, floods of events and
// signals. Whatever comes, the show runs (silent, if need be) and ends normally.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_mixer.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/SceneSequence.h"
#include "core/WavCheck.h"
#include "tests/TestSupport.h"
#include "tests/WavBytes.h"

namespace {

// ---- WAV files, chunk by chunk ----

using namespace wavbytes;

void writeFile(const fs::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

enum class Music { plays, refused, silent };

struct MusicCase {
    const char* what;
    Bytes bytes; // written as music.wav unless `make` sets it up otherwise
    Music expected;
    void (*make)(const fs::path& file) = nullptr;
};

std::vector<MusicCase> musicCases() {
    const Bytes good = wav();
    const Bytes stereo16 = fmt(1, 2, 44100, 16);
    const Bytes data = chunk("data", samples(2, 16));
    Bytes random(6000, '\0');
    std::uint32_t seed = 12345;
    for (char& c : random) {
        seed = seed * 1103515245u + 12345u;
        c = char(seed >> 16);
    }
    return {
        {"canonical 16-bit stereo", good, Music::plays},
        {"16-bit mono", wav(1, 16), Music::plays},
        {"8-bit stereo", wav(2, 8), Music::plays},
        {"8-bit mono, 0.1 s: the shortest played", wav(1, 8), Music::plays},
        {"LIST before fmt", riff(chunk("LIST", "INFOISFT" + le32(2) + "x!") + stereo16 + data),
         Music::plays},
        {"other chunks between fmt and data",
         riff(stereo16 + chunk("JUNK", Bytes(11, 'j')) + chunk("LIST", "INFO") + data),
         Music::plays},
        {"missing", "", Music::silent, [](const fs::path&) {}},
        {"a link to itself", "", Music::silent,
         [](const fs::path& file) { fs::create_symlink(file.filename(), file); }},
        {"a directory", "", Music::refused,
         [](const fs::path& file) { fs::create_directory(file); }},
        {"a socket", "", Music::refused,
         [](const fs::path& file) {
             const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             std::strncpy(address.sun_path, file.c_str(), sizeof address.sun_path - 1);
             ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
             close(fd);
         }},
        {"empty", "", Music::refused},
        {"random bytes", random, Music::refused},
        {"RIFF and nothing more", "RIFF", Music::refused},
        {"not WAVE inside RIFF", "RIFF" + le32(4) + "AVI ", Music::refused},
        {"an AIFF file", "FORM" + le32(4) + "AIFF", Music::refused},
        {"truncated in the header", good.substr(0, 30), Music::refused},
        {"truncated in the samples", good.substr(0, good.size() / 2), Music::refused},
        {"no data chunk", riff(stereo16), Music::refused},
        {"an empty data chunk", riff(stereo16 + chunk("data", "")), Music::refused},
        {"a data chunk one frame short of 0.1 s",
         riff(stereo16 + chunk("data", samples(2, 16).substr(4))), Music::refused},
        {"a data chunk far past the end", riff(stereo16 + "data" + le32(0xFFFFFFF0u) + "abcd"),
         Music::refused},
        {"JUNK before fmt", riff(chunk("JUNK", Bytes(28, 'j')) + stereo16 + data), Music::refused},
        {"fact before fmt", riff(chunk("fact", le32(4410)) + stereo16 + data), Music::refused},
        {"odd LIST with a pad byte before fmt",
         riff(chunk("LIST", "INFOabc") + Bytes(1, '\0') + stereo16 + data), Music::refused},
        {"a short fmt chunk", riff(chunk("fmt ", le16(1) + le16(2)) + data), Music::refused},
        {"22050 Hz", wav(2, 16, 22050), Music::refused},
        {"48000 Hz", wav(2, 16, 48000), Music::refused},
        {"24-bit", wav(2, 24), Music::refused},
        {"six channels", wav(6, 16), Music::refused},
        {"32-bit float", riff(fmt(3, 2, 44100, 32) + chunk("data", Bytes(800, '\0'))),
         Music::refused},
    };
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

// The real program with a scripted environment: its exit, standard output and error.
struct Finished {
    int status; // exit code, or -signal when a signal ended it
    std::string out;
    std::string err;
};

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Starts the demo in the current directory, headless; sends `signal` after `delayMs` (no
// signal when 0) and waits for the end.
Finished runDemoBinary(int signal, int delayMs, const std::vector<std::string>& environment = {}) {
    const fs::path out = fs::current_path() / "stdout.txt";
    const fs::path err = fs::current_path() / "stderr.txt";
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        for (const std::string& setting : environment) {
            putenv(const_cast<char*>(setting.c_str()));
        }
        if (freopen(out.c_str(), "w", stdout) == nullptr ||
            freopen(err.c_str(), "w", stderr) == nullptr) {
            _exit(127);
        }
        execl(DEMO_BINARY, DEMO_BINARY, static_cast<char*>(nullptr));
        _exit(127);
    }
    if (signal != 0) {
        usleep(static_cast<useconds_t>(delayMs) * 1000u);
        kill(pid, signal);
    }
    int raw = 0;
    waitpid(pid, &raw, 0);
    const int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -WTERMSIG(raw);
    return {status, slurp(out), slurp(err)};
}

int lineCount(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// Lines the demo itself wrote, without what a sanitizer reports at exit.
int demoLines(const std::string& text) {
    int lines = 0;
    for (std::size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) {
        lines += text.compare(at, 6, "demo: ") == 0;
        if (text.find('\n', at) == std::string::npos) {
            break;
        }
    }
    return lines;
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
        EXPECT_EQ(check.problem == nullptr, c.expected != Music::refused) << c.what;
    }
    // The problem names what is wrong.
    ScratchDir dir;
    writeFile("music.wav", wav(2, 16, 48000));
    EXPECT_STREQ(checkWavFile("music.wav").problem, "not 44100 samples per second");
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
        if (c.expected == Music::refused) {
            EXPECT_EQ(lineCount(err), 1) << c.what << ": " << err;
            EXPECT_EQ(err.rfind("demo: music.wav not played: ", 0), 0u) << c.what << ": " << err;
        } else {
            EXPECT_EQ(err, "") << c.what;
        }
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
        // Long enough to be well inside the frame loop, even under the sanitizers.
        const Finished finished = runDemoBinary(c.signal, 2000);
        const std::string what = std::string(strsignal(c.signal)) + ", music " + c.music;
        EXPECT_EQ(finished.status, 0) << what;
        EXPECT_EQ(finished.out, "") << what;
        EXPECT_EQ(demoLines(finished.err), std::string(c.music) == "bad" ? 1 : 0)
            << what << ": " << finished.err;
    }
}

TEST(Program, NoDisplayIsTheStartUpMessageAndExitZero) {
    ScratchDir dir;
    const Finished finished =
        runDemoBinary(0, 0, {"SDL_VIDEODRIVER=x11", "DISPLAY=:4711", "WAYLAND_DISPLAY="});
    EXPECT_EQ(finished.status, 0);
    EXPECT_EQ(finished.out, "SDL_Init failed.\n");
}

// An X server whose only screen has 8 bits per pixel: SDL starts, but no 24-bit mode can be
// set on it.
TEST(Program, ADisplayWithoutTheModeIsTheScreenMessageAndExitZero) {
    int numberPipe[2];
    ASSERT_EQ(pipe(numberPipe), 0);
    const pid_t server = fork();
    if (server == 0) {
        close(numberPipe[0]);
        const int nullFd = open("/dev/null", O_WRONLY);
        dup2(nullFd, 1);
        dup2(nullFd, 2);
        const std::string fd = std::to_string(numberPipe[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "320x240x8", "-nolisten",
               "tcp", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(numberPipe[1]);
    std::string display = ":";
    char c = 0;
    while (read(numberPipe[0], &c, 1) == 1 && c != '\n') {
        display += c;
    }
    close(numberPipe[0]);
    if (display.size() > 1) {
        ScratchDir dir;
        const Finished finished =
            runDemoBinary(0, 0, {"SDL_VIDEODRIVER=x11", "DISPLAY=" + display});
        EXPECT_EQ(finished.status, 0);
        EXPECT_EQ(finished.out, "Setting up screen failed.\n");
    }
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    ASSERT_GT(display.size(), 1u) << "Xvfb did not start (scripts/install-deps.sh --test)";
}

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
    int size;                  // motion events in all
    int pushed = 0;            // motion events in the queue so far
    bool escapePushed = false; // the Escape is in, behind all of them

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

// The same through the real main loop: one event per frame, and the Escape behind the flood
// still ends the run, in the frame after the flood's last event.
TEST(Input, AFloodAheadOfAnEscapeStillEndsTheRun) {
    Flood flood{1000};
    const ObservedRun run = runScripted({5}, 0, [&](const FrameInfo&) { flood.feed(); });
    EXPECT_EQ(run.result, 0);
    EXPECT_TRUE(flood.escapePushed);
    // Frame 0 polls an empty queue; frames 1 to 1000 take the flood; frame 1001 the Escape.
    EXPECT_EQ(run.frames.size(), 1002u);
}
