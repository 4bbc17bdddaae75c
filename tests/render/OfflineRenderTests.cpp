// The offline render: the fixed clock, byte-identical frames, the videos ffmpeg makes of them,
// and the failures, which leave nothing half-written behind.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <png.h>

#include "render/OfflineRender.h"
#include "render/Screenshot.h"
#include "show/Demo.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WavBytes.h"

namespace {

std::vector<std::string> listing(const fs::path& directory) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The width and height in a PNG file's header.
std::pair<Uint32, Uint32> pngSize(const std::string& bytes) {
    auto at = [&bytes](std::size_t i) {
        return static_cast<Uint32>(static_cast<unsigned char>(bytes[i]));
    };
    return {at(16) << 24 | at(17) << 16 | at(18) << 8 | at(19),
            at(20) << 24 | at(21) << 16 | at(22) << 8 | at(23)};
}

// A PNG file's pixels as R, G, B bytes, row after row; 0 x 0 when it cannot be read.
struct RgbImage {
    Uint32 width = 0;
    Uint32 height = 0;
    std::string rgb;
};

RgbImage readPng(const fs::path& path) {
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        return {};
    }
    image.format = PNG_FORMAT_RGB;
    RgbImage result{image.width, image.height, std::string(PNG_IMAGE_SIZE(image), '\0')};
    if (png_image_finish_read(&image, nullptr, result.rgb.data(), 0, nullptr) == 0) {
        return {};
    }
    return result;
}

// What ffprobe reads from a video: its streams and the container's duration.
struct Probe {
    std::vector<std::map<std::string, std::string>> streams;
    double duration = 0.0;

    const std::map<std::string, std::string>* stream(const std::string& type) const {
        for (const auto& s : streams) {
            if (s.at("codec_type") == type) {
                return &s;
            }
        }
        return nullptr;
    }
};

Probe probe(const fs::path& video) {
    ProgramRun run("ffprobe", {"-v", "error", "-count_packets", "-show_entries",
                               "stream=codec_type,codec_name,width,height,r_frame_rate,"
                               "nb_read_packets,duration:format=duration",
                               "-of", "compact", video.string()});
    EXPECT_EQ(run.finish(), 0) << run.err;
    Probe result;
    std::istringstream lines(run.out);
    std::string line;
    while (std::getline(lines, line)) {
        std::map<std::string, std::string> fields;
        std::istringstream parts(line);
        std::string part;
        std::getline(parts, part, '|'); // "stream" or "format"
        const std::string section = part;
        while (std::getline(parts, part, '|')) {
            const std::size_t equals = part.find('=');
            fields[part.substr(0, equals)] = part.substr(equals + 1);
        }
        if (section == "stream") {
            result.streams.push_back(fields);
        } else if (section == "format") {
            result.duration = std::atof(fields["duration"].c_str());
        }
    }
    return result;
}

// The frames the show runs on the render's clock, counted in this process.
unsigned showFrames(unsigned fps) {
    unsigned readings = 0;
    unsigned frames = 0;
    DemoOptions options;
    options.readTicks = [&readings, fps] {
        const unsigned reading = readings++;
        return reading == 0 ? 0u : static_cast<Uint32>((reading - 1) * 1000ull / fps);
    };
    options.onFrame = [&frames](const FrameInfo&) { ++frames; };
    runDemo(options);
    return frames;
}

bool stagingLeft(const fs::path& directory) {
    for (const std::string& name : listing(directory)) {
        if (name.find(".partial-") != std::string::npos) {
            return true;
        }
    }
    return false;
}

class RenderTest : public ::testing::Test {
  protected:
    ScratchDir scratch; // the working directory of every run
    fs::path dir = scratch.path;

    int render(const std::vector<std::string>& arguments,
               const std::vector<std::string>& environment = {}) {
        ProgramRun run(DEMO_BINARY, arguments, environment);
        const int code = run.finish();
        lastErr = run.err;
        return code;
    }
    std::string lastErr;
};

} // namespace

