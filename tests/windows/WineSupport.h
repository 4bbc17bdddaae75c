// The Windows release under Wine: its zip unpacked into a scratch folder, every run of the
// program in a Wine prefix of its own with a time limit, and each prefix's wineserver ended
// by the test that made it.
#pragma once

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/ProgramRun.h"

namespace fs = std::filesystem;

// The release zip's contents in a scratch folder of their own.
struct UnpackedRelease {
    fs::path root;   // the scratch folder, removed afterwards
    fs::path folder; // the release's own folder inside it
    std::string problem;

    explicit UnpackedRelease(const fs::path& zip) {
        char name[] = "/tmp/wine-release-XXXXXX";
        root = mkdtemp(name);
        ProgramRun unzip("unzip", {"-q", zip.string(), "-d", root.string()});
        if (unzip.finish() != 0) {
            problem = "unzip " + zip.string() + ": " + unzip.err;
            return;
        }
        for (const fs::directory_entry& entry : fs::directory_iterator(root)) {
            folder = entry.path();
        }
    }
    ~UnpackedRelease() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    UnpackedRelease(const UnpackedRelease&) = delete;
    UnpackedRelease& operator=(const UnpackedRelease&) = delete;

    fs::path program() const { return folder / "bright-wobble-zoo.exe"; }
};

// The settings every Wine process of a prefix gets: the prefix, no debug channels, no offer
// to install Wine's Mono or Gecko (the release needs neither; the offer is a dialog that
// waits), and a temporary folder beside the prefix, removed with it: the wineserver keeps its
// socket folder there, which it leaves behind when it ends. SDL's drivers are left to SDL's
// own choice on Windows: the tests' headless defaults (SDL_VIDEODRIVER=dummy) are for the
// Linux program.
inline fs::path wineTemporaryFolder(const fs::path& prefix) {
    return prefix.string() + "-tmp";
}
inline std::vector<std::string> wineEnvironment(const fs::path& prefix) {
    return {"WINEPREFIX=" + prefix.string(), "WINEDEBUG=-all", "WINEDLLOVERRIDES=mscoree,mshtml=",
            "TMPDIR=" + wineTemporaryFolder(prefix).string(), "SDL_VIDEODRIVER=",
            "SDL_AUDIODRIVER="};
}

// Ends the wineserver of `prefix` and, with it, every Wine process still running there.
inline void endWineServer(const fs::path& prefix) {
    ProgramRun kill("wineserver", {"-k"}, wineEnvironment(prefix));
    kill.finish();
}

// A fresh Wine prefix: a copy of one that wineboot made for this test process (made once, in
// about 5 s, and holding nothing of the release's), so every run starts from the same empty
// Windows. Removed, its wineserver ended, when it goes.
struct WinePrefix {
    fs::path path;
    std::string problem;

    explicit WinePrefix(const fs::path& parent) {
        static int serial = 0;
        const fs::path& booted = bootedPrefix();
        if (booted.empty()) {
            problem = "wineboot could not make a prefix";
            return;
        }
        path = parent / ("prefix-" + std::to_string(serial++));
        fs::create_directories(wineTemporaryFolder(path));
        ProgramRun copy("cp", {"-a", booted.string(), path.string()});
        if (copy.finish() != 0) {
            problem = "cp: " + copy.err;
        }
    }
    ~WinePrefix() {
        if (!path.empty()) {
            endWineServer(path);
            std::error_code ignored;
            fs::remove_all(path, ignored);
            fs::remove_all(wineTemporaryFolder(path), ignored);
        }
    }
    WinePrefix(const WinePrefix&) = delete;
    WinePrefix& operator=(const WinePrefix&) = delete;

  private:
    struct Booted {
        fs::path root;
        fs::path prefix;
        Booted() {
            char name[] = "/tmp/wine-prefix-XXXXXX";
            root = mkdtemp(name);
            const fs::path made = root / "prefix";
            fs::create_directories(wineTemporaryFolder(made));
            ProgramRun boot("timeout", {"120", "wine", "wineboot", "--init"}, wineEnvironment(made));
            const int status = boot.finish();
            endWineServer(made);
            if (status == 0) {
                prefix = made;
            }
        }
        ~Booted() {
            std::error_code ignored;
            fs::remove_all(root, ignored);
        }
    };
    static const fs::path& bootedPrefix() {
        static const Booted booted;
        return booted.prefix;
    }
};

// The release's program started under Wine from its own folder (as a double-click starts
// it), with `arguments`, a prefix of its own and `seconds` at most; `environment` on top.
struct WineRun {
    WinePrefix prefix;               // declared first, so ended last: after the program
    std::unique_ptr<ProgramRun> run; // `timeout` and, under it, Wine running the program

    WineRun(const UnpackedRelease& release, const fs::path& scratch,
            const std::vector<std::string>& arguments, std::vector<std::string> environment,
            int seconds = 60)
        : prefix(scratch) {
        if (!prefix.problem.empty()) {
            return;
        }
        std::vector<std::string> command = {"-k", "5", std::to_string(seconds), "wine",
                                            release.program().string()};
        command.insert(command.end(), arguments.begin(), arguments.end());
        for (const std::string& setting : wineEnvironment(prefix.path)) {
            environment.push_back(setting);
        }
        const fs::path previous = fs::current_path();
        fs::current_path(release.folder);
        run = std::make_unique<ProgramRun>("timeout", command, environment);
        fs::current_path(previous);
    }
    ProgramRun& program() { return *run; }
};
