// The video of the offline render: one run of ffmpeg that takes the frames' raw bytes through
// a pipe, encodes them and muxes them with the music, all in one pass.
//
//   .mp4, .mkv   H.264 (x264 preset "veryfast" tuned for animation, CRF 16, 4:2:0 chroma,
//                BT.601 limited range), AAC 192 kb/s
//   .webm        VP9 (CRF 30, 4:2:0 chroma), Opus 192 kb/s
//   --lossless   FFV1 in RGB, 16-bit PCM sound, in .mkv: every frame decodes to the very bytes
//                of the PNG render
//   .gif         no sound; the frames go losslessly (FFV1) into a staged file first, then two
//                more runs of ffmpeg make one 256-colour palette from all of them (palettegen)
//                and map every frame to it (paletteuse, ordered dithering), without ever holding
//                more than a frame in memory
//
// The sound is "music.wav" as the show plays it: from its start, looped, taken from the time of
// the first frame written on. It is cut to the length of the frames asked for, and where the
// show ends before them, where the picture ends: there ffmpeg stops the sound with the audio
// packet that the picture's end falls in, up to some 40 ms later.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <filesystem>
#include <string>

#include "render/FfmpegProcess.h"

struct VideoEncoder {
    std::string container; // ffmpeg's muxer: "mp4", "matroska", "webm" or "gif"
    bool lossless = false; // FFV1 and PCM in place of the lossy codecs (Matroska only)
    unsigned fps = 60;     // frames per second of the video
    FfmpegProcess ffmpeg;  // running from start() to finish(); killed if the render fails

    // Starts ffmpeg for frames of the screen's byte order (24 bits per pixel) at `scale` times
    // its size, writing `videoFile` and its messages to `messagesFile`. `music` is the sound file,
    // or empty for a silent video; `musicStart` the second of it that the first frame shows,
    // `musicLength` the most seconds of it the video can hold. False with `error` set when the
    // screen is not 24-bit or ffmpeg cannot be started.
    bool start(const SDL_Surface* screen, int scale, const std::filesystem::path& music,
               double musicStart, double musicLength, const std::filesystem::path& videoFile,
               const std::filesystem::path& messagesFile, std::string& error);
    // One frame's raw bytes into ffmpeg. False with `error` set when ffmpeg has ended.
    bool send(SDL_Surface* frame, std::string& error);
    // Ends the input and waits for ffmpeg to write the last frames and close the file; for a
    // GIF, then makes it from the staged frames. False with `error` set unless it succeeded.
    bool finish(std::string& error);

    std::filesystem::path gifFile; // a GIF: the file asked for, made by finish(); else empty
    std::filesystem::path logFile; // where ffmpeg's messages go
};