TEST(RenderClock, FrameKReadsKTimesAThousandOverFpsRoundedDown) {
    struct Case {
        unsigned frame, fps;
        Uint32 ms;
    } cases[] = {{0, 60, 0},
                 {1, 60, 16},
                 {2, 60, 33},
                 {3, 60, 50},
                 {60, 60, 1000},
                 {1, 7, 142},
                 {2, 7, 285},
                 {6060, 60, 101000},
                 {1, 1000, 1},
                 {99999, 1, 99999000},
                 {4000000, 1000, 4000000}};
    for (const Case& c : cases) {
        EXPECT_EQ(renderFrameTime(c.frame, c.fps), c.ms) << c.frame << " at " << c.fps;
    }
}

// The show's length on the render's clock, counted without drawing, against the frames the
// real frame loop runs on that clock: 7 fps steps 142 or 143 ms, 11 fps 90 or 91 ms.
TEST(RenderClock, TheShowsLengthInFramesIsKnownWithoutDrawing) {
    for (const unsigned fps : {7u, 11u}) {
        EXPECT_EQ(renderShowFrames(fps), showFrames(fps)) << fps << " fps";
    }
    // The whole render at 60 fps ran 6064 frames, 0 to 6063.
    EXPECT_EQ(renderShowFrames(60), 6064u);
    // At 1 fps every step is a whole second: frame 0 (no time) and 4 for the burst's 3.6 s,
    // 18, 4, 21 for 20.4, 25 and 30 for the others, and the end step's frame.
    EXPECT_EQ(renderShowFrames(1), 1u + 4 + 18 + 4 + 21 + 25 + 30 + 1);
}

TEST_F(RenderTest, TwoRendersOfTheSameSpanGiveIdenticalPngFiles) {
    // 5 frames a second for 26 s: the burst, the credits and the start of the dissolve.
    ASSERT_EQ(render({"--render", "a", "--fps", "5", "--frames", "0-129"}), 0) << lastErr;
    ASSERT_EQ(render({"--render", "b/", "--fps", "5", "--frames", "0-129"}), 0) << lastErr;
    // A later part alone: the frames before it still run, unsaved.
    ASSERT_EQ(render({"--render", "c", "--fps", "5", "--frames", "100-129"}), 0) << lastErr;

    const std::vector<std::string> names = listing(dir / "a");
    ASSERT_EQ(names.size(), 130u);
    EXPECT_EQ(names.front(), "frame_000000.png");
    EXPECT_EQ(names.back(), "frame_000129.png");
    ASSERT_EQ(listing(dir / "b"), names);
    for (const std::string& name : names) {
        ASSERT_EQ(readFile(dir / "a" / name), readFile(dir / "b" / name)) << name;
    }
    const std::vector<std::string> later = listing(dir / "c");
    ASSERT_EQ(later, std::vector<std::string>(names.begin() + 100, names.end()));
    for (const std::string& name : later) {
        ASSERT_EQ(readFile(dir / "c" / name), readFile(dir / "a" / name)) << name;
    }

    const std::string first = readFile(dir / "a" / names[10]);
    EXPECT_EQ(pngSize(first), std::make_pair(Uint32(640), Uint32(480)));
    EXPECT_NE(first, readFile(dir / "a" / names[11])); // the show moves
    EXPECT_FALSE(stagingLeft(dir));
    // A new directory gets the usual permissions, not those of a private scratch directory.
    EXPECT_NE(fs::status(dir / "a").permissions() & fs::perms::others_read, fs::perms::none);
}

TEST_F(RenderTest, FramesMatchTheFullScreenShowRunOnTheSameClockInProcess) {
    // At 7 frames a second the steps alternate between 142 and 143 ms.
    ASSERT_EQ(render({"--render", "frames", "--fps", "7", "--frames", "40-40"}), 0) << lastErr;

    std::vector<Uint32> steps = {0};
    for (unsigned k = 1; k <= 41; ++k) {
        steps.push_back(renderFrameTime(k, 7) - renderFrameTime(k - 1, 7));
    }
    const fs::path expected = dir / "expected.png";
    runScripted(
        steps, 0,
        [&](const FrameInfo& frame) {
            if (frame.frame == 40) {
                EXPECT_EQ(frame.time, 5714u);
                ASSERT_TRUE(saveSurfacePng(frame.context->screen, expected.c_str()));
                frame.context->running = false;
            }
        },
        /*fullScreen=*/true);
    EXPECT_EQ(readFile(dir / "frames" / "frame_000040.png"), readFile(expected));
}

