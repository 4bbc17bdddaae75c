// frames_look: checks a directory of PNG frames, as `demo --render DIR --fps 30` writes them
// (frame_000000.png, frame_000001.png, ...), against a hashes file of the reference look's
// format (docs/look.md): one line a frame, its number, its clock reading in ms and the hash of
// its R, G, B bytes. The rule is exact: every frame's hash equals the file's, and the frames
// are as many as its lines. It checks the Windows program's look, rendered under Wine, against
// tests/look/show-30fps-windows.hashes (tests/look/windows_look.sh), and the Linux releases'
// frames, rendered on other systems, against show-30fps.hashes (scripts/check-linux-release.sh).
//
//   frames_look DIR HASHES            compare: exit 0 when every frame equals its hash
//   frames_look --range DIR HASHES    compare the frames DIR holds (a render's --frames A-B,
//                                     or several): each must equal its line, none be missing
//                                     from the file; the rest of the show is not asked for
//   frames_look --update DIR HASHES   rewrite HASHES from the frames, on purpose
//
// Exit status: 0 the look holds (or HASHES is written), 1 it does not or a failure, 2 usage.
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "render/OfflineRender.h"
#include "tests/look/FrameCompare.h"
#include "tests/look/HashFile.h"

namespace fs = std::filesystem;

namespace {

constexpr unsigned lookFps = 30;
constexpr std::size_t framesListed = 10; // differing frames named in the output, at most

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

// The Windows program's look, as `frames_look --update` writes it.
const char* const windowsHeader =
    "# The look of the Windows program: every frame of the show at 30 frames a\n"
    "# second (frame k reads k * 1000 / 30 ms, rounded down), 640x480, as\n"
    "# `demo.exe --render DIR --fps 30` writes them under Wine with the release's\n"
    "# mingw-w64 (msvcrt). One line a frame: the frame, its clock reading in ms and\n"
    "# its hash, as in show-30fps.hashes. Made by `windows_look.sh --update` and\n"
    "# checked by the `look_windows` test (docs/look.md). Windows' rand() draws\n"
    "# other numbers than glibc's, so the random scenes differ from Linux's.\n";

// The hash of one PNG frame; false with `error` set when it cannot be read or is not 640x480.
bool hashFrame(const fs::path& path, std::vector<std::uint8_t>& rgb, std::uint64_t& hash,
               std::string& error) {
    SDL_Surface* picture = IMG_Load(path.string().c_str());
    if (picture == nullptr) {
        error = "cannot read " + path.string() + ": " + IMG_GetError();
        return false;
    }
    const bool packed = picture->w == 640 && picture->h == 480 && packRgb(picture, rgb);
    SDL_FreeSurface(picture);
    if (!packed) {
        error = path.string() + " is not a 640x480 frame of 8-bit R, G, B";
        return false;
    }
    hash = frameHash(rgb.data(), 640 * 3, 480);
    return true;
}

int usage() {
    std::fputs("usage: frames_look [--update | --range] DIR HASHES\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc == 4 ? argv[1] : "";
    const bool update = mode == "--update";
    const bool range = mode == "--range";
    if (argc != 3 && !update && !range) {
        return usage();
    }
    const fs::path directory = argv[argc - 2];
    const fs::path hashesPath = argv[argc - 1];
    std::string error;
    std::vector<HashedFrame> reference;
    if (!update && !readHashFile(hashesPath, reference, error)) {
        std::fprintf(stderr, "frames_look: %s\n", error.c_str());
        return 1;
    }

    // The frames from 0 on, as a whole render writes them; with --range every frame there.
    std::vector<unsigned> numbers;
    if (range) {
        std::error_code failure;
        for (const fs::directory_entry& entry : fs::directory_iterator(directory, failure)) {
            unsigned k = 0;
            if (frameNumber(entry.path().filename().string(), k)) {
                numbers.push_back(k);
            }
        }
        std::sort(numbers.begin(), numbers.end());
    } else {
        for (unsigned k = 0;; ++k) {
            char name[32];
            std::snprintf(name, sizeof name, "frame_%06u.png", k);
            if (!fs::exists(directory / name)) {
                break;
            }
            numbers.push_back(k);
        }
    }
    std::vector<HashedFrame> frames; // frames[i] is frame numbers[i]
    std::vector<std::uint8_t> rgb;
    for (const unsigned k : numbers) {
        char name[32];
        std::snprintf(name, sizeof name, "frame_%06u.png", k);
        std::uint64_t hash = 0;
        if (!hashFrame(directory / name, rgb, hash, error)) {
            std::fprintf(stderr, "frames_look: %s\n", error.c_str());
            return 1;
        }
        frames.push_back({renderFrameTime(k, lookFps), hash});
    }
    if (frames.empty()) {
        std::fprintf(stderr, "frames_look: no frame_%s.png in %s\n", range ? "NNNNNN" : "000000",
                     directory.string().c_str());
        return 1;
    }
    if (range && numbers.back() >= reference.size()) {
        std::fprintf(stderr, "frames_look: frame %u lies past the %zu frames of %s\n",
                     numbers.back(), reference.size(), hashesPath.string().c_str());
        return 1;
    }
    if (update) {
        if (!writeHashFile(hashesPath, windowsHeader, frames, error)) {
            std::fprintf(stderr, "frames_look: %s\n", error.c_str());
            return 1;
        }
        std::printf("frames_look: wrote %zu frames to %s\n", frames.size(),
                    hashesPath.string().c_str());
        return 0;
    }

    std::size_t differing = 0;
    std::vector<std::string> listed;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const HashedFrame& frame = frames[i];
        const unsigned k = numbers[i];
        if (k >= reference.size()) {
            break; // past the reference: the count check below fails
        }
        if (frame.hash != reference[k].hash || frame.ms != reference[k].ms) {
            ++differing;
            if (listed.size() < framesListed) {
                listed.push_back("frame " + std::to_string(k) + " (" + std::to_string(frame.ms) +
                                 " ms): hash " + hashHex(frame.hash) + ", reference " +
                                 hashHex(reference[k].hash));
            }
        }
    }
    std::printf("frames_look: %zu frames in %s, %zu in %s; %zu differ\n", frames.size(),
                directory.string().c_str(), reference.size(), hashesPath.string().c_str(),
                differing);
    for (const std::string& line : listed) {
        std::printf("frames_look:   %s\n", line.c_str());
    }
    if (differing > listed.size()) {
        std::printf("frames_look:   ... and %zu more\n", differing - listed.size());
    }
    if (differing != 0 || (!range && frames.size() != reference.size())) {
        if (range) {
            std::printf("frames_look: FAILED: the frames are not those of %s\n",
                        hashesPath.string().c_str());
            return 1;
        }
        std::printf("frames_look: FAILED: the frames are not the look of %s. If the change is "
                    "meant, update it in the same commit: windows_look.sh --update\n",
                    hashesPath.string().c_str());
        return 1;
    }
    std::printf("frames_look: the look holds (rule: exact)\n");
    return 0;
}
