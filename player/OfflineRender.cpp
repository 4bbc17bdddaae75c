#include "player/OfflineRender.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "core/Demo.h"
#include "core/DemoContext.h"
#include "core/SceneSequence.h"
#include "player/Screenshot.h"

namespace fs = std::filesystem;

namespace {

// The video container for an output name, or "" for a directory of frames.
std::string containerFor(const fs::path& path) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".mp4") {
        return "mp4";
    }
    if (extension == ".mkv") {
        return "matroska";
    }
    if (extension == ".webm") {
        return "webm";
    }
    return "";
}

// "frame_000123.png": six digits hold every frame of the show up to 1000 frames per second.
std::string frameFileName(unsigned frame) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%06u.png", frame);
    return name;
}

bool isFrameFileName(const std::string& name) {
    return name.size() == 16 && name.starts_with("frame_") && name.ends_with(".png") &&
           std::all_of(name.begin() + 6, name.begin() + 12,
                       [](unsigned char c) { return std::isdigit(c) != 0; });
}

// ffmpeg's name for the screen's byte order, or "" for one it is not given in.
std::string rawPixelFormat(const SDL_Surface* screen) {
    const SDL_PixelFormat* format = screen->format;
    if (screen->w != screenWidth || screen->h != screenHeight || format->BytesPerPixel != 3) {
        return "";
    }
    // Three bytes per pixel are stored lowest byte first.
    if (format->Rmask == 0xFF0000 && format->Gmask == 0x00FF00 && format->Bmask == 0x0000FF) {
        return "bgr24";
    }
    if (format->Rmask == 0x0000FF && format->Gmask == 0x00FF00 && format->Bmask == 0xFF0000) {
        return "rgb24";
    }
    return "";
}

std::string seconds(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", value);
    return text;
}

void append(std::vector<std::string>& arguments, std::initializer_list<std::string> more) {
    arguments.insert(arguments.end(), more);
}

bool interruptPending() {
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    return sigismember(&pending, SIGINT) == 1 || sigismember(&pending, SIGTERM) == 1;
}

} // namespace

Uint32 renderFrameTime(unsigned frame, unsigned fps) {
    return static_cast<Uint32>(static_cast<unsigned long long>(frame) * 1000ull / fps);
}

OfflineRender::OfflineRender(const CommandLine& renderCommand)
    : command(renderCommand), output(renderCommand.renderPath) {
    if (!output.has_filename() && output.has_parent_path()) {
        output = output.parent_path(); // "frames/" names the directory "frames"
    }
    video = !containerFor(output).empty();
    // About 101 seconds of show, plus a frame by which each scene may overrun and the last.
    const unsigned showFrames =
        static_cast<unsigned>(std::ceil(101.0 * static_cast<double>(command.fps))) + 7u;
    estimatedFrames = command.lastFrame < showFrames ? command.lastFrame + 1 : showFrames;
}

OfflineRender::~OfflineRender() {
    encoder.kill();
    if (!staging.empty()) {
        std::error_code ignored;
        fs::remove_all(staging, ignored);
    }
}

bool OfflineRender::prepare() {
    std::error_code failure;
    const fs::file_status status = fs::status(output, failure);
    if (fs::exists(status)) {
        if (video && fs::is_directory(status)) {
            error = output.string() + " is a directory, not a video file";
            return false;
        }
        if (!video && !fs::is_directory(status)) {
            error = output.string() + " exists and is not a directory (a video needs the "
                                      "extension .mp4, .mkv or .webm)";
            return false;
        }
        const bool empty = fs::is_empty(output, failure);
        if (failure) {
            error = "cannot read " + output.string() + ": " + failure.message();
            return false;
        }
        if (!empty && !command.force) {
            error = output.string() + " exists and is not empty (--force replaces it)";
            return false;
        }
    }

    // The staging directory goes beside the output, on the same file system, so that the
    // finished render moves into place by renaming.
    const fs::path parent = output.has_parent_path() ? output.parent_path() : fs::path(".");
    std::string hidden = output.filename().string();
    hidden.insert(hidden.begin(), '.');
    hidden.append(".partial-XXXXXX");
    const std::string pattern = (parent / hidden).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) {
        error = "cannot write to " + parent.string() + ": " + std::strerror(errno);
        return false;
    }
    // Absolute, so that ffmpeg never reads a name such as "pipe:/x.mp4" as a protocol.
    staging = fs::absolute(name.data(), failure);
    return true;
}