TEST_F(RenderTest, WholeShowVideoHasTheShowsLengthRateSizeAndSound) {
    const unsigned fps = 10;
    // Shorter than the show: it loops.
    writeFile(dir / "music.wav", wavbytes::wav(2, 16, 44100, 44100 * 3));
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(render({"--render", "show.mp4", "--fps", std::to_string(fps)}), 0) << lastErr;
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("whole show at %u fps rendered and encoded in %.1f s\n", fps, took);

    const unsigned frames = showFrames(fps);
    const double length = static_cast<double>(frames) / fps;
    EXPECT_GT(length, 101.0);
    EXPECT_LT(length, 101.0 + 8.0 / fps);

    const Probe video = probe(dir / "show.mp4");
    const auto* picture = video.stream("video");
    const auto* sound = video.stream("audio");
    ASSERT_NE(picture, nullptr);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(picture->at("codec_name"), "h264");
    EXPECT_EQ(picture->at("width"), "640");
    EXPECT_EQ(picture->at("height"), "480");
    EXPECT_EQ(picture->at("r_frame_rate"), "10/1");
    EXPECT_EQ(picture->at("nb_read_packets"), std::to_string(frames));
    EXPECT_NEAR(std::atof(picture->at("duration").c_str()), length, 1.0 / fps);
    EXPECT_NEAR(std::atof(sound->at("duration").c_str()), length, 1.0 / fps);
    EXPECT_NEAR(video.duration, length, 1.0 / fps);

    // The progress line ends at 100 %, and the last message names what was written.
    EXPECT_NE(
        lastErr.find("frame " + std::to_string(frames) + "/" + std::to_string(frames) + " 100%"),
        std::string::npos)
        << lastErr;
    EXPECT_EQ(demoMessages(lastErr),
              std::vector<std::string>{"demo: wrote " + std::to_string(frames) +
                                       " frames at 10 fps to show.mp4"});
    EXPECT_EQ(listing(dir), (std::vector<std::string>{"music.wav", "show.mp4"}));
}

TEST_F(RenderTest, EachContainerGetsItsCodecsAndTheSoundOfItsSpan) {
    writeFile(dir / "music.wav", wavbytes::wav(2, 16, 44100, 44100 * 2));
    struct Case {
        const char* name;
        const char* videoCodec;
        const char* audioCodec;
        const char* scale;
        const char* width;
        const char* height;
    } cases[] = {{"clip.mkv", "h264", "aac", "1", "640", "480"},
                 {"clip.webm", "vp9", "opus", "1", "640", "480"},
                 {"CLIP.MP4", "h264", "aac", "1", "640", "480"},
                 {"big.mp4", "h264", "aac", "3", "1920", "1440"}};
    for (const Case& c : cases) {
        // One second from 3 s on, where the music has already looped once.
        ASSERT_EQ(
            render({"--render", c.name, "--fps", "30", "--frames", "90-119", "--scale", c.scale}),
            0)
            << lastErr;
        const Probe video = probe(dir / c.name);
        ASSERT_NE(video.stream("video"), nullptr) << c.name;
        ASSERT_NE(video.stream("audio"), nullptr) << c.name;
        EXPECT_EQ(video.stream("video")->at("codec_name"), c.videoCodec);
        EXPECT_EQ(video.stream("video")->at("nb_read_packets"), "30") << c.name;
        EXPECT_EQ(video.stream("video")->at("width"), c.width);
        EXPECT_EQ(video.stream("video")->at("height"), c.height);
        EXPECT_EQ(video.stream("audio")->at("codec_name"), c.audioCodec);
        EXPECT_NEAR(video.duration, 1.0, 1.0 / 30) << c.name;
    }
    EXPECT_FALSE(stagingLeft(dir));
}

