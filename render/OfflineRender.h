// The offline render: the whole show, frame by frame on a fixed clock, without a display or a
// sound device, into a directory of PNG frames, a video or an animated GIF made by ffmpeg.
//
// Frame k reads k * 1000 / fps milliseconds, rounded down, so every frame time is a whole
// number of milliseconds as in a live run, and the same options give the same frames, byte
// for byte. The jobs around the frame loop each have their own type: RenderOutput stages the
// files and moves them into place, VideoEncoder runs ffmpeg, RenderProgress prints the
// progress line, FrameScaler makes the --scale copy of each frame.
#pragma once

#include <SDL.h>

#include <string>

#include "render/FrameScaler.h"
#include "render/RenderOutput.h"
#include "render/RenderProgress.h"
#include "render/RenderRequest.h"
#include "render/VideoEncoder.h"

struct FrameInfo;

struct OfflineRender {
    RenderRequest request;      // what to make
    RenderOutput output;        // declared before the encoder: ffmpeg ends before the staging goes
    VideoEncoder encoder;       // video: takes the frames
    FrameScaler scaler;         // --scale
    RenderProgress progress;    // the progress line
    std::string error;          // the first failure; empty while all goes well
    unsigned framesRun = 0;     // frames the show has run so far
    unsigned framesWritten = 0; // frames saved or sent to ffmpeg
    bool musicLoaded = false;   // the show found a playable "music.wav"

    OfflineRender(const RenderRequest& renderRequest, bool progressOnTerminal);

    // The frame hook: saves or pipes the frame, reports progress, and ends the run after the
    // last frame asked for, on a failure or when SIGINT or SIGTERM is pending.
    void captureFrame(const FrameInfo& frame);
    // After the run: ends the video and moves the result into place.
    bool finish();
};

// Milliseconds that frame `frame` reads at `fps` frames per second: frame * 1000 / fps,
// rounded down, in 64-bit arithmetic.
Uint32 renderFrameTime(unsigned frame, unsigned fps);

// Frames the whole show runs at `fps` on the render's clock, the end step's frame included:
// frames 0 to renderShowFrames(fps) - 1 exist. Counted without drawing.
unsigned renderShowFrames(unsigned fps);

// Empty when `request`'s --frames range starts inside the show at its fps; else the usage
// error that says where the show ends.
std::string renderRangeError(const RenderRequest& request);

// Runs the render that `request` asks for. 0 when it succeeded; 1 after a one-line error
// on standard error ("demo: ..."), with nothing of the output left behind.
int renderOffline(const RenderRequest& request);
