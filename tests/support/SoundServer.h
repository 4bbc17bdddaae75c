// A private sound server for sound tests: PulseAudio, or PipeWire with its PulseAudio front
// (pipewire-pulse, with WirePlumber to link the streams and a D-Bus of its own for it), each
// with a null sink (it plays to nothing, on the system clock) whose monitor source gives back
// every sample played, and its sockets in its own runtime directory. Clients reach either
// through the PulseAudio protocol. Nothing of a desktop's own servers is touched; every
// process is ended by its PID, the last started first.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ProgramRun.h"

enum class SoundServerKind { pulseAudio, pipeWire };

// The rate of the graph and the null sink: the demo's own (44.1 kHz, so nothing is resampled
// on the way to the monitor), or whatever the server does by default (PipeWire: 48 kHz), as
// on a viewer's desktop.
enum class SoundServerRate { demos, serversDefault };

struct SoundServer {
    static constexpr const char* sinkName = "demo";
    SoundServerKind kind;
    std::filesystem::path directory;                  // runtime directory, config and sockets
    std::vector<std::unique_ptr<ProgramRun>> daemons; // in the order started
    bool ready = false;  // answered `pactl info` within 10 s, and its null sink is the default
    std::string problem; // what went wrong when not ready
    bool demosRate;

    // `directory` must exist and be private to this server.
    SoundServer(SoundServerKind kind_, const std::filesystem::path& runtimeDirectory,
                SoundServerRate rate = SoundServerRate::demos)
        : kind(kind_), directory(runtimeDirectory), demosRate(rate == SoundServerRate::demos) {
        if (kind == SoundServerKind::pulseAudio) {
            std::ofstream out(directory / "server.pa");
            // 44.1 kHz, signed 16-bit, stereo: the demo's own format, so nothing resamples
            // or converts what it plays on the way to the monitor.
            out << "load-module module-null-sink sink_name=" << sinkName
                << (demosRate ? " rate=44100 channels=2 format=s16le" : "") << "\n"
                << "load-module module-native-protocol-unix socket=" << socket().string()
                << " auth-anonymous=1\n"
                << "set-default-sink " << sinkName << "\n";
        } else {
            start("dbus-daemon",
                  {"--session", "--address=" + busAddress(), "--nofork", "--nopidfile"});
            waitForFile(directory / "bus");
            const std::filesystem::path dropIns = directory / ".config/pipewire/pipewire.conf.d";
            std::filesystem::create_directories(dropIns);
            // The graph at the demo's rate, so that nothing is resampled on the way.
            if (demosRate) {
                std::ofstream(dropIns / "rate.conf")
                    << "context.properties = {\n    default.clock.rate = 44100\n"
                    << "    default.clock.allowed-rates = [ 44100 ]\n}\n";
            }
            // The null sink comes with the graph, before any client can connect, as a sound
            // card is there when a desktop's server starts. Made after the start (pactl
            // load-module), a client that connected in between (the demo opening its device
            // again the moment the restarted server answers) began on the server's stand-in
            // sink, auto_null, and was moved to the null sink when it came: a move the test
            // then measured with the program. PipeWire mixes in 32-bit float, which carries
            // every 16-bit sample unchanged.
            std::ofstream(dropIns / "sink.conf")
                << "context.objects = [\n    { factory = adapter\n      args = {\n"
                << "        factory.name = support.null-audio-sink\n"
                << "        node.name = \"" << sinkName << "\"\n"
                << "        node.description = \"" << sinkName << "\"\n"
                << "        media.class = Audio/Sink\n"
                << "        object.linger = true\n"
                << "        audio.position = [ FL FR ]\n"
                << "        monitor.channel-volumes = true\n"
                << (demosRate ? "        audio.rate = 44100\n        audio.format = S16LE\n" : "")
                << "      }\n    }\n]\n";
            // No Bluetooth: the null sink is all the test plays to, and WirePlumber's Bluetooth
            // monitor follows the seat through logind, without which (a container, a chroot)
            // WirePlumber 0.4 ends at once. 0.4 reads the Lua file, 0.5 the profile.
            const std::filesystem::path wirePlumber = directory / ".config/wireplumber";
            std::filesystem::create_directories(wirePlumber / "bluetooth.lua.d");
            std::ofstream(wirePlumber / "bluetooth.lua.d/51-no-bluetooth.lua")
                << "bluez_monitor.enabled = false\n";
            std::filesystem::create_directories(wirePlumber / "wireplumber.conf.d");
            std::ofstream(wirePlumber / "wireplumber.conf.d/no-bluetooth.conf")
                << "wireplumber.profiles = {\n    main = {\n        monitor.bluez = disabled\n"
                << "        monitor.bluez.seat-monitoring = disabled\n    }\n}\n";
        }
        ready = startServer();
    }
    ~SoundServer() {
        for (auto it = daemons.rbegin(); it != daemons.rend(); ++it) {
            ProgramRun& daemon = **it;
            if (daemon.pid > 0 && !daemon.ended()) {
                kill(daemon.pid, SIGTERM);
                if (!daemon.endsWithin(std::chrono::seconds(5))) {
                    kill(daemon.pid, SIGKILL);
                }
            }
            daemon.finish();
        }
    }
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;