TEST_F(RenderTest, WithoutMusicTheVideoIsSilentWithAWarning) {
    ASSERT_EQ(render({"--render", "quiet.mp4", "--frames", "0-9"}), 0) << lastErr;
    EXPECT_NE(lastErr.find("demo: warning: no playable music.wav"), std::string::npos);
    const Probe video = probe(dir / "quiet.mp4");
    EXPECT_NE(video.stream("video"), nullptr);
    EXPECT_EQ(video.stream("audio"), nullptr);
    // The warning comes before the first frame goes out: here, before ffmpeg is found missing.
    fs::create_directory(dir / "bin");
    EXPECT_EQ(
        render({"--render", "again.mp4", "--frames", "0-9"}, {"PATH=" + (dir / "bin").string()}),
        1);
    const std::vector<std::string> said = demoMessages(lastErr);
    ASSERT_EQ(said.size(), 2u) << lastErr;
    EXPECT_TRUE(said[0].starts_with("demo: warning: no playable music.wav")) << said[0];
    EXPECT_NE(said[1].find("ffmpeg"), std::string::npos) << said[1];
}

TEST_F(RenderTest, BadOutputsFailWithOneLineAndLeaveEverythingAsItWas) {
    fs::create_directory(dir / "full");
    writeFile(dir / "full" / "keep.txt", "mine");
    writeFile(dir / "old.mp4", "old video");
    writeFile(dir / "plain", "a file");
    fs::create_directory(dir / "folder.mkv");
    struct Case {
        const char* path;
        const char* message;
    } cases[] = {
        {"full", "demo: full exists and is not empty (--force replaces it)"},
        {"old.mp4", "demo: old.mp4 exists and is not empty (--force replaces it)"},
        {"plain", "demo: plain exists and is not a directory"},
        {"folder.mkv", "demo: folder.mkv is a directory, not a video file"},
        {"missing/show.mp4", "demo: cannot write to missing: No such file or directory"},
        {"plain/frames", "demo: cannot write to plain: Not a directory"},
    };
    const std::vector<std::string> before = listing(dir);
    for (const Case& c : cases) {
        EXPECT_EQ(render({"--render", c.path, "--frames", "0-2"}), 1) << c.path;
        const std::vector<std::string> said = demoMessages(lastErr);
        ASSERT_EQ(said.size(), 1u) << lastErr;
        EXPECT_TRUE(said[0].starts_with(c.message)) << said[0];
        EXPECT_EQ(lastErr, said[0] + "\n"); // nothing else: the show never started
    }
    EXPECT_EQ(listing(dir), before);
    EXPECT_EQ(listing(dir / "full"), std::vector<std::string>{"keep.txt"});
    EXPECT_EQ(readFile(dir / "old.mp4"), "old video");
    EXPECT_TRUE(fs::is_empty(dir / "folder.mkv"));
}

