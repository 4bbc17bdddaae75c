// A private Wayland desktop for the program's tests: a headless sway (wlroots, software
// rendering) with XWayland, screenshots by grim, and a virtual pointer and keyboard of the
// test's own. sway refuses to run as root, so a test run by root runs the compositor, the
// program and the tools as the unprivileged user `waylandTestUser`, which
// scripts/install-deps.sh --test creates; the program and music.wav are copied for it to a
// directory it can read.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ProgramRun.h"
#include "tests/support/XDisplay.h"

constexpr const char* waylandTestUser = "bwz-desktop";

// Who runs the desktop: this process's own user, or waylandTestUser when that is root.
struct DesktopUser {
    bool switchUser = false; // this process is root
    uid_t uid = 0;
    gid_t gid = 0;
    bool found = false; // false: root, and the user is missing

    static DesktopUser find() {
        DesktopUser user;
        user.switchUser = geteuid() == 0;
        if (!user.switchUser) {
            user.uid = geteuid();
            user.gid = getegid();
            user.found = true;
            return user;
        }
        if (const passwd* entry = getpwnam(waylandTestUser); entry != nullptr) {
            user.uid = entry->pw_uid;
            user.gid = entry->pw_gid;
            user.found = true;
        }
        return user;
    }

    // The command line that runs `program` as this user, in `directory`, with exactly
    // `environment` (no setting of the test's own leaks in: CTest's dummy video driver, for one).
    std::vector<std::string> command(const std::string& program,
                                     const std::vector<std::string>& arguments,
                                     const std::vector<std::string>& environment,
                                     const std::string& directory) const {
        std::vector<std::string> line;
        if (switchUser) {
            line = {"setpriv",
                    "--reuid=" + std::to_string(uid),
                    "--regid=" + std::to_string(gid),
                    "--clear-groups",
                    "--pdeathsig=KILL", // goes with the test, even if the test crashes
                    "--"};
        }
        line.insert(line.end(), {"env", "-i", "-C", directory, "PATH=/usr/local/bin:/usr/bin:/bin"});
        line.insert(line.end(), environment.begin(), environment.end());
        line.push_back(program);
        line.insert(line.end(), arguments.begin(), arguments.end());
        return line;
    }
};

// A started program from a command line as DesktopUser::command gives it.
inline std::unique_ptr<ProgramRun> startCommand(const std::vector<std::string>& line) {
    return std::make_unique<ProgramRun>(line[0],
                                        std::vector<std::string>(line.begin() + 1, line.end()));
}

// A directory everybody can read, with copies of the program and music.wav.
struct ProgramStage {
    std::filesystem::path path;
    std::filesystem::path demo;

    ProgramStage() {
        char name[] = "/tmp/demo-wayland-stage-XXXXXX";
        path = mkdtemp(name);
        chmod(path.c_str(), 0755);
        demo = path / "demo";
        std::filesystem::copy_file(DEMO_BINARY, demo);
        std::filesystem::copy_file(std::filesystem::path(DEMO_BUILD_DIR) / "music.wav",
                                   path / "music.wav");
        chmod(demo.c_str(), 0755);
        chmod((path / "music.wav").c_str(), 0644);
    }
    ~ProgramStage() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

// A PPM image (P6, 8 bits) as 0xRRGGBB pixels; empty when it is none.
inline Screenshot readPpm(const std::string& bytes) {
    std::istringstream in(bytes);
    std::string magic;
    int maxValue = 0;
    Screenshot shot;
    in >> magic >> shot.width >> shot.height >> maxValue;
    in.get();
    if (magic != "P6" || maxValue != 255 || shot.width <= 0 || shot.height <= 0) {
        return {};
    }
    const std::size_t size = static_cast<std::size_t>(shot.width) * static_cast<std::size_t>(shot.height);
    const std::size_t start = static_cast<std::size_t>(in.tellg());
    if (bytes.size() < start + size * 3) {
        return {};
    }
    shot.pixels.resize(size);
    for (std::size_t i = 0; i < size; ++i) {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + start + i * 3);
        shot.pixels[i] = Uint32(p[0]) << 16 | Uint32(p[1]) << 8 | p[2];
    }
    return shot;
}

