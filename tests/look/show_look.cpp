// show_look: checks the look of the whole show against its reference. Runs the real show
// headless on the offline render's fixed clock at 30 frames a second (frame k reads
// k * 1000 / 30 ms, rounded down), packs every 640x480 frame as R, G, B bytes, rows top to
// bottom without row padding, and compares it with the reference look: one hash a frame in
// tests/look/show-30fps.hashes (3034 frames), the 64-bit FNV-1a of its 480 rows' 64-bit
// FNV-1a hashes (tests/look/FrameCompare.h).
//
//   show_look                          compare with the hashes: exit 0 when every frame equals
//   show_look --update                 rewrite the hashes from this build, on purpose: a change
//                                      to the art or an effect updates them in the same commit
//   show_look --write-reference FILE   also write every frame to the pixel archive FILE
//                                      (37 MB), only when all of them equal the hashes
//   show_look --reference FILE         compare the pixels with the archive FILE
//   any of them with --hashes HASHES   another hashes file than the source tree's
//
// The rule, chosen from the SDL found in the process while the show runs, and printed:
// - exact where sdl12-compat runs on SDL 2: every frame's hash equals the reference; with
//   --reference every pixel too. Any difference fails.
// - tolerant where it runs on sdl2-compat over SDL 3 (libSDL3 loaded), whose alpha blend rounds
//   differently: only with --reference, every frame within 2 levels of 255 in every channel of
//   the archive's, with at most 1 % of its pixels differing at all. Without --reference it
//   fails and says that an archive is needed; --update and --write-reference refuse to run.
// Exit status: 0 the look holds (or the file is written), 1 it does not or a failure, 2 usage.
// It sets the dummy video and audio drivers; it needs no music.wav and runs from anywhere.
//
// The build makes it with the tests (-DBUILD_TESTING=ON) as build/tests/look/show_look; the
// CTest test `look` runs it without options (ctest -L look). An SDL 3 machine is checked with
// an archive made on an SDL 2 machine from the same source (docs/look.md):
//   sdl2-host$ build/tests/look/show_look --write-reference /tmp/show-30fps.look
//   sdl3-host$ build/tests/look/show_look --reference /tmp/show-30fps.look
// Each is one run of the whole show: about 10 to 20 s of CPU.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/DemoContext.h"
#include "render/OfflineRender.h"
#include "show/Demo.h"
#include "tests/look/FrameArchive.h"
#include "tests/look/FrameCompare.h"
#include "tests/look/HashFile.h"
#include "tests/look/LookRule.h"
#include "tests/look/SdlStack.h"

namespace fs = std::filesystem;

namespace {

constexpr unsigned lookFps = 30;
constexpr std::size_t framesListed = 10; // differing frames named in the output, at most

// One run of the show against the reference, filled in by the frame hook.
struct LookRun {
    LookMode mode = LookMode::compare;
    fs::path hashesPath;
    fs::path archivePath;
    std::vector<HashedFrame> reference; // from the hashes file; made afresh by --update
    FrameArchiveWriter writer;
    FrameArchiveReader reader;
    bool tolerant = false;
    std::vector<std::uint8_t> rgb;
    unsigned frames = 0;
    unsigned framesDiffering = 0;
    unsigned framesFailing = 0; // differing beyond what the rule allows
    std::vector<std::string> listed;
    FrameDifference worst;   // over all frames: the largest level, the most pixels
    unsigned worstFrame = 0; // the frame with the most pixels differing
    std::string error;       // a failure that ends the run at once

