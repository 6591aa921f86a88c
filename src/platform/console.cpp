#include "platform/console.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace orv::console {
namespace {

// Process-wide terminal state; signal handlers read it.
struct termios saved_mode;
volatile std::sig_atomic_t mode_changed = 0;
int key_state = 0;  // 0 not tried yet, 1 keys available, -1 no terminal

// The temporary file a signal removes; armed only while the name is whole.
char temporary_file[4096];
volatile std::sig_atomic_t temporary_armed = 0;

// Signals that end the process (or suspend it) with the terminal restored.
constexpr int RESTORING_SIGNALS[] = {SIGTERM, SIGHUP, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};

void apply_key_mode() {
    struct termios keys = saved_mode;
    keys.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    keys.c_cc[VMIN] = 1;
    keys.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &keys) == 0) mode_changed = 1;
}

void install_handler(int sig, void (*handler)(int)) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(sig, &sa, nullptr);
}

// Ctrl-Z: the shell gets its terminal back as it was; on continuing the key
// mode is set again.
void on_suspend(int) {
    int saved_errno = errno;
    restore_terminal();
    install_handler(SIGTSTP, SIG_DFL);
    sigset_t tstp;
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
    raise(SIGTSTP);
    // Resumed here after SIGCONT.
    install_handler(SIGTSTP, on_suspend);
    apply_key_mode();
    errno = saved_errno;
}

void install_restoring_handlers() {
    for (int sig : RESTORING_SIGNALS) {
        struct sigaction old {};
        sigaction(sig, nullptr, &old);
        // Leave signals the program ignores or handles itself alone.
        if (old.sa_handler == SIG_DFL) install_handler(sig, restore_and_reraise);
    }
    struct sigaction old {};
    sigaction(SIGTSTP, nullptr, &old);
    if (old.sa_handler == SIG_DFL) install_handler(SIGTSTP, on_suspend);
}

// Switches to key mode the first time keys are asked for.
bool ensure_key_mode() {
    if (key_state != 0) return key_state > 0;
    key_state = -1;
    if (!isatty(STDIN_FILENO)) return false;
    // A background job must not touch the terminal (it would be stopped).
    if (tcgetpgrp(STDIN_FILENO) != getpgrp()) return false;
    if (tcgetattr(STDIN_FILENO, &saved_mode) != 0) return false;
    install_restoring_handlers();
    std::atexit(restore_terminal);
    apply_key_mode();
    key_state = 1;
    return true;
}

// 1 when a byte is waiting, 0 when none arrived in time (or a signal
// came), -1 when the input is gone.
int poll_input(int timeout_ms) {
    struct pollfd p {};
    p.fd = STDIN_FILENO;
    p.events = POLLIN;
    int n = poll(&p, 1, timeout_ms);
    if (n < 0) return errno == EINTR ? 0 : -1;
    if (n == 0) return 0;
    return (p.revents & POLLIN) ? 1 : -1;
}

// One byte of input arriving within the time, or -1.
int byte_within(int timeout_ms) {
    if (poll_input(timeout_ms) != 1) return -1;
    unsigned char c = 0;
    return read(STDIN_FILENO, &c, 1) == 1 ? c : -1;
}

// Keys that send an escape sequence (arrows, function keys, Alt with a
// letter) are one key each: the rest of the sequence is read with its
// escape byte, so none of it is left for the next read or for the shell
// once the program has ended. The bytes of one key arrive together.
constexpr int SEQUENCE_GAP_MS = 30;
constexpr int LONGEST_SEQUENCE = 32;

void consume_escape_sequence() {
    int c = byte_within(SEQUENCE_GAP_MS);
    if (c == 'O') {
        byte_within(SEQUENCE_GAP_MS);  // SS3: one final byte
        return;
    }
    if (c != '[') return;  // a lone escape, or Alt with that key
    // CSI: parameter and intermediate bytes up to a final byte in @..~; the
    // Linux console's function keys add one letter after "[[".
    bool first = true;
    for (int i = 0; i < LONGEST_SEQUENCE; ++i) {
        c = byte_within(SEQUENCE_GAP_MS);
        if (c < 0) return;
        if (first && c == '[') {
            byte_within(SEQUENCE_GAP_MS);
            return;
        }
        first = false;
        if (c >= 0x40 && c <= 0x7E) return;
    }
}

}  // namespace

bool keys_available() { return ensure_key_mode(); }

bool key_pressed() {
    if (!ensure_key_mode()) return false;
    return poll_input(0) == 1;
}

int read_key(const volatile std::sig_atomic_t* stop) {
    if (!ensure_key_mode()) return -1;
    for (;;) {
        if (stop && *stop) return -1;
        int ready = poll_input(100);
        if (ready < 0) return -1;
        if (ready == 0) continue;
        unsigned char c = 0;
        ssize_t n = read(STDIN_FILENO, &c, 1);
        if (n == 1) {
            if (c == 0x1B) consume_escape_sequence();
            return c;
        }
        if (n == 0) return -1;
        if (errno != EINTR && errno != EAGAIN) return -1;
    }
}

void remove_on_abrupt_end(const char* path) {
    temporary_armed = 0;
    if (!path) return;
    const size_t n = std::strlen(path);
    if (n >= sizeof temporary_file) return;
    std::memcpy(temporary_file, path, n + 1);
    temporary_armed = 1;
}

void restore_and_reraise(int sig) {
    restore_terminal();
    if (temporary_armed) {
        temporary_armed = 0;
        unlink(temporary_file);
    }
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    raise(sig);
}

void restore_terminal() {
    if (!mode_changed) return;
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_mode);
    mode_changed = 0;
}

}  // namespace orv::console
