#include "render/FfmpegProcess.h"

// A browser page starts no programs: the page's show never renders (its PNG frames need no
// ffmpeg), and a video asked for gets this line.
FfmpegProcess::~FfmpegProcess() = default;

bool FfmpegProcess::start(const std::vector<std::string>&, bool, const std::string& logFile,
                          std::string& error) {
    logPath = logFile;
    error = "ffmpeg cannot run in a browser page: render a video with the desktop program";
    return false;
}

bool FfmpegProcess::write(const void*, std::size_t) {
    return false;
}

void FfmpegProcess::closeInput() {}

bool FfmpegProcess::finish(std::string& error) {
    error = "ffmpeg cannot run in a browser page";
    return false;
}

void FfmpegProcess::kill() {}