TEST_F(RenderTest, MissingOrFailingFfmpegIsAnErrorAndLeavesNoVideo) {
    writeFile(dir / "music.wav", wavbytes::wav(2, 16, 44100, 44100));
    fs::create_directory(dir / "bin");
    const std::string path = "PATH=" + (dir / "bin").string() + ":/usr/bin:/bin";
    struct Case {
        const char* what;
        const char* script; // the fake ffmpeg, or null for none on the PATH
        std::vector<std::string> environment;
        const char* message;
    } cases[] = {
        {"not installed",
         nullptr,
         {"PATH=" + (dir / "bin").string()},
         "demo: ffmpeg not found: install Debian's ffmpeg package to render a video"},
        // Stops reading after two frames: the render sees a closed pipe.
        {"dies half-way",
         "#!/bin/sh\nhead -c 1843200 >/dev/null\necho 'fake: out of cheese' >&2\nexit 3\n",
         {path},
         "demo: ffmpeg failed (exit status 3): fake: out of cheese"},
        // Takes every frame, then fails.
        {"fails at the end",
         "#!/bin/sh\ncat >/dev/null\necho 'fake: disk full' >&2\nexit 1\n",
         {path},
         "demo: ffmpeg failed (exit status 1): fake: disk full"},
        {"killed", "#!/bin/sh\nkill -9 $$\n", {path}, "demo: ffmpeg failed (signal 9)"},
        // What a missing program looks like where posix_spawnp cannot report the failed exec
        // (qemu-user): the start succeeds and the child exits 127 without a word. The case
        // "not installed" above meets this too when the tests run under qemu.
        {"exits 127 at once, silent",
         "#!/bin/sh\nexit 127\n",
         {path},
         "demo: ffmpeg not found: install Debian's ffmpeg package to render a video"},
        // 127 with a message is a program that ran and said why: a wrapper whose ffmpeg is gone.
        {"exits 127 with a message",
         "#!/bin/sh\necho 'fake: ffmpeg.real: not found' >&2\nexit 127\n",
         {path},
         "demo: ffmpeg failed (exit status 127): fake: ffmpeg.real: not found"},
    };
    for (const Case& c : cases) {
        fs::remove(dir / "bin" / "ffmpeg");
        if (c.script != nullptr) {
            writeFile(dir / "bin" / "ffmpeg", c.script);
            fs::permissions(dir / "bin" / "ffmpeg", fs::perms::owner_all, fs::perm_options::add);
        }
        EXPECT_EQ(render({"--render", "show.mp4", "--frames", "0-29"}, c.environment), 1) << c.what;
        const std::vector<std::string> said = demoMessages(lastErr);
        ASSERT_EQ(said.size(), 1u) << c.what << ": " << lastErr;
        EXPECT_EQ(said[0], c.message) << c.what;
        EXPECT_EQ(listing(dir), (std::vector<std::string>{"bin", "music.wav"})) << c.what;
    }
}

TEST_F(RenderTest, ForceReplacesAnEarlierRenderAndKeepsOtherFiles) {
    fs::create_directory(dir / "frames");
    for (int i = 0; i < 6; ++i) {
        writeFile(dir / "frames" / ("frame_00000" + std::to_string(i) + ".png"), "stale");
    }
    writeFile(dir / "frames" / "notes.txt", "mine");
    writeFile(dir / "show.mkv", "old video");

    ASSERT_EQ(render({"--render", "frames", "--frames", "0-2", "--force"}), 0) << lastErr;
    ASSERT_EQ(render({"--render", "show.mkv", "--frames", "0-2", "--force"}), 0) << lastErr;

    EXPECT_EQ(listing(dir / "frames"),
              (std::vector<std::string>{"frame_000000.png", "frame_000001.png", "frame_000002.png",
                                        "notes.txt"}));
    EXPECT_TRUE(readFile(dir / "frames" / "frame_000002.png").starts_with("\x89PNG"));
    EXPECT_EQ(readFile(dir / "frames" / "notes.txt"), "mine");
    ASSERT_NE(probe(dir / "show.mkv").stream("video"), nullptr);
    EXPECT_EQ(probe(dir / "show.mkv").stream("video")->at("nb_read_packets"), "3");

    // An empty directory or file is no earlier render: no --force needed.
    fs::create_directory(dir / "empty");
    writeFile(dir / "empty.mp4", "");
    EXPECT_EQ(render({"--render", "empty", "--frames", "0-0"}), 0) << lastErr;
    EXPECT_EQ(render({"--render", "empty.mp4", "--frames", "0-0"}), 0) << lastErr;
    EXPECT_EQ(listing(dir / "empty"), std::vector<std::string>{"frame_000000.png"});
    EXPECT_GT(fs::file_size(dir / "empty.mp4"), 0u);
    EXPECT_FALSE(stagingLeft(dir));
}

TEST_F(RenderTest, AnInterruptStopsTheRenderAndLeavesNothingBehind) {
    for (const int signal : {SIGINT, SIGTERM}) {
        for (const char* output : {"frames", "show.mp4"}) {
            ProgramRun run(DEMO_BINARY, {"--render", output});
            // Wait until frames are being written, then interrupt.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!stagingLeft(dir) && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            kill(run.pid, signal);
            EXPECT_EQ(run.finish(), 1) << output << " " << signal;
            // A video says at its first frame that it will be silent: there is no music.wav.
            std::vector<std::string> said = {"demo: interrupted"};
            if (std::string(output) == "show.mp4") {
                said.insert(said.begin(), "demo: warning: no playable music.wav in the working "
                                          "directory, the video will be silent");
            }
            EXPECT_EQ(demoMessages(run.err), said);
            EXPECT_TRUE(listing(dir).empty()) << output;
        }
    }
}

