// The offline render: the whole show, frame by frame on a fixed clock, without a display or a
// sound device, into a directory of PNG frames or a video made by ffmpeg.
//
// Frame k reads k * 1000 / fps milliseconds, rounded down, so every frame time is a whole
// number of milliseconds as in a live run, and the same options give the same frames, byte
// for byte. Everything is written under a hidden staging directory beside the output and
// moved into place only when the render has succeeded, so a failure or an interrupt (Ctrl-C,
// SIGTERM) leaves nothing half-written behind.
//
// A video is made in two runs of ffmpeg: the raw frames (the screen's own bgr24 bytes) go
// through a pipe into an H.264 (VP9 for .webm) stream, which is then muxed with "music.wav"
// from the working directory, looped as in the show and trimmed to the video's length.
#pragma once

#include <SDL.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "player/CommandLine.h"
#include "player/FfmpegProcess.h"

struct FrameInfo;

struct OfflineRender {
    CommandLine command;             // the --render options
    std::filesystem::path output;    // the directory or video file asked for
    bool video = false;              // output ends in .mp4, .mkv or .webm
    std::filesystem::path staging;   // hidden directory beside the output; empty if none
    FfmpegProcess encoder;           // video: takes the raw frames
    std::string error;               // the first failure; empty while all goes well
    unsigned framesRun = 0;          // frames the show has run so far
    unsigned framesWritten = 0;      // frames saved or sent to ffmpeg
    bool musicLoaded = false;        // the show found a playable "music.wav"
    unsigned estimatedFrames = 0;    // for the progress line
    bool progressOnTerminal = false; // standard error is a terminal: one line, redrawn
    std::chrono::steady_clock::time_point started;      // wall clock at the first frame
    std::chrono::steady_clock::time_point lastProgress; // when the progress line was last shown

    explicit OfflineRender(const CommandLine& renderCommand);
    OfflineRender(const OfflineRender&) = delete;
    OfflineRender& operator=(const OfflineRender&) = delete;
    // Removes the staging directory of a render that did not finish.
    ~OfflineRender();

    // Checks the output and makes the staging directory. False with `error` set when the
    // output exists and is not empty (without --force), or cannot be written.
    bool prepare();
    // The frame hook: saves or pipes the frame, reports progress, and ends the run after the
    // last frame asked for, on a failure or when SIGINT or SIGTERM is pending.
    void captureFrame(const FrameInfo& frame);
    // Video: starts ffmpeg on the first frame, once the screen's byte order is known.
    void startEncoder(const SDL_Surface* screen);
    // Video: one frame's raw bytes into ffmpeg.
    void sendFrame(SDL_Surface* screen);
    // After the run: ends the video, muxes the sound and moves the result into place.
    bool finish();
    // One progress line on standard error; `done` ends it.
    void reportProgress(bool done);
};

// Milliseconds that frame `frame` reads at `fps` frames per second: frame * 1000 / fps,
// rounded down, in 64-bit arithmetic.
Uint32 renderFrameTime(unsigned frame, unsigned fps);

// Runs the render that `command` asks for. 0 when it succeeded; 1 after a one-line error
// on standard error ("demo: ..."), with nothing of the output left behind.
int renderOffline(const CommandLine& command);
