#pragma once
// Helpers for the window test: child processes, a private Xvfb server,
// and reading an xwd screenshot.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

extern char** environ;

namespace orv::testing {

// The current environment with some variables replaced or added.
inline std::vector<std::string> environment_with(const std::map<std::string, std::string>& changes) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry(*e);
        // An entry with no '=' counts as a name in full, because substr then takes the whole
        // string.
        const std::string name = entry.substr(0, entry.find('='));
        // Entries being replaced are left out here and appended below, so a changed name appears
        // once, with its new value.
        if (!changes.count(name)) env.push_back(entry);
    }
    for (const auto& [name, value] : changes) env.push_back(name + "=" + value);
    return env;
}

struct SpawnOptions {
    // Changes laid over this process's environment, not a complete environment.
    std::map<std::string, std::string> env;
    // Empty: the child starts in this process's directory.
    std::string cwd;
    std::string stdout_file;  // empty: inherited
    int pass_fd = -1;         // handed to the child as fd 3
};

// Whether a program of that name is on the PATH.
inline bool on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    // With "/bin:/usr/bin" the entries start at 0 and 5; the last one ends at 13, the string's
    // size, so start becomes 14 and the loop stops.
    for (size_t start = 0; start <= dirs.size();) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// Starts a program; returns its pid, or -1 when it cannot be started.
inline pid_t spawn(const std::vector<std::string>& args, const SpawnOptions& options = {}) {
    std::vector<std::string> env = environment_with(options.env);
    // These arrays point into the strings of args and env, so neither may change before
    // posix_spawnp returns.
    std::vector<char*> argv, envp;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child carries out the file actions in the order they are added here. Reading from
    // /dev/null gives it an immediate end of input instead of the test's own stdin.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (!options.stdout_file.empty())
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, options.stdout_file.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (options.pass_fd >= 0) posix_spawn_file_actions_adddup2(&actions, options.pass_fd, 3);
    // Added after the stdout file is opened, so a relative stdout_file is taken from this
    // process's directory and not from cwd.
    if (!options.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.cwd.c_str());
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns its error number directly, and pid has no defined value after a
    // failure, hence the explicit -1.
    return rc == 0 ? pid : -1;
}

// The exit status of a child once it has ended within the time, else
// nothing (the child is then still running).
inline std::optional<int> wait_for(pid_t pid, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (r < 0) return -1;
        if (std::chrono::steady_clock::now() >= end) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Asks with SIGTERM first, so the program can clean up, and kills it only after 3 seconds. The
// waits also reap the child. Pids of 0 and below are refused because kill would take them as
// process groups, and -1 as every process it may signal.
inline void stop_child(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    if (!wait_for(pid, std::chrono::seconds(3))) {
        kill(pid, SIGKILL);
        wait_for(pid, std::chrono::seconds(3));
    }
}

// Runs a program to its end and returns what it printed (nothing when it
// could not start or did not end in time).
inline std::optional<std::string> run_capture(const std::vector<std::string>& args, SpawnOptions options,
                                              const std::string& scratch) {
    // options is taken by value, so setting the scratch file here leaves the caller's copy alone;
    // any stdout_file it held is overridden.
    options.stdout_file = scratch;
    const pid_t pid = spawn(args, options);
    if (pid < 0) return std::nullopt;
    const std::optional<int> status = wait_for(pid, std::chrono::seconds(10));
    if (!status) {
        stop_child(pid);
        return std::nullopt;
    }
    // A non-zero exit, a signal death (128 and up) and a failed wait (-1) all count as no output,
    // even if something was printed.
    if (*status != 0) return std::nullopt;
    return read_file(scratch);
}

// A private Xvfb server on a display number it picks itself.
class XServer {
public:
    XServer() {
        int fds[2];
        if (pipe(fds) != 0) {
            reason_ = "no pipe";
            return;
        }
        SpawnOptions o;
        o.pass_fd = fds[1];
        // No reset when the last client goes: a test may start the window again.
        pid_ = spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "800x600x24", "-nolisten", "tcp", "-noreset"}, o);
        close(fds[1]);
        if (pid_ < 0) {
            close(fds[0]);
            reason_ = "Xvfb could not be started (is the xvfb package installed?)";
            return;
        }
        // Xvfb writes its display number once it is ready.
        std::string number;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (std::chrono::steady_clock::now() < end) {
            pollfd p{fds[0], POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char c;
            const ssize_t n = read(fds[0], &c, 1);
            if (n <= 0 || c == '\n') break;
            number += c;
        }
        close(fds[0]);
        if (number.empty()) {
            reason_ = "Xvfb started but gave no display number";
            stop_child(pid_);
            pid_ = -1;
            return;
        }
        // Under load the display number can come before the socket takes
        // connections; wait until it does.
        const std::string socket_path = "/tmp/.X11-unix/X" + number;
        bool accepting = false;
        for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
             !accepting && std::chrono::steady_clock::now() < until;) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socket_path.c_str());
            accepting = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
            if (fd >= 0) ::close(fd);
            if (!accepting) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!accepting) {
            reason_ = "Xvfb gave display :" + number + " but takes no connections";
            stop_child(pid_);
            pid_ = -1;
            return;
        }
        display_ = ":" + number;
    }
    ~XServer() { stop_child(pid_); }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool ok() const { return !display_.empty(); }
    const std::string& display() const { return display_; }
    const std::string& reason() const { return reason_; }