// A Wayland client of the test's own that holds a virtual pointer (wlr-virtual-pointer-
// unstable-v1) and a virtual keyboard (virtual-keyboard-unstable-v1) for the whole session,
// spoken in the protocol's wire format. The headless compositor has no mouse, and without a
// pointer it draws no cursor at all; and a keyboard that comes and goes with each key, as
// wtype's does, makes SDL 2.26's Wayland driver lose the key or crash as it goes.
struct VirtualInput {
    int fd = -1;
    int width = 0, height = 0; // the output, the extent of absolute positions

    VirtualInput(const std::filesystem::path& socketPath, int width_, int height_)
        : width(width_), height(height_) {
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
        fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close();
            return;
        }
        send(display, 1, {registry});    // wl_display.get_registry
        send(display, 0, {syncCallback}); // wl_display.sync: done once every global is announced
        std::uint32_t pointerManagerName = 0;
        std::uint32_t keyboardManagerName = 0;
        std::uint32_t seatName = 0;
        bool synced = false;
        std::string buffer;
        while (!synced) {
            pollfd wait = {fd, POLLIN, 0};
            char chunk[4096];
            const ssize_t n = poll(&wait, 1, 5000) == 1 ? recv(fd, chunk, sizeof chunk, 0) : -1;
            if (n <= 0) {
                close();
                return;
            }
            buffer.append(chunk, static_cast<std::size_t>(n));
            while (buffer.size() >= 8) {
                std::uint32_t header[2];
                std::memcpy(header, buffer.data(), 8);
                const std::size_t size = header[1] >> 16;
                if (size < 8 || buffer.size() < size) {
                    break;
                }
                // wl_registry.global(name, interface, version)
                if (header[0] == registry && (header[1] & 0xFFFF) == 0 && size >= 16) {
                    std::uint32_t name = 0;
                    std::uint32_t length = 0;
                    std::memcpy(&name, buffer.data() + 8, 4);
                    std::memcpy(&length, buffer.data() + 12, 4);
                    const std::string interface =
                        length > 0 && 16 + length <= size ? std::string(buffer.data() + 16, length - 1)
                                                          : "";
                    if (interface == "zwlr_virtual_pointer_manager_v1") {
                        pointerManagerName = name;
                    } else if (interface == "zwp_virtual_keyboard_manager_v1") {
                        keyboardManagerName = name;
                    } else if (interface == "wl_seat" && seatName == 0) {
                        seatName = name;
                    }
                }
                synced = synced || header[0] == syncCallback;
                buffer.erase(0, size);
            }
        }
        if (pointerManagerName == 0 || keyboardManagerName == 0 || seatName == 0) {
            close();
            return;
        }
        bind(pointerManagerName, "zwlr_virtual_pointer_manager_v1", pointerManager);
        send(pointerManager, 0, {0, pointer}); // create_virtual_pointer(the default seat)
        bind(seatName, "wl_seat", seat);
        bind(keyboardManagerName, "zwp_virtual_keyboard_manager_v1", keyboardManager);
        send(keyboardManager, 0, {seat, keyboard}); // create_virtual_keyboard
        sendKeymap();
    }
    ~VirtualInput() { close(); }
    VirtualInput(const VirtualInput&) = delete;
    VirtualInput& operator=(const VirtualInput&) = delete;

    bool ready() const { return fd >= 0; }

    // Puts the pointer at (x, y) of the output.
    void moveTo(int x, int y) {
        send(pointer, 1,
             {0, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
              static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)});
        send(pointer, 4, {}); // frame
    }

    // Presses and releases Escape (evdev key 1).
    void pressEscape() {
        send(keyboard, 1, {0, 1, 1});
        send(keyboard, 1, {20, 1, 0});
    }

  private:
    // The objects this client makes, by the ids it gives them.
    static constexpr std::uint32_t display = 1, registry = 2, syncCallback = 3,
                                   pointerManager = 4, pointer = 5, seat = 6, keyboardManager = 7,
                                   keyboard = 8;

    // A protocol string: its length with the closing zero, then its bytes padded to 4.
    static void appendString(std::vector<std::uint32_t>& words, const std::string& text) {
        words.push_back(static_cast<std::uint32_t>(text.size() + 1));
        std::uint32_t word = 0;
        for (std::size_t i = 0; i <= text.size(); ++i) {
            const std::uint32_t byte = i < text.size() ? static_cast<unsigned char>(text[i]) : 0u;
            word |= byte << (8 * (i % 4)); // little-endian, as the machine's own words
            if (i % 4 == 3 || i == text.size()) {
                words.push_back(word);
                word = 0;
            }
        }
    }
    // wl_registry.bind(name, interface, version 1, id)
    void bind(std::uint32_t name, const std::string& interface, std::uint32_t id) {
        std::vector<std::uint32_t> arguments = {name};
        appendString(arguments, interface);
        arguments.insert(arguments.end(), {1, id});
        send(registry, 0, arguments);
    }
    // One key, Escape, on a keymap the client compiles with xkbcommon's own includes; handed
    // over as a file descriptor beside the request.
    void sendKeymap() {
        const std::string keymap = "xkb_keymap {\n"
                                   "xkb_keycodes \"demo-test\" { minimum = 8; maximum = 255; "
                                   "<ESC> = 9; };\n"
                                   "xkb_types \"demo-test\" { include \"complete\" };\n"
                                   "xkb_compatibility \"demo-test\" { include \"complete\" };\n"
                                   "xkb_symbols \"demo-test\" { key <ESC> { [ Escape ] }; };\n"
                                   "};\n";
        char name[] = "/tmp/demo-test-keymap-XXXXXX";
        const int file = mkstemp(name);
        if (file < 0) {
            close();
            return;
        }
        unlink(name);
        const bool written = write(file, keymap.c_str(), keymap.size() + 1) ==
                             static_cast<ssize_t>(keymap.size() + 1);
        // keymap(format xkb_v1, fd, size)
        std::uint32_t message[4] = {keyboard, 16u << 16 | 0u, 1,
                                    static_cast<std::uint32_t>(keymap.size() + 1)};
        iovec part = {message, sizeof message};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
        msghdr header = {};
        header.msg_iov = &part;
        header.msg_iovlen = 1;
        header.msg_control = control;
        header.msg_controllen = sizeof control;
        cmsghdr* rights = CMSG_FIRSTHDR(&header);
        rights->cmsg_level = SOL_SOCKET;
        rights->cmsg_type = SCM_RIGHTS;
        rights->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(rights), &file, sizeof(int));
        if (!written || sendmsg(fd, &header, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof message)) {
            close();
        }
        ::close(file);
    }
    void send(std::uint32_t object, std::uint32_t opcode, const std::vector<std::uint32_t>& args) {
        if (fd < 0) {
            return;
        }
        std::vector<std::uint32_t> message = {object,
                                              static_cast<std::uint32_t>(8 + 4 * args.size()) << 16 |
                                                  opcode};
        message.insert(message.end(), args.begin(), args.end());
        const ssize_t ignored = ::send(fd, message.data(), message.size() * 4, MSG_NOSIGNAL);
        (void)ignored;
    }
    void close() {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }
};