    void firstFrame(const FrameInfo& frame);
    void check(const FrameInfo& frame);
};

// The reference look, as `show_look --update` writes it.
const char* const referenceHeader =
    "# The reference look of the show: every frame at 30 frames a second (frame k\n"
    "# reads k * 1000 / 30 ms, rounded down), 640x480. One line a frame: the frame,\n"
    "# its clock reading in ms, and its hash: the 64-bit FNV-1a of the 64-bit FNV-1a\n"
    "# hashes of its rows of R, G, B bytes (each 8 bytes little-endian, rows top to\n"
    "# bottom). Made by `show_look --update` on an SDL 2-based stack and checked by\n"
    "# the `look` test (docs/look.md). A change to the art or to an effect changes\n"
    "# these lines: update them on purpose, in the same commit.\n";

void LookRun::firstFrame(const FrameInfo& frame) {
    const SdlStack stack = detectSdlStack();
    std::printf("show_look: %s\n", stack.describe().c_str());
    const LookRule rule = chooseLookRule(stack, mode);
    if (!rule.refusal.empty()) {
        error = rule.refusal;
        return;
    }
    tolerant = rule.tolerant;
    std::printf("show_look: rule: %s\n", rule.reason.c_str());
    if (mode == LookMode::writeReference) {
        writer.open(archivePath, frame.context->screen->w, frame.context->screen->h, error);
    }
    if (mode == LookMode::reference) {
        if (reader.open(archivePath, error) && (reader.width != frame.context->screen->w ||
                                                reader.height != frame.context->screen->h)) {
            error = archivePath.string() + " holds frames of another size";
        }
    }
}

void LookRun::check(const FrameInfo& frame) {
    const unsigned k = frame.frame;
    SDL_Surface* screen = frame.context->screen;
    if (!packRgb(screen, rgb)) {
        error = "a screen of " + std::to_string(screen->format->BitsPerPixel) +
                " bits a pixel, not 24 or 32 with 8 bits a channel";
        return;
    }
    const std::size_t rowBytes = 3 * static_cast<std::size_t>(screen->w);
    const std::uint64_t hash = frameHash(rgb.data(), rowBytes, rgb.size() / rowBytes);
    if (mode == LookMode::update) {
        reference.push_back({frame.time, hash});
        return;
    }
    if (k >= reference.size()) {
        error =
            "the show runs past the reference's " + std::to_string(reference.size()) + " frames";
        return;
    }
    if (frame.time != reference[k].ms) {
        error = "frame " + std::to_string(k) + " reads " + std::to_string(frame.time) +
                " ms, the reference's " + std::to_string(reference[k].ms) + " ms";
        return;
    }
    const std::size_t pixels = rgb.size() / 3;
    std::string line = "frame " + std::to_string(k) + " (" + std::to_string(frame.time) + " ms)";
    const bool differs = hash != reference[k].hash;
    bool fails = differs;
    if (mode == LookMode::reference) {
        if (!reader.next(error)) {
            if (error.empty()) {
                error = "the archive ends at " + std::to_string(k) + " frames";
            }
            return;
        }
        if (frameHash(reader.frame.data(), rowBytes, reader.frame.size() / rowBytes) !=
            reference[k].hash) {
            error = "frame " + std::to_string(k) + " of " + archivePath.string() +
                    " is not the reference's: the archive was made from another reference";
            return;
        }
        const FrameDifference difference = compareRgb(rgb.data(), reader.frame.data(), pixels);
        worst.maxLevels = std::max(worst.maxLevels, difference.maxLevels);
        if (difference.pixelsDiffering > worst.pixelsDiffering) {
            worst.pixelsDiffering = difference.pixelsDiffering;
            worstFrame = k;
        }
        fails = tolerant ? !withinTolerance(difference, pixels) : differs;
        line += ": " + std::to_string(difference.pixelsDiffering) + " of " +
                std::to_string(pixels) + " pixels differ, by up to " +
                std::to_string(difference.maxLevels) + " levels";
    } else {
        line += ": hash " + hashHex(hash) + ", reference " + hashHex(reference[k].hash);
    }
    if (mode == LookMode::writeReference) {
        if (differs) {
            error = line + ": this build's frames are not the reference look, so no archive "
                           "is made of them";
            return;
        }
        writer.add(rgb, error);
    }
    framesDiffering += differs ? 1 : 0;
    framesFailing += fails ? 1 : 0;
    if (fails && listed.size() < framesListed) {
        listed.push_back(line);
    }
}

int usage() {
    std::fputs("usage: show_look [--update | --write-reference FILE | --reference FILE] "
               "[--hashes FILE]\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    LookRun run;
    run.hashesPath = SHOW_LOOK_HASHES;
    int modes = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const bool hasValue = i + 1 < argc;
        if (option == "--update") {
            run.mode = LookMode::update;
            ++modes;
        } else if (option == "--write-reference" && hasValue) {
            run.mode = LookMode::writeReference;
            run.archivePath = argv[++i];
            ++modes;
        } else if (option == "--reference" && hasValue) {
            run.mode = LookMode::reference;
            run.archivePath = argv[++i];
            ++modes;
        } else if (option == "--hashes" && hasValue) {
            run.hashesPath = argv[++i];
        } else {
            return usage();
        }
    }
    if (modes > 1) {
        return usage();
    }
    if (run.mode != LookMode::update && !readHashFile(run.hashesPath, run.reference, run.error)) {
        std::fprintf(stderr, "show_look: %s\n", run.error.c_str());
        return 1;
    }
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);

