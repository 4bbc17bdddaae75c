#include "render/VideoEncoder.h"

#include <cstdio>
#include <initializer_list>
#include <vector>

namespace fs = std::filesystem;

namespace {

// ffmpeg's name for a 24-bit frame's byte order, or "" for any other frame.
std::string rawPixelFormat(const SDL_Surface* frame) {
    const SDL_PixelFormat* format = frame->format;
    if (format->BytesPerPixel != 3) {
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

// The staged files of a GIF, beside it: its frames, losslessly, and its palette.
fs::path gifFrames(const fs::path& gif) {
    return fs::path(gif).concat(".frames.mkv");
}
fs::path gifPalette(const fs::path& gif) {
    return fs::path(gif).concat(".palette.png");
}

// One run of ffmpeg that reads files only, waited for.
bool runFfmpeg(const std::vector<std::string>& arguments, const fs::path& logFile,
               std::string& error) {
    FfmpegProcess pass;
    return pass.start(arguments, false, logFile.string(), error) && pass.finish(error);
}

} // namespace

bool VideoEncoder::start(const SDL_Surface* screen, int scale, const fs::path& music,
                         double musicStart, double musicLength, const fs::path& videoFile,
                         const fs::path& messagesFile, std::string& error) {
    const std::string pixelFormat = rawPixelFormat(screen);
    if (pixelFormat.empty()) {
        error = "the screen is not a surface of 24 bits per pixel";
        return false;
    }
    const bool webm = container == "webm";
    const bool gif = container == "gif";
    logFile = messagesFile;
    std::vector<std::string> arguments;
    // The frames' bytes as they are, one frame after another.
    append(arguments, {"-hide_banner", "-nostats", "-loglevel", "error", "-f", "rawvideo",
                       "-pixel_format", pixelFormat, "-video_size",
                       std::to_string(screen->w * scale) + "x" + std::to_string(screen->h * scale),
                       "-framerate", std::to_string(fps), "-i", "pipe:0"});
    if (!music.empty() && !gif) {
        append(arguments, {"-stream_loop", "-1", "-i", music.string(), "-map", "1:a", "-af",
                           "atrim=start=" + seconds(musicStart) +
                               ":duration=" + seconds(musicLength) + ",asetpts=PTS-STARTPTS",
                           "-shortest"});
        if (lossless) {
            append(arguments, {"-c:a", "pcm_s16le"});
        } else {
            append(arguments, {"-c:a", webm ? "libopus" : "aac", "-b:a", "192k"});
        }
    }
    append(arguments, {"-map", "0:v"});
    if (gif) {
        // The frames as they are; the GIF is made from them at the end.
        gifFile = videoFile;
        append(arguments, {"-c:v", "ffv1", "-level", "3", "-pix_fmt", "bgr0", "-f", "matroska",
                           gifFrames(videoFile).string()});
        return ffmpeg.start(arguments, true, logFile.string(), error);
    }
    if (lossless) {
        // The RGB bytes as they are, packed in 32 bits; every frame a key frame, in 4 slices
        // with checksums, so that an editor seeks anywhere and damage is found.
        append(arguments, {"-c:v", "ffv1", "-level", "3", "-g", "1", "-slices", "4", "-slicecrc",
                           "1", "-pix_fmt", "bgr0"});
    } else {
        if (webm) {
            append(arguments, {"-c:v", "libvpx-vp9", "-crf", "30", "-b:v", "0", "-deadline", "good",
                               "-cpu-used", "4", "-row-mt", "1"});
        } else {
            // "veryfast" tuned for animation at CRF 16 takes half the time of x264's default
            // ("medium" at CRF 18) and measures no worse against the frames (PSNR, every
            // plane); plain "veryfast" at CRF 18 smears moving text (docs/x264-presets.png).
            append(arguments,
                   {"-c:v", "libx264", "-preset", "veryfast", "-tune", "animation", "-crf", "16"});
        }
        // ffmpeg turns RGB into YUV with the BT.601 matrix in limited range; saying so keeps
        // players from guessing BT.709 for the larger sizes of --scale.
        append(arguments,
               {"-pix_fmt", "yuv420p", "-colorspace", "smpte170m", "-color_range", "tv"});
    }
    if (container == "mp4") {
        append(arguments, {"-movflags", "+faststart"}); // playable while it downloads
    }
    append(arguments, {"-f", container, videoFile.string()});
    return ffmpeg.start(arguments, true, logFile.string(), error);
}

bool VideoEncoder::send(SDL_Surface* frame, std::string& error) {
    const bool locked = SDL_MUSTLOCK(frame) && SDL_LockSurface(frame) == 0;
    const Uint8* pixels = static_cast<const Uint8*>(frame->pixels);
    const std::size_t rowBytes = static_cast<std::size_t>(frame->w) * 3;
    bool sent = true;
    if (static_cast<std::size_t>(frame->pitch) == rowBytes) {
        sent = ffmpeg.write(pixels, rowBytes * static_cast<std::size_t>(frame->h));
    } else {
        for (int y = 0; sent && y < frame->h; ++y) {
            sent = ffmpeg.write(pixels + y * frame->pitch, rowBytes);
        }
    }
    if (locked) {
        SDL_UnlockSurface(frame);
    }
    // A closed pipe: ffmpeg has ended, and its exit status and last message say why.
    if (!sent && ffmpeg.finish(error)) {
        error = "ffmpeg stopped taking frames";
    }
    return sent;
}

bool VideoEncoder::finish(std::string& error) {
    if (!ffmpeg.finish(error)) {
        return false;
    }
    if (gifFile.empty()) {
        return true;
    }
    // One palette for the whole GIF, from every pixel of every frame (stats_mode=full), so
    // that colours that show in a few frames only still get their entries; then each frame
    // mapped to it. Ordered (Bayer) dithering keeps the noise still from frame to frame, where
    // error diffusion would make flat areas crawl and the file larger.
    const std::string frames = gifFrames(gifFile).string();
    const std::string palette = gifPalette(gifFile).string();
    const std::vector<std::string> common = {"-hide_banner", "-nostats", "-loglevel", "error"};
    std::vector<std::string> makePalette = common;
    append(makePalette, {"-i", frames, "-vf", "palettegen=stats_mode=full", "-update", "1",
                         "-frames:v", "1", "-f", "image2", palette});
    std::vector<std::string> makeGif = common;
    append(makeGif, {"-i", frames, "-i", palette, "-lavfi", "paletteuse=dither=bayer:bayer_scale=3",
                     "-loop", "0", "-f", "gif", gifFile.string()});
    return runFfmpeg(makePalette, logFile, error) && runFfmpeg(makeGif, logFile, error);
}
