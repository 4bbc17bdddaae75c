// Where the offline render goes: a directory of numbered PNG frames or one video or GIF file.
// Everything is written under a hidden staging directory beside the output, on the same file
// system, and moved into place by renaming only when the render has succeeded, so a failure or
// an interrupt leaves nothing half-written behind.
#pragma once

#include <filesystem>
#include <string>

struct RenderOutput {
    std::filesystem::path path;    // the directory or video file asked for
    std::string container;         // "mp4", "matroska", "webm", "gif"; "" for frames
    bool force = false;            // an existing, non-empty output may be replaced
    std::filesystem::path staging; // absolute; empty until prepare() succeeds and after commit()

    // `renderPath` as given on the command line; "frames/" names the directory "frames".
    RenderOutput(const std::string& renderPath, bool replace);
    RenderOutput(const RenderOutput&) = delete;
    RenderOutput& operator=(const RenderOutput&) = delete;
    // Removes the staging directory, and all in it, of a render that did not finish.
    ~RenderOutput();

    bool video() const { return !container.empty(); }

    // Checks the output and makes the staging directory. False with `error` set when the
    // output exists and is not empty (without --force), is of the wrong kind, or its directory
    // cannot be written.
    bool prepare(std::string& error);

    // A file in the staging directory.
    std::filesystem::path staged(const std::string& name) const;
    // The staged file of frame `frame`: "frame_000123.png". Six digits hold every frame of the
    // show up to 1000 frames per second.
    std::filesystem::path stagedFrame(unsigned frame) const;
    // The staged file the video is written to.
    std::filesystem::path stagedVideo() const;

    // Moves the finished render into place: the video file, or the frames into the directory
    // (replacing the frame files of an earlier render there; other files stay). False with
    // `error` set when it cannot.
    bool commit(std::string& error);
};

// What the staging needs of the system (RenderOutputPosix.cpp, RenderOutputWindows.cpp).
//
// Makes a directory of a name no other has: `pattern`, whose last six characters ("XXXXXX")
// are replaced, for the owner alone where the system has owners. The directory made; empty
// with `error` set (the system's reason) when it cannot.
std::filesystem::path makeUniqueDirectory(const std::string& pattern, std::string& error);
// Gives such a directory the permissions a new directory gets here (all the umask allows, on
// Linux); Windows' folders take theirs from the folder they are in already.
void giveUsualPermissions(const std::filesystem::path& directory);