    static const char* nameOf(SoundServerKind kind) {
        return kind == SoundServerKind::pulseAudio ? "PulseAudio" : "PipeWire";
    }
    const char* name() const { return nameOf(kind); }

    // The server's programs, as the packages install them.
    static std::vector<std::string> programs(SoundServerKind kind) {
        if (kind == SoundServerKind::pulseAudio) {
            return {"pulseaudio", "pactl"};
        }
        return {"pipewire", "wireplumber", "pipewire-pulse", "dbus-daemon", "pactl"};
    }
    // The first of them not on the PATH; empty when all are there.
    static std::string missingProgram(SoundServerKind kind) {
        const char* path = std::getenv("PATH");
        for (const std::string& program : programs(kind)) {
            bool found = false;
            std::string directories = path != nullptr ? path : "";
            for (std::size_t from = 0; !found && from <= directories.size();) {
                const std::size_t end = std::min(directories.find(':', from), directories.size());
                const std::filesystem::path candidate =
                    std::filesystem::path(directories.substr(from, end - from)) / program;
                found = access(candidate.c_str(), X_OK) == 0;
                from = end + 1;
            }
            if (!found) {
                return program;
            }
        }
        return "";
    }

    std::filesystem::path socket() const {
        return kind == SoundServerKind::pulseAudio ? directory / "native"
                                                   : directory / "pulse" / "native";
    }
    // The server as PULSE_SERVER and pa_context_connect take it.
    std::string serverAddress() const { return "unix:" + socket().string(); }
    std::string busAddress() const { return "unix:path=" + (directory / "bus").string(); }

    // For every client of this server (and the server itself): its socket, its own D-Bus, and
    // a home and runtime directory of its own, so no client looks for, starts or writes to
    // another.
    std::vector<std::string> environment() const {
        const std::string dir = directory.string();
        return {"PULSE_SERVER=" + serverAddress(),
                "PULSE_RUNTIME_PATH=" + dir + "/pulse",
                "XDG_RUNTIME_DIR=" + dir,
                "PIPEWIRE_RUNTIME_DIR=" + dir,
                "DBUS_SESSION_BUS_ADDRESS=" + busAddress(),
                "HOME=" + dir};
    }

    // The server's own processes, not its D-Bus: what a restart or a stop takes.
    std::vector<pid_t> serverPids() const {
        std::vector<pid_t> pids;
        for (const auto& daemon : daemons) {
            if (daemon->program != "dbus-daemon") {
                pids.push_back(daemon->pid);
            }
        }
        return pids;
    }

    // The server killed (SIGKILL, the last started first), as by a crash or a restart; its
    // sockets are left for the next one to take, as a killed server leaves them.
    void killServer() {
        for (auto it = daemons.rbegin(); it != daemons.rend(); ++it) {
            if ((*it)->program != "dbus-daemon") {
                ::kill((*it)->pid, SIGKILL);
                (*it)->finish();
            }
        }
        std::erase_if(daemons, [](const auto& daemon) { return daemon->program != "dbus-daemon"; });
        ready = false;
    }

    // After killServer(): the server started again on the same sockets, with its null sink the
    // default again. `ready` as at the start.
    bool startServer() {
        problem.clear();
        if (kind == SoundServerKind::pulseAudio) {
            start("pulseaudio", {"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                                 "--log-target=stderr", "-F", (directory / "server.pa").string()});
            ready = answers();
        } else {
            // A killed PipeWire leaves its socket file; the new one takes it over, but is not
            // listening until it has.
            std::filesystem::remove(directory / "pipewire-0");
            start("pipewire", {});
            waitForFile(directory / "pipewire-0");
            start("wireplumber", {});
            start("pipewire-pulse", {});
            ready = answers() && waitForDefaultSink();
        }
        if (!ready && problem.empty()) {
            problem = "the sound server did not answer";
        }
        for (const auto& daemon : daemons) {
            if (!ready && daemon->ended()) {
                problem += "; " + daemon->err.substr(0, 600);
            }
        }
        return ready;
    }

  private:
    void start(const std::string& program, const std::vector<std::string>& arguments) {
        daemons.push_back(std::make_unique<ProgramRun>(program, arguments, environment()));
    }
    bool anyEnded() const {
        for (const auto& daemon : daemons) {
            if (daemon->ended()) {
                return true;
            }
        }
        return false;
    }
    bool waitForFile(const std::filesystem::path& path) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!std::filesystem::exists(path) && !anyEnded() &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return std::filesystem::exists(path);
    }
    bool answers() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!anyEnded() && std::chrono::steady_clock::now() < deadline) {
            ProgramRun info("pactl", {"info"}, environment());
            if (info.finish() == 0) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    // WirePlumber makes the new sink the default once it has seen it; asked, too, in case.
    bool waitForDefaultSink() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!anyEnded() && std::chrono::steady_clock::now() < deadline) {
            ProgramRun set("pactl", {"set-default-sink", sinkName}, environment());
            set.finish();
            ProgramRun info("pactl", {"get-default-sink"}, environment());
            if (info.finish() == 0 && info.out.starts_with(sinkName)) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        problem = "the null sink did not become the default";
        return false;
    }
};