// A headless sway with one output of the given size and XWayland. Every window floats at the
// output's top-left corner without a border, so a windowed picture's place is known; a
// full-screen window covers the output.
struct WaylandDesktop {
    DesktopUser user = DesktopUser::find();
    std::filesystem::path runtimeDir; // XDG_RUNTIME_DIR of the session, the user's alone
    std::string waylandDisplay;       // "wayland-N", in runtimeDir
    std::string xDisplay;             // ":N", XWayland's
    int width, height;
    pid_t pid = -1;

    WaylandDesktop(int width_, int height_) : width(width_), height(height_) {
        if (!user.found) {
            return;
        }
        char name[] = "/tmp/demo-wayland-run-XXXXXX";
        runtimeDir = mkdtemp(name);
        {
            std::ofstream config(runtimeDir / "config");
            config << "output HEADLESS-1 resolution " << width << "x" << height << "\n"
                   // The desktop's own colour, where a window's edge is seen: without a
                   // background sway 1.7 shows a grey of its own there, 1.10 and later black.
                   << "output * bg #404040 solid_color\n"
                   << "default_border none\n"
                   << "default_floating_border none\n"
                   << "for_window [title=\".*\"] floating enable, move position 0 0\n"
                   << "xwayland enable\n"
                   // What the session's programs get, for the test: written once it listens.
                   << "exec sh -c 'echo \"$WAYLAND_DISPLAY $DISPLAY\" > "
                      "\"$XDG_RUNTIME_DIR/session.tmp\" && mv \"$XDG_RUNTIME_DIR/session.tmp\" "
                      "\"$XDG_RUNTIME_DIR/session\"'\n";
        }
        if (chown(runtimeDir.c_str(), user.uid, user.gid) != 0 ||
            chown((runtimeDir / "config").c_str(), user.uid, user.gid) != 0) {
            return;
        }
        chmod(runtimeDir.c_str(), 0700);
        const std::vector<std::string> line = user.command(
            "sway", {"-c", (runtimeDir / "config").string()},
            {"XDG_RUNTIME_DIR=" + runtimeDir.string(), "WLR_BACKENDS=headless",
             "WLR_RENDERER=pixman", "WLR_LIBINPUT_NO_DEVICES=1", "HOME=" + runtimeDir.string()},
            runtimeDir.string());
        pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            const int nullFd = open("/dev/null", O_RDWR);
            dup2(nullFd, 0);
            dup2(nullFd, 1);
            dup2(nullFd, 2);
            std::vector<char*> argv;
            for (const std::string& word : line) {
                argv.push_back(const_cast<char*>(word.c_str()));
            }
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline && running()) {
            std::ifstream session(runtimeDir / "session");
            if (session >> waylandDisplay) {
                session >> xDisplay;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ~WaylandDesktop() {
        stop(SIGTERM);
        if (!runtimeDir.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(runtimeDir, ignored);
        }
    }
    WaylandDesktop(const WaylandDesktop&) = delete;
    WaylandDesktop& operator=(const WaylandDesktop&) = delete;

    bool started() const { return !waylandDisplay.empty(); }

    bool running() {
        return pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0;
    }

    // Ends the compositor (XWayland goes with it) and waits for it.
    void stop(int signal) {
        if (pid > 0) {
            kill(pid, signal);
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }

    std::filesystem::path socketPath() const { return runtimeDir / waylandDisplay; }

    // The session's environment for a program: Wayland always; with `x` XWayland's DISPLAY too.
    std::vector<std::string> session(bool x) const {
        std::vector<std::string> environment = {"XDG_RUNTIME_DIR=" + runtimeDir.string(),
                                                "WAYLAND_DISPLAY=" + waylandDisplay,
                                                "HOME=" + runtimeDir.string()};
        if (x) {
            environment.push_back("DISPLAY=" + xDisplay);
        }
        return environment;
    }

    // A session tool run to its end; its standard output.
    std::string tool(const std::string& program, const std::vector<std::string>& arguments) {
        const std::unique_ptr<ProgramRun> started =
            startCommand(user.command(program, arguments, session(false), runtimeDir.string()));
        EXPECT_EQ(started->finish(), 0) << program << ": " << started->err;
        return started->out;
    }

    // The output, or a part of it, as the screen shows it; with `cursor` the pointer drawn in.
    Screenshot screenshot(bool cursor, int x = 0, int y = 0, int w = 0, int h = 0) {
        std::vector<std::string> arguments = {"-t", "ppm"};
        if (cursor) {
            arguments.push_back("-c");
        }
        if (w > 0) {
            arguments.insert(arguments.end(), {"-g", std::to_string(x) + "," + std::to_string(y) +
                                                         " " + std::to_string(w) + "x" +
                                                         std::to_string(h)});
        }
        arguments.push_back("-");
        return readPpm(tool("grim", arguments));
    }

    // True once a window with the demo's title is on the desktop, within `timeout`; false if
    // the demo ends first.
    bool waitForDemoWindow(ProgramRun& demo,
                           std::chrono::seconds timeout = std::chrono::seconds(20)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline && !demo.ended()) {
            if (tree().find("\"Demo time! :3\"") != std::string::npos) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    // The compositor's tree of outputs and windows, as JSON.
    std::string tree() { return tool("swaymsg", {"-s", swaySocket(), "-t", "get_tree"}); }

    // One of sway's commands, as a key binding would run it: "workspace 2".
    void command(const std::string& line) { tool("swaymsg", {"-s", swaySocket(), line}); }

  private:
    std::string swaySocket() const {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(runtimeDir, error)) {
            if (entry.path().filename().string().starts_with("sway-ipc.")) {
                return entry.path().string();
            }
        }
        return "";
    }
};
