/*
 * Builds a render in a hidden directory and puts it in place by renaming. The constructor settles
 * from the name whether the result is a video or a directory of frames, and the later steps branch
 * on that. prepare() must come first: it checks the target and sets `staging`, from which the
 * staged names are built. commit() then moves the result out, and the destructor removes whatever
 * `staging` still names, after success and failure alike.
 */
#include "render/RenderOutput.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace fs = std::filesystem;

namespace {

// The video container for an output name, or "" for a directory of frames.
std::string containerFor(const fs::path& path) {
    std::string extension = path.extension().string();
    // Lower case, so that "Clip.MP4" counts as mp4. The parameter is unsigned char because
    // std::tolower is undefined for most negative values.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".mp4") {
        return "mp4";
    }
    if (extension == ".mkv") {
        return "matroska";
    }
    if (extension == ".webm") {
        return "webm";
    }
    if (extension == ".gif") {
        return "gif";
    }
    return "";
}

bool isFrameFileName(const std::string& name) {
    // commit() deletes by this test, so the match is exact: 6 characters of prefix, 6 digits, 4 of
    // ending. The length is checked first, which keeps begin() + 12 within the name.
    // "frame_000123.png" passes, "frame_12.png" does not.
    return name.size() == 16 && name.starts_with("frame_") && name.ends_with(".png") &&
           std::all_of(name.begin() + 6, name.begin() + 12,
                       [](unsigned char c) { return std::isdigit(c) != 0; });
}

} // namespace

RenderOutput::RenderOutput(const std::string& renderPath, bool replace)
    : path(renderPath), force(replace) {
    // "frames.mp4/" is a directory of frames, whatever its ending.
    const bool directory = !path.has_filename() && path.has_parent_path();
    if (directory) {
        // "frames/" has an empty file name and the parent "frames"; prepare() needs that last name
        // to build the hidden one.
        path = path.parent_path();
    }
    container = directory ? "" : containerFor(path);
}

RenderOutput::~RenderOutput() {
    if (!staging.empty()) {
        std::error_code ignored;
        fs::remove_all(staging, ignored);
    }
}

bool RenderOutput::prepare(std::string& error) {
    std::error_code failure;
    const fs::file_status status = fs::status(path, failure);
    if (fs::exists(status)) {
        if (video() && fs::is_directory(status)) {
            error = path.string() + " is a directory, not a video file";
            return false;
        }
        if (!video() && !fs::is_directory(status)) {
            error = path.string() + " exists and is not a directory (a video needs the "
                                    "extension .mp4, .mkv, .webm or .gif)";
            return false;
        }
        // True for a directory without entries and for a file of zero bytes, so either is accepted
        // without --force.
        const bool empty = fs::is_empty(path, failure);
        if (failure) {
            error = "cannot read " + path.string() + ": " + failure.message();
            return false;
        }
        if (!empty && !force) {
            error = path.string() + " exists and is not empty (--force replaces it)";
            return false;
        }
    }

    const fs::path parent = path.has_parent_path() ? path.parent_path() : fs::path(".");
    // "out/clip.mp4" gives the pattern "out/.clip.mp4.partial-XXXXXX"; a bare "clip.mp4" is staged
    // in the working directory.
    std::string hidden = path.filename().string();
    hidden.insert(hidden.begin(), '.');
    hidden.append(".partial-XXXXXX");
    std::string reason;
    const fs::path made = makeUniqueDirectory((parent / hidden).string(), reason);
    if (made.empty()) {
        error = "cannot write to " + parent.string() + ": " + reason;
        return false;
    }
    // Absolute, so that ffmpeg never reads a name such as "pipe:/x.mp4" as a protocol.
    staging = fs::absolute(made, failure);
    return true;
}

fs::path RenderOutput::staged(const std::string& name) const {
    return staging / name;
}

fs::path RenderOutput::stagedFrame(unsigned frame) const {
    char name[32];
    // Frame 7 becomes "frame_000007.png": the zeros make name order match frame order, and
    // isFrameFileName() looks for exactly six digits.
    std::snprintf(name, sizeof name, "frame_%06u.png", frame);
    return staging / name;
}

fs::path RenderOutput::stagedVideo() const {
    return staging / ("render" + path.extension().string());
}

bool RenderOutput::commit(std::string& error) {
    std::error_code failure;
    if (video()) {
        // The rename replaces an existing file, which prepare() let through only if empty or
        // forced. The log stays in the staging directory and goes with it.
        fs::rename(stagedVideo(), path, failure);
    } else if (!fs::exists(path)) {
        // A new directory: the staging directory becomes it, with the usual permissions.
        giveUsualPermissions(staging);
        fs::rename(staging, path, failure);
        if (!failure) {
            // The directory now bears its final name, so the destructor must have nothing left to
            // remove.
            staging.clear();
        }
    } else {
        // An empty directory, or one whose earlier frames --force replaces: the old frame
        // files go, other files stay, the new frames move in.
        for (const fs::directory_entry& entry : fs::directory_iterator(path, failure)) {
            if (isFrameFileName(entry.path().filename().string())) {
                fs::remove(entry.path(), failure);
            }
        }
        for (const fs::directory_entry& entry : fs::directory_iterator(staging, failure)) {
            fs::rename(entry.path(), path / entry.path().filename(), failure);
            if (failure) {
                // Another rename would overwrite `failure` and could hide this one.
                break;
            }
        }
    }
    if (failure) {
        error = "cannot move the render to " + path.string() + ": " + failure.message();
        return false;
    }
    return true;
}
