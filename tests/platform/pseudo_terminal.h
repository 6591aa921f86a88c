#pragma once
// A pseudo-terminal for tests of console keys: the child side becomes the
// controlling terminal and standard streams of a forked child.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace orv::testing {

class PseudoTerminal {
public:
    PseudoTerminal() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
        const char* name = ptsname(master_);
        if (!name) return;
        slave_name_ = name;
        // Kept open so the terminal's modes can be read after the child ends.
        slave_ = open(slave_name_.c_str(), O_RDWR | O_NOCTTY);
    }
    ~PseudoTerminal() {
        if (slave_ >= 0) close(slave_);
        if (master_ >= 0) close(master_);
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool ok() const { return master_ >= 0 && slave_ >= 0; }

    // In the child after fork: a new session with this terminal as its
    // controlling terminal and standard input, output and error.
    void become_terminal_of_child() {
        setsid();
        int fd = open(slave_name_.c_str(), O_RDWR);
        if (fd < 0) _exit(120);
        ioctl(fd, TIOCSCTTY, 0);
        dup2(fd, 0);
        dup2(fd, 1);
        dup2(fd, 2);
        if (fd > 2) close(fd);
        close(master_);
        close(slave_);
    }

    // The terminal's local modes (ICANON, ECHO).
    tcflag_t local_modes() const {
        struct termios t {};
        tcgetattr(slave_, &t);
        return t.c_lflag;
    }

    void type(const std::string& keys) { (void)!write(master_, keys.data(), keys.size()); }

    // Reads what the child wrote until `wanted` appears (true) or the
    // child's side is closed or the time is up (false). Everything read is
    // kept in output().
    bool read_until(const std::string& wanted, int timeout_ms = 20000) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (output_.find(wanted) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            struct pollfd p {master_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            char buf[4096];
            ssize_t n = read(master_, buf, sizeof buf);
            if (n <= 0) return false;
            output_.append(buf, static_cast<size_t>(n));
        }
        return true;
    }
    const std::string& output() const { return output_; }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string slave_name_;
    std::string output_;
};

// The exit status of the child, or 128 + the signal that ended it.
inline int wait_for_child(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace orv::testing