TEST_F(RenderTest, OutputNamesReachNoShellAndNoFfmpegProtocol) {
    const std::string name = "it's $(touch pwned); `touch pwned2` | x.mp4";
    ASSERT_EQ(render({"--render", name, "--frames", "0-1"}), 0) << lastErr;
    fs::create_directory(dir / "pipe:");
    ASSERT_EQ(render({"--render", "pipe:/x.mkv", "--frames", "0-1"}), 0) << lastErr;
    EXPECT_EQ(listing(dir), (std::vector<std::string>{name, "pipe:"}));
    EXPECT_EQ(listing(dir / "pipe:"), std::vector<std::string>{"x.mkv"});
}

TEST_F(RenderTest, ScaledFramesAreTheFramesWithEveryPixelABlock) {
    // Four seconds in: the credits' logo and background, detail in every part of the screen.
    const std::vector<std::string> span = {"--fps", "10", "--frames", "40-42"};
    auto with = [&span](std::vector<std::string> arguments) {
        arguments.insert(arguments.end(), span.begin(), span.end());
        return arguments;
    };
    ASSERT_EQ(render(with({"--render", "plain"})), 0) << lastErr;
    ASSERT_EQ(render(with({"--render", "double", "--scale", "2"})), 0) << lastErr;
    ASSERT_EQ(listing(dir / "double"), listing(dir / "plain"));

    for (const std::string& name : listing(dir / "plain")) {
        const RgbImage small = readPng(dir / "plain" / name);
        const RgbImage big = readPng(dir / "double" / name);
        ASSERT_EQ(small.width, 640u) << name;
        ASSERT_EQ(big.width, 1280u) << name;
        ASSERT_EQ(big.height, 960u) << name;
        unsigned wrong = 0;
        for (Uint32 y = 0; y < big.height; ++y) {
            for (Uint32 x = 0; x < big.width; ++x) {
                wrong += big.rgb.compare(3 * (y * big.width + x), 3, small.rgb,
                                         3 * (y / 2 * small.width + x / 2), 3) != 0;
            }
        }
        EXPECT_EQ(wrong, 0u) << name;
    }
}

TEST_F(RenderTest, LosslessVideoDecodesToTheVeryFramesOfThePngRender) {
    writeFile(dir / "music.wav", wavbytes::wav(2, 16, 44100, 44100 * 2));
    for (const char* scale : {"1", "3"}) {
        const std::string frames = std::string("frames") + scale;
        const std::string master = std::string("master") + scale + ".mkv";
        const std::vector<std::string> span = {"--fps", "10",      "--frames",
                                               "40-45", "--scale", scale};
        std::vector<std::string> png = {"--render", frames};
        std::vector<std::string> mkv = {"--render", master, "--lossless"};
        png.insert(png.end(), span.begin(), span.end());
        mkv.insert(mkv.end(), span.begin(), span.end());
        ASSERT_EQ(render(png), 0) << lastErr;
        ASSERT_EQ(render(mkv), 0) << lastErr;

        const Probe video = probe(dir / master);
        ASSERT_NE(video.stream("video"), nullptr) << scale;
        ASSERT_NE(video.stream("audio"), nullptr) << scale;
        EXPECT_EQ(video.stream("video")->at("codec_name"), "ffv1");
        EXPECT_EQ(video.stream("audio")->at("codec_name"), "pcm_s16le");

        std::string expected;
        for (const std::string& name : listing(dir / frames)) {
            expected += readPng(dir / frames / name).rgb;
        }
        ASSERT_EQ(expected.size(), 6u * 640 * 480 * 3 * std::stoul(scale) * std::stoul(scale));
        ProgramRun decode("ffmpeg", {"-v", "error", "-i", master, "-map", "0:v", "-f", "rawvideo",
                                     "-pix_fmt", "rgb24", "pipe:1"});
        ASSERT_EQ(decode.finish(), 0) << decode.err;
        EXPECT_TRUE(decode.out == expected) << "scale " << scale << ": " << decode.out.size()
                                            << " bytes decoded, " << expected.size() << " in PNG";
    }
}