private:
    pid_t pid_ = -1;
    std::string display_;
    std::string reason_;
};

// A TrueColor screenshot written by xwd.
struct XwdImage {
    int width = 0, height = 0;
    // Row after row from the top, width entries to a row: in an image 800 wide, at(2, 1) is entry
    // 802. at does not check its range.
    std::vector<std::array<uint8_t, 3>> pixels;
    std::array<uint8_t, 3> at(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
};

inline std::optional<XwdImage> read_xwd(const std::string& data) {
    // Header fields are 32-bit and big-endian whatever the machine; i counts fields, not bytes.
    auto card = [&](size_t i) -> uint32_t {
        const auto* p = reinterpret_cast<const unsigned char*>(data.data()) + i * 4;
        return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
    };
    // 100 bytes are 25 fields, which covers card(19), the highest one read.
    if (data.size() < 100) return std::nullopt;
    const uint32_t header_size = card(0), format = card(2), width = card(4), height = card(5);
    const uint32_t byte_order = card(7), bpp = card(11), bytes_per_line = card(12);
    const uint32_t masks[3] = {card(14), card(15), card(16)};
    const uint32_t ncolors = card(19);
    if (format != 2 || (bpp != 24 && bpp != 32) || width == 0 || height == 0) return std::nullopt;
    // Pixels come after the header, whose length the file states, and a colour table of 12 bytes
    // an entry: a header of 104 bytes and 256 colours put them at 3176.
    const size_t start = header_size + size_t(ncolors) * 12;
    if (data.size() < start + size_t(bytes_per_line) * height) return std::nullopt;
    XwdImage img;
    img.width = static_cast<int>(width);
    img.height = static_cast<int>(height);
    const size_t bytes = bpp / 8;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const auto* p = reinterpret_cast<const unsigned char*>(data.data()) + start + y * bytes_per_line + x * bytes;
            // Byte order 0 puts the lowest byte first: 10 20 30 00 (hex) becomes 0x00302010, and
            // otherwise 0x10203000.
            uint32_t v = 0;
            for (size_t b = 0; b < bytes; ++b)
                v |= uint32_t(p[b]) << (byte_order == 0 ? 8 * b : 8 * (bytes - 1 - b));
            std::array<uint8_t, 3> rgb{};
            for (int c = 0; c < 3; ++c) {
                uint32_t m = masks[c];
                // A zero mask has no lowest set bit to find, so the loop below would never end;
                // the channel stays 0.
                if (!m) continue;
                int shift = 0;
                while (!(m & 1)) m >>= 1, ++shift;
                // m is now the channel's largest value, used to scale to 0..255. Mask 0xff0000
                // gives shift 16 and m 255, so 0x00302010 yields 48.
                const uint32_t value = (v >> shift) & m;
                rgb[c] = static_cast<uint8_t>(value * 255 / m);
            }
            img.pixels.push_back(rgb);
        }
    }
    return img;
}

}  // namespace orv::testing
