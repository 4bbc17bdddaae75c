// frames_look: checks frames that a build of the program rendered (`--render DIR/ --fps 30`,
// all of them or a range) against the reference look, for a program this build did not make:
// a release run on another system. Each frame_NNNNNN.png in DIR is decoded to R, G, B bytes
// and its hash (FrameCompare.h) compared with frame NNNNNN of the hashes file.
//
//   frames_look DIR [--hashes HASHES] [--all]
//
// --all: DIR must hold every frame of the reference, not only a range. Prints how many frames
// were compared and names the first ones that differ.
// Exit status: 0 every frame equals the reference (and there was at least one); 1 a frame
// differs, cannot be read, is not 640x480 or lies past the reference, or frames are missing
// with --all; 2 usage.
#include <png.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/look/FrameCompare.h"
#include "tests/look/ReferenceHashes.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t framesListed = 10;

// The frame number of a render's file name, frame_NNNNNN.png; false for any other name.
bool frameNumber(const std::string& name, unsigned& frame) {
    if (name.size() != 16 || name.compare(0, 6, "frame_") != 0 ||
        name.compare(12, 4, ".png") != 0) {
        return false;
    }
    frame = 0;
    for (std::size_t i = 6; i < 12; ++i) {
        if (name[i] < '0' || name[i] > '9') {
            return false;
        }
        frame = frame * 10 + static_cast<unsigned>(name[i] - '0');
    }
    return true;
}

// The PNG at `path` as R, G, B bytes, 640x480; false with `error` otherwise.
bool readFrame(const fs::path& path, std::vector<std::uint8_t>& rgb, std::string& error) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        error = path.string() + ": " + image.message;
        return false;
    }
    if (image.width != 640 || image.height != 480) {
        error = path.string() + ": " + std::to_string(image.width) + "x" +
                std::to_string(image.height) + ", not 640x480";
        png_image_free(&image);
        return false;
    }
    image.format = PNG_FORMAT_RGB;
    rgb.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) {
        error = path.string() + ": " + image.message;
        return false;
    }
    return true;
}

int usage() {
    std::fputs("usage: frames_look DIR [--hashes HASHES] [--all]\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    fs::path directory;
    fs::path hashesPath = SHOW_LOOK_HASHES;
    bool all = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--hashes" && i + 1 < argc) {
            hashesPath = argv[++i];
        } else if (option == "--all") {
            all = true;
        } else if (!option.starts_with("--") && directory.empty()) {
            directory = option;
        } else {
            return usage();
        }
    }
    if (directory.empty()) {
        return usage();
    }
    std::vector<ReferenceFrame> reference;
    std::string error;
    if (!readHashes(hashesPath, reference, error)) {
        std::fprintf(stderr, "frames_look: %s\n", error.c_str());
        return 1;
    }
    std::vector<unsigned> frames;
    std::error_code failure;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory, failure)) {
        unsigned frame = 0;
        if (frameNumber(entry.path().filename().string(), frame)) {
            frames.push_back(frame);
        }
    }
    if (failure) {
        std::fprintf(stderr, "frames_look: cannot read %s: %s\n", directory.c_str(),
                     failure.message().c_str());
        return 1;
    }
    if (frames.empty()) {
        std::fprintf(stderr, "frames_look: no frame_NNNNNN.png in %s\n", directory.c_str());
        return 1;
    }
    std::sort(frames.begin(), frames.end());

    std::vector<std::uint8_t> rgb;
    unsigned differing = 0;
    std::vector<std::string> listed;
    for (const unsigned frame : frames) {
        if (frame >= reference.size()) {
            std::fprintf(stderr, "frames_look: frame %u lies past the reference's %zu frames\n",
                         frame, reference.size());
            return 1;
        }
        char name[32];
        std::snprintf(name, sizeof name, "frame_%06u.png", frame);
        if (!readFrame(directory / name, rgb, error)) {
            std::fprintf(stderr, "frames_look: %s\n", error.c_str());
            return 1;
        }
        const std::uint64_t hash = frameHash(rgb.data(), 3 * 640, 480);
        if (hash != reference[frame].hash) {
            ++differing;
            if (listed.size() < framesListed) {
                char line[96];
                std::snprintf(line, sizeof line, "frame %u: hash %016" PRIx64 ", reference %016" PRIx64,
                              frame, hash, reference[frame].hash);
                listed.push_back(line);
            }
        }
    }
    for (const std::string& line : listed) {
        std::printf("frames_look: %s\n", line.c_str());
    }
    std::printf("frames_look: %u of %zu frames (%u to %u) differ from the reference %s\n",
                differing, frames.size(), frames.front(), frames.back(), hashesPath.c_str());
    if (all && frames.size() != reference.size()) {
        std::fprintf(stderr, "frames_look: %zu frames, the reference has %zu\n", frames.size(),
                     reference.size());
        return 1;
    }
    return differing == 0 ? 0 : 1;
}