void OfflineRender::captureFrame(const FrameInfo& frame) {
    DemoContext* context = frame.context;
    ++framesRun;
    if (frame.frame == 0) {
        started = std::chrono::steady_clock::now();
        lastProgress = started;
        musicLoaded = context->music.loaded;
        if (video) {
            startEncoder(context->screen);
        }
    }
    if (error.empty() && interruptPending()) {
        error = "interrupted";
    }
    if (error.empty() && frame.frame >= command.firstFrame) {
        if (video) {
            sendFrame(context->screen);
        } else {
            const fs::path path = staging / frameFileName(frame.frame);
            if (!saveSurfacePng(context->screen, path.c_str())) {
                error = "cannot write " + path.string() + ": " + std::strerror(errno);
            }
        }
        if (error.empty()) {
            ++framesWritten;
        }
    }
    if (!error.empty() || frame.frame >= command.lastFrame) {
        context->running = false;
    }
    if (error.empty()) {
        reportProgress(false);
    }
}

void OfflineRender::startEncoder(const SDL_Surface* screen) {
    const std::string pixelFormat = rawPixelFormat(screen);
    if (pixelFormat.empty()) {
        error = "the screen is not a 640x480 surface of 24 bits per pixel";
        return;
    }
    // The screen's bytes as they are, one frame after another, into H.264 or VP9 in a
    // Matroska file; the container asked for comes with the sound, in finish().
    std::vector<std::string> arguments;
    append(arguments, {"-hide_banner", "-nostats", "-loglevel", "error", "-f", "rawvideo",
                       "-pixel_format", pixelFormat, "-video_size", "640x480", "-framerate",
                       std::to_string(command.fps), "-i", "pipe:0"});
    if (containerFor(output) == "webm") {
        append(arguments, {"-c:v", "libvpx-vp9", "-crf", "30", "-b:v", "0", "-deadline", "good",
                           "-cpu-used", "4", "-row-mt", "1"});
    } else {
        append(arguments, {"-c:v", "libx264", "-preset", "medium", "-crf", "18"});
    }
    append(arguments,
           {"-pix_fmt", "yuv420p", "-f", "matroska", (staging / "picture.mkv").string()});
    encoder.start(arguments, true, (staging / "encode.log").string(), error);
}

void OfflineRender::sendFrame(SDL_Surface* screen) {
    const bool locked = SDL_MUSTLOCK(screen) && SDL_LockSurface(screen) == 0;
    const Uint8* pixels = static_cast<const Uint8*>(screen->pixels);
    const std::size_t rowBytes = static_cast<std::size_t>(screen->w) * 3;
    bool sent = true;
    if (static_cast<std::size_t>(screen->pitch) == rowBytes) {
        sent = encoder.write(pixels, rowBytes * static_cast<std::size_t>(screen->h));
    } else {
        for (int y = 0; sent && y < screen->h; ++y) {
            sent = encoder.write(pixels + y * screen->pitch, rowBytes);
        }
    }
    if (locked) {
        SDL_UnlockSurface(screen);
    }
    // A closed pipe: ffmpeg has ended, and its exit status and last message say why.
    if (!sent && encoder.finish(error)) {
        error = "ffmpeg stopped taking frames";
    }
}

