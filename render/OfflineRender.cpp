#include "render/OfflineRender.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "base/DemoContext.h"
#include "base/ProgramName.h"
#include "platform/Environment.h"
#include "render/Console.h"
#include "render/Screenshot.h"
#include "show/Demo.h"
#include "show/SceneSequence.h"

namespace fs = std::filesystem;

namespace {

// A GIF compresses each frame alone (LZW), with little help from the frame before: a whole
// show at 25 fps comes to about 10 MB. Beyond this many seconds the render says so.
constexpr unsigned longGifSeconds = 15;
// Kilobytes a frame of 640x480 takes in the busiest scene, the landscape (measured: 1.6 MB for
// ten seconds at 25 fps; the burst and the circles take half of it); --scale N multiplies the
// pixels by N * N.
constexpr unsigned gifKilobytesPerFrame = 7;

void warnOfALongGif(const RenderRequest& request) {
    const unsigned showFrames = renderShowFrames(request.fps);
    const unsigned last = std::min(request.lastFrame, showFrames - 1);
    const unsigned frames = last - request.firstFrame + 1;
    if (frames > longGifSeconds * request.fps) {
        const double megabytes = static_cast<double>(frames) * gifKilobytesPerFrame *
                                 request.scale * request.scale / 1000.0;
        std::fprintf(stderr,
                     "%s: warning: a GIF of %u frames (%.1f s) comes to as much as %.1f MB; a "
                     "few seconds (--frames A-B) suit a forum post or a README\n",
                     programName(), frames, static_cast<double>(frames) / request.fps, megabytes);
    }
}

} // namespace

Uint32 renderFrameTime(unsigned frame, unsigned fps) {
    return static_cast<Uint32>(static_cast<unsigned long long>(frame) * 1000ull / fps);
}

unsigned renderShowFrames(unsigned fps) {
    return SceneSequence::framesOnClock(
        [fps](unsigned frame) { return renderFrameTime(frame, fps); });
}

std::string renderRangeError(const RenderRequest& request) {
    const unsigned frames = renderShowFrames(request.fps);
    if (request.firstFrame < frames) {
        return "";
    }
    return "--frames " + std::to_string(request.firstFrame) + "-" +
           std::to_string(request.lastFrame) + " starts after the show's last frame, " +
           std::to_string(frames - 1) + " at " + std::to_string(request.fps) + " fps";
}

OfflineRender::OfflineRender(const RenderRequest& renderRequest, bool progressOnTerminal)
    : request(renderRequest), output(renderRequest.path, renderRequest.force),
      scaler(static_cast<int>(renderRequest.scale)),
      progress(renderShowFrames(renderRequest.fps), renderRequest.lastFrame, progressOnTerminal) {
    encoder.container = output.container;
    encoder.lossless = request.lossless;
    encoder.fps = request.fps;
}

void OfflineRender::captureFrame(const FrameInfo& frame) {
    DemoContext* context = frame.context;
    ++framesRun;
    if (frame.frame == 0) {
        musicLoaded = context->music.loaded;
        if (output.video() && output.container != "gif" && !musicLoaded) {
            std::fprintf(stderr,
                         "%s: warning: no playable music.wav in the working directory, the "
                         "video will be silent\n",
                         programName());
        }
        progress.start();
        if (output.video()) {
            // ffmpeg starts on the first frame, once the screen's byte order is known. The
            // sound is that of the frames asked for, from the time of the first of them.
            const double musicStart = renderFrameTime(request.firstFrame, request.fps) / 1000.0;
            const unsigned frames =
                progress.estimatedFrames - std::min(request.firstFrame, progress.estimatedFrames);
            const double musicLength = static_cast<double>(frames) / request.fps;
            std::error_code ignored;
            encoder.start(context->screen, scaler.factor,
                          musicLoaded ? fs::absolute("music.wav", ignored) : fs::path(), musicStart,
                          musicLength, output.stagedVideo(), output.staged("encode.log"), error);
        }
    }
    if (error.empty() && stopPending()) {
        error = "interrupted";
    }
    if (error.empty() && frame.frame >= request.firstFrame) {
        SDL_Surface* picture = scaler.apply(context->screen);
        if (picture == nullptr) {
            error = "out of memory for a frame scaled " + std::to_string(scaler.factor) + " times";
        } else if (output.video()) {
            encoder.send(picture, error);
        } else {
            const fs::path path = output.stagedFrame(frame.frame);
            if (!saveSurfacePng(picture, path.string().c_str())) {
                error = "cannot write " + path.string() + ": " + std::strerror(errno);
            }
        }
        if (error.empty()) {
            ++framesWritten;
        }
    }
    if (!error.empty() || frame.frame >= request.lastFrame) {
        context->running = false;
    }
    if (!context->running && output.video()) {
        // The last frame: ffmpeg finishes the video while SDL shuts down (about a second,
        // most of it the dummy sound device's thread).
        encoder.ffmpeg.closeInput();
    }
    if (error.empty()) {
        progress.report(framesRun, false);
    }
}

bool OfflineRender::finish() {
    if (!error.empty()) {
        return false;
    }
    if (framesWritten == 0) {
        error = "the show ended after " + std::to_string(framesRun) + " frames, before frame " +
                std::to_string(request.firstFrame);
        return false;
    }
    progress.report(framesRun, true);
    if (output.video() && !encoder.finish(error)) {
        return false;
    }
    if (!output.commit(error)) {
        return false;
    }
    std::fprintf(stderr, "%s: wrote %u frame%s at %u fps to %s\n", programName(), framesWritten,
                 framesWritten == 1 ? "" : "s", request.fps, output.path.string().c_str());
    return true;
}

int renderOffline(const RenderRequest& request) {
    // Ctrl-C and SIGTERM wait until the frame hook sees them, so the render stops between
    // frames and cleans up (render/Console.h).
    holdStops();

    bool ok = false;
    {
        OfflineRender render(request, standardErrorIsTerminal());
        ok = render.output.prepare(render.error);
        if (ok && render.output.container == "gif") {
            warnOfALongGif(request);
        }
        if (ok) {
            // No display and no sound device, whatever the environment says.
            setEnvironment("SDL_VIDEODRIVER", "dummy", true);
            setEnvironment("SDL_AUDIODRIVER", "dummy", true);
            unsigned readings = 0; // the first reading is the start ticks, then one a frame
            DemoOptions options;
            // A plain software screen, never flipped: the same pixels as on a display, without
            // the full-screen mode's scaling of every flip to a desktop that nobody sees.
            options.videoFlags = SDL_SWSURFACE;
            options.flip = false;
            options.readTicks = [&readings, &request] {
                const unsigned reading = readings++;
                return reading == 0 ? 0 : renderFrameTime(reading - 1, request.fps);
            };
            options.onFrame = [&render](const FrameInfo& frame) { render.captureFrame(frame); };
            runDemo(options);
            ok = render.finish();
        }
        if (!ok) {
            render.progress.breakLine();
            std::fprintf(stderr, "%s: %s\n", programName(), render.error.c_str());
        }
    } // a still running ffmpeg, then the staging directory, go here

    releaseStops(); // an interrupt has been answered by the error above
    return ok ? 0 : 1;
}
