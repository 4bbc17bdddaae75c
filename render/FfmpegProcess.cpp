#include "render/FfmpegProcess.h"

#include <fstream>

std::string lastLogLine(const std::string& logPath) {
    std::ifstream log(logPath);
    std::string line;
    std::string last;
    while (std::getline(log, line)) {
        if (line.find_first_not_of(" \t\r") != std::string::npos) {
            last = line;
        }
    }
    return last;
}