// A GIF of a span against the PNG frames of the same span: one palette of 256 colours and
// ordered dithering may move a channel of a pixel by up to 32 levels, and by less than half a
// level on average. Measured on these credits frames: at most 10 with ffmpeg 5.1 (Debian 12),
// 25 with ffmpeg 7.1 (Debian 13), whose palettegen picks other colours; a frame mapped to
// another frame's picture, or a palette of a few colours, is off by far more. The frames' rate
// is in the GIF's delays.
TEST_F(RenderTest, GifFramesAreThePngFramesAfterThePalette) {
    // A GIF has no sound: not an error, no warning.
    writeFile(dir / "music.wav", wavbytes::wav(2, 16, 44100, 44100));
    const std::vector<std::string> span = {"--fps", "20", "--frames", "180-189"};
    std::vector<std::string> png = {"--render", "frames"};
    std::vector<std::string> gif = {"--render", "clip.gif"};
    png.insert(png.end(), span.begin(), span.end());
    gif.insert(gif.end(), span.begin(), span.end());
    ASSERT_EQ(render(png), 0) << lastErr;
    ASSERT_EQ(render(gif), 0) << lastErr;
    EXPECT_EQ(demoMessages(lastErr),
              std::vector<std::string>{"demo: wrote 10 frames at 20 fps to clip.gif"});
    EXPECT_FALSE(stagingLeft(dir));

    const Probe picture = probe(dir / "clip.gif");
    ASSERT_NE(picture.stream("video"), nullptr);
    EXPECT_EQ(picture.stream("video")->at("codec_name"), "gif");
    EXPECT_EQ(picture.stream("video")->at("nb_read_packets"), "10");
    EXPECT_EQ(picture.stream("video")->at("r_frame_rate"), "20/1");

    std::string expected;
    for (const std::string& name : listing(dir / "frames")) {
        expected += readPng(dir / "frames" / name).rgb;
    }
    ProgramRun decode("ffmpeg", {"-v", "error", "-i", "clip.gif", "-f", "rawvideo", "-pix_fmt",
                                 "rgb24", "pipe:1"});
    ASSERT_EQ(decode.finish(), 0) << decode.err;
    ASSERT_EQ(decode.out.size(), expected.size());
    int largest = 0;
    double total = 0.0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const int difference = std::abs(static_cast<unsigned char>(decode.out[i]) -
                                        static_cast<unsigned char>(expected[i]));
        largest = std::max(largest, difference);
        total += difference;
    }
    const double mean = total / static_cast<double>(expected.size());
    EXPECT_LE(largest, 32);
    EXPECT_LT(mean, 0.5);
    RecordProperty("largest_difference", largest);
    RecordProperty("mean_difference", std::to_string(mean));
}

// Beyond 15 s of show a GIF render warns of the size, before it starts; at 1 fps that is 16
// frames, which render in moments.
TEST_F(RenderTest, ALongGifGetsASizeWarningFirst) {
    struct Case {
        const char* frames;
        const char* warning; // the first line of its own; "" for none
    } cases[] = {
        {"0-14", ""},
        {"0-15", "demo: warning: a GIF of 16 frames (16.0 s) comes to as much as 0.1 MB"},
        {"90-200", ""}, // the show ends with frame 103: 14 frames
    };
    for (const Case& c : cases) {
        ASSERT_EQ(render({"--render", "long.gif", "--fps", "1", "--frames", c.frames, "--force"}),
                  0)
            << lastErr;
        const std::vector<std::string> said = demoMessages(lastErr);
        ASSERT_FALSE(said.empty()) << lastErr;
        if (c.warning[0] == '\0') {
            EXPECT_EQ(said.size(), 1u) << lastErr; // "wrote ..." alone
        } else {
            EXPECT_TRUE(said[0].starts_with(c.warning)) << said[0];
        }
    }
}
