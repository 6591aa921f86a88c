#include "platform/cli_host.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/box_text.h"
#include "platform/console.h"
#include "platform/reporter.h"

namespace orv {
namespace {

// The one piece of run state that is the process's own: the flag the Ctrl-C
// handler sets. A signal reaches the process, not a run, so it cannot be
// handed down; a sig_atomic_t is what a handler may write. Every command-line
// host answers interrupt_requested from it.
volatile std::sig_atomic_t interrupted = 0;
// Ctrl-C, SIGTERM (a batch system's stop, kill) and SIGHUP (the terminal
// went away) all stop the run as a user stop: the picture is closed and
// can be continued with "+C".
constexpr int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
constexpr size_t STOP_SIGNAL_COUNT = sizeof STOP_SIGNALS / sizeof STOP_SIGNALS[0];
struct sigaction previous_handlers[STOP_SIGNAL_COUNT];
bool handler_installed[STOP_SIGNAL_COUNT];
struct sigaction previous_pipe_handler;

void on_first_interrupt(int) {
    interrupted = 1;
    // A second stop signal while the first one's stop is on its way ends
    // the process at once (terminal and temporary files put right first).
    struct sigaction next {};
    next.sa_handler = console::restore_and_reraise;
    sigemptyset(&next.sa_mask);
    for (int sig : STOP_SIGNALS) sigaction(sig, &next, nullptr);
}

void write_all(std::FILE* stream, std::string_view text) {
    if (!text.empty()) std::fwrite(text.data(), 1, text.size(), stream);
}

}  // namespace

CliHost::CliHost() {
    interrupted = 0;
    struct sigaction sa {};
    sa.sa_handler = on_first_interrupt;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (size_t i = 0; i < STOP_SIGNAL_COUNT; ++i) {
        sigaction(STOP_SIGNALS[i], nullptr, &previous_handlers[i]);
        // A signal the caller ignores (nohup) stays ignored; Ctrl-C is always ours.
        handler_installed[i] = STOP_SIGNALS[i] == SIGINT || previous_handlers[i].sa_handler == SIG_DFL;
        if (handler_installed[i]) sigaction(STOP_SIGNALS[i], &sa, nullptr);
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &previous_pipe_handler);
    unicode_box_ = locale_is_utf8();
}

CliHost::~CliHost() {
    preview_.reset();
    for (size_t i = 0; i < STOP_SIGNAL_COUNT; ++i)
        if (handler_installed[i]) sigaction(STOP_SIGNALS[i], &previous_handlers[i], nullptr);
    console::restore_terminal();
    // Flushed while SIGPIPE is still ignored.
    std::fflush(stdout);
    sigaction(SIGPIPE, &previous_pipe_handler, nullptr);
}

void CliHost::log_message(std::string_view message) {
    std::fflush(stdout);
    write_all(stderr, message);
}

void CliHost::drain_events() {
    if (preview_) preview_->pump_events();
}

// Console text is a message like any other: on standard error.
void CliHost::write_stdout(std::string_view text) { write_all(stderr, text); }

void CliHost::write_program_output(std::string_view text) { write_all(stdout, text); }

// Standard output is flushed before anything goes to standard error, so
// that the two streams keep their order on one terminal.
void CliHost::write_stderr(std::string_view text) {
    std::fflush(stdout);
    write_all(stderr, text);
}

void CliHost::flush_stdout() { std::fflush(stdout); }

void CliHost::write_statistics(std::string_view text) {
    std::fflush(stderr);
    write_all(stdout, unicode_box_ ? box_to_unicode(text) : box_to_ascii(text));
}

void CliHost::write_statistics_to_stderr(std::string_view text) {
    write_stderr(unicode_box_ ? box_to_unicode(text) : box_to_ascii(text));
}

bool CliHost::key_pressed() { return console::key_pressed(); }

int CliHost::read_key() { return console::read_key(&interrupted); }

bool CliHost::interrupt_requested() { return interrupted != 0; }

bool CliHost::stderr_is_terminal() { return isatty(STDERR_FILENO) != 0; }

bool CliHost::open_preview(int image_width, int image_height, PreviewArea& area) {
    // The old preview is closed before the opener makes a new one. Without an opener, or when it
    // returns nothing, the notice appears once for this host and later failures are silent.
    preview_.reset();
    if (opener_) preview_ = opener_(image_width, image_height);
    if (!preview_) {
        if (!told_no_preview_) {
            told_no_preview_ = true;
            write_stderr("No display for the preview; rendering without it.\n");
        }
        return false;
    }
    area = PreviewArea{0, 0, preview_->width(), preview_->height(), image_width, image_height};
    return true;
}

void CliHost::set_preview_pixel(int x, int y, unsigned char r, unsigned char g, unsigned char b) {
    if (preview_) preview_->set_pixel(x, y, r, g, b);
}

void CliHost::close_preview() { preview_.reset(); }

void CliHost::rows_done(int done, int total) {
    rows_done_ = done;
    rows_total_ = total;
}

void CliHost::frame_started(const FrameStart& frame) {
    frame_number_ = frame.number;
    frame_position_ = frame.position;
    frame_count_ = frame.count;
    frame_file_ = std::string(frame.file);
    rows_done_ = rows_total_ = 0;
}

void CliHost::report_user_stop(bool continuable) {
    if (frame_count_ > 0) {
        const std::string where =
            rows_total_ > 0 ? format_text("after row %d of %d", rows_done_, rows_total_) : std::string("before its first row");
        write_stderr(format_text("Stopped in frame %d (%s, %d of %d this run) %s; the frames before it are done. "
                                 "Continue with the same command and +C\n",
                                 frame_number_, frame_file_.c_str(), frame_position_, frame_count_, where.c_str()));
        return;
    }
    if (rows_total_ > 0 && continuable)
        write_stderr(format_text("Stopped after row %d of %d; continue with the same command and +C\n", rows_done_,
                                 rows_total_));
    else if (rows_total_ > 0)
        write_stderr(format_text("Stopped after row %d of %d; the picture on standard output is unfinished.\n",
                                 rows_done_, rows_total_));
    else
        write_stderr("Stopped before the first row was rendered.\n");
}

int CliHost::terminal_columns() {
    struct winsize size {};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

}  // namespace orv

std::unique_ptr<orvane::Host> orvane::make_console_host(PreviewOpener opener) {
    auto host = std::make_unique<orv::CliHost>();
    host->set_preview_opener(std::move(opener));
    return host;
}

namespace orv {

bool locale_is_utf8() {
    const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    for (const char* name : names) {
        const char* value = std::getenv(name);
        if (!value || !*value) continue;
        std::string v(value);
        for (char& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return v.find("utf-8") != std::string::npos || v.find("utf8") != std::string::npos;
    }
    return false;
}

}  // namespace orv