    // runDemo ends the process with exit(0) when SDL or the screen cannot start: try both
    // first, so that such a machine fails here and never passes for a look that holds.
    if (SDL_Init(SDL_INIT_EVERYTHING) == -1 ||
        SDL_SetVideoMode(screenWidth, screenHeight, 24, SDL_SWSURFACE) == nullptr) {
        std::fprintf(stderr, "show_look: SDL cannot start the show: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Quit();

    // The offline render's clock and screen: the first reading is the start ticks, then
    // frame k reads k * 1000 / 30 ms; a plain software screen, never flipped.
    unsigned readings = 0;
    DemoOptions options;
    options.videoFlags = SDL_SWSURFACE;
    options.flip = false;
    options.readTicks = [&readings] {
        const unsigned reading = readings++;
        return reading == 0 ? 0 : renderFrameTime(reading - 1, lookFps);
    };
    options.onFrame = [&run](const FrameInfo& frame) {
        if (frame.frame == 0) {
            run.firstFrame(frame);
        }
        if (run.error.empty()) {
            run.check(frame);
        }
        if (run.error.empty()) {
            ++run.frames;
        } else {
            frame.context->running = false;
        }
    };
    const auto start = std::chrono::steady_clock::now();
    runDemo(options);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    if (run.error.empty() && run.mode != LookMode::update && run.frames != run.reference.size()) {
        run.error = "the show ran " + std::to_string(run.frames) + " frames, the reference has " +
                    std::to_string(run.reference.size());
    }
    if (run.error.empty() && run.mode == LookMode::reference) {
        // The archive must end with the show: one more read finds its end mark.
        if (run.reader.next(run.error) || !run.error.empty()) {
            run.error = "the archive holds more frames than the show: " +
                        (run.error.empty() ? std::string("not its end mark") : run.error);
        }
    }
    if (run.error.empty() && run.mode == LookMode::update) {
        writeHashFile(run.hashesPath, referenceHeader, run.reference, run.error);
    }
    if (run.error.empty() && run.mode == LookMode::writeReference && run.framesDiffering == 0) {
        run.writer.commit(run.error);
    }
    if (!run.error.empty()) {
        std::fprintf(stderr, "show_look: %s\n", run.error.c_str());
        return 1;
    }

    std::printf("show_look: %u frames at %u fps in %.1f s\n", run.frames, lookFps, seconds);
    if (run.mode == LookMode::update) {
        std::printf("show_look: wrote %s\n", run.hashesPath.c_str());
        return 0;
    }
    if (run.mode == LookMode::writeReference) {
        std::error_code ignored;
        std::printf("show_look: every frame equals %s; wrote %s (%.1f MB)\n",
                    run.hashesPath.c_str(), run.archivePath.c_str(),
                    static_cast<double>(fs::file_size(run.archivePath, ignored)) / 1e6);
        return 0;
    }
    std::printf("show_look: %u of %u frames differ from the reference %s\n", run.framesDiffering,
                run.frames,
                run.mode == LookMode::reference ? run.archivePath.c_str() : run.hashesPath.c_str());
    if (run.mode == LookMode::reference && run.framesDiffering != 0) {
        std::printf("show_look: largest difference %d levels; most pixels differing %zu of "
                    "%zu, in frame %u\n",
                    run.worst.maxLevels, run.worst.pixelsDiffering, run.rgb.size() / 3,
                    run.worstFrame);
    }
    for (const std::string& line : run.listed) {
        std::printf("show_look:   %s\n", line.c_str());
    }
    if (run.framesFailing > run.listed.size()) {
        std::printf("show_look:   ... and %zu more\n", run.framesFailing - run.listed.size());
    }
    if (run.framesFailing != 0) {
        std::printf("show_look: FAILED: %u frames %s (rule: %s). If the change is meant, "
                    "update the reference in the same commit: show_look --update\n",
                    run.framesFailing, run.tolerant ? "beyond the tolerance" : "not equal",
                    run.tolerant ? "tolerant" : "exact");
        return 1;
    }
    std::printf("show_look: the look holds (rule: %s)\n", run.tolerant ? "tolerant" : "exact");
    return 0;
}