bool OfflineRender::finish() {
    if (!error.empty()) {
        return false;
    }
    if (framesWritten == 0) {
        error = "the show ended after " + std::to_string(framesRun) + " frames, before frame " +
                std::to_string(command.firstFrame);
        return false;
    }
    reportProgress(true);

    std::error_code failure;
    if (video) {
        if (!encoder.finish(error)) {
            return false;
        }
        // The sound is the music as the show plays it: from the start, looped, here from the
        // first frame written, trimmed to the length of the video.
        const std::string container = containerFor(output);
        const fs::path finished = staging / ("render" + output.extension().string());
        std::vector<std::string> arguments;
        append(arguments, {"-hide_banner", "-nostats", "-loglevel", "error", "-i",
                           (staging / "picture.mkv").string()});
        if (musicLoaded) {
            const double start = renderFrameTime(command.firstFrame, command.fps) / 1000.0;
            const double length =
                static_cast<double>(framesWritten) / static_cast<double>(command.fps);
            append(arguments,
                   {"-stream_loop", "-1", "-i", fs::absolute("music.wav", failure).string(), "-map",
                    "1:a", "-c:a", container == "webm" ? "libopus" : "aac", "-b:a", "192k", "-af",
                    "atrim=start=" + seconds(start) + ":duration=" + seconds(length) +
                        ",asetpts=PTS-STARTPTS"});
        } else {
            std::fputs("demo: warning: no playable music.wav in the working directory, the "
                       "video is silent\n",
                       stderr);
        }
        append(arguments, {"-map", "0:v", "-c:v", "copy"});
        if (container == "mp4") {
            append(arguments, {"-movflags", "+faststart"}); // playable while it downloads
        }
        arguments.emplace_back("-f");
        arguments.push_back(container);
        arguments.push_back(finished.string());
        FfmpegProcess muxer;
        if (!muxer.start(arguments, false, (staging / "mux.log").string(), error) ||
            !muxer.finish(error)) {
            return false;
        }
        fs::rename(finished, output, failure);
    } else if (!fs::exists(output)) {
        // A new directory: the staging directory becomes it, with the usual permissions.
        const mode_t mask = umask(0);
        umask(mask);
        chmod(staging.c_str(), 0777 & ~mask);
        fs::rename(staging, output, failure);
        if (!failure) {
            staging.clear();
        }
    } else {
        // An empty directory, or one whose earlier frames --force replaces: the old frame
        // files go, other files stay, the new frames move in.
        for (const fs::directory_entry& entry : fs::directory_iterator(output, failure)) {
            if (isFrameFileName(entry.path().filename().string())) {
                fs::remove(entry.path(), failure);
            }
        }
        for (const fs::directory_entry& entry : fs::directory_iterator(staging, failure)) {
            fs::rename(entry.path(), output / entry.path().filename(), failure);
            if (failure) {
                break;
            }
        }
    }
    if (failure) {
        error = "cannot move the render to " + output.string() + ": " + failure.message();
        return false;
    }
    std::fprintf(stderr, "demo: wrote %u frame%s at %u fps to %s\n", framesWritten,
                 framesWritten == 1 ? "" : "s", command.fps, output.c_str());
    return true;
}

void OfflineRender::reportProgress(bool done) {
    const auto now = std::chrono::steady_clock::now();
    const double sinceLast = std::chrono::duration<double>(now - lastProgress).count();
    if (!done && sinceLast < (progressOnTerminal ? 0.2 : 10.0)) {
        return;
    }
    lastProgress = now;
    const double wall = std::chrono::duration<double>(now - started).count();
    const double rate = wall > 0.0 ? framesRun / wall : 0.0;
    const unsigned total = done ? framesRun : std::max(estimatedFrames, framesRun + 1);
    const unsigned percent = done ? 100u : std::min(99u, framesRun * 100u / total);
    const unsigned left = rate > 0.0 ? static_cast<unsigned>((total - framesRun) / rate + 0.5) : 0u;
    std::fprintf(stderr, "%sframe %u/%u %3u%%  %.1f fps  %u:%02u left%s",
                 progressOnTerminal ? "\r" : "", framesRun, total, percent, rate, left / 60,
                 left % 60, progressOnTerminal && !done ? "   " : "\n");
    std::fflush(stderr);
}

int renderOffline(const CommandLine& command) {
    // Ctrl-C and SIGTERM stay pending until the frame hook sees them, so the render stops
    // between frames and cleans up (SDL would otherwise turn them into an ordinary end of the
    // show). A vanished ffmpeg shows as a failed write, not as SIGPIPE.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    sigset_t previousMask;
    sigprocmask(SIG_BLOCK, &stops, &previousMask);
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previousPipe = {};
    sigaction(SIGPIPE, &ignore, &previousPipe);

    bool ok = false;
    {
        OfflineRender render(command);
        render.progressOnTerminal = isatty(STDERR_FILENO) == 1;
        ok = render.prepare();
        if (ok) {
            // No display and no sound device, whatever the environment says.
            setenv("SDL_VIDEODRIVER", "dummy", 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            unsigned readings = 0; // the first reading is the start ticks, then one a frame
            DemoOptions options;
            options.readTicks = [&readings, &command] {
                const unsigned reading = readings++;
                return reading == 0 ? 0 : renderFrameTime(reading - 1, command.fps);
            };
            options.onFrame = [&render](const FrameInfo& frame) { render.captureFrame(frame); };
            runDemo(options);
            ok = render.finish();
        }
        if (!ok) {
            if (render.progressOnTerminal && render.lastProgress != render.started) {
                std::fputc('\n', stderr); // end the progress line
            }
            std::fprintf(stderr, "demo: %s\n", render.error.c_str());
        }
    } // the staging directory and a still running ffmpeg go here

    // An interrupt has been answered by the error above: take it off, then restore.
    const timespec now = {0, 0};
    while (sigtimedwait(&stops, nullptr, &now) > 0) {
    }
    sigaction(SIGPIPE, &previousPipe, nullptr);
    sigprocmask(SIG_SETMASK, &previousMask, nullptr);
    return ok ? 0 : 1;
}
