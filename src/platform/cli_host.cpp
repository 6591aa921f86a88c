#include "platform/cli_host.h"

#include <unistd.h>

#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/box_text.h"
#include "platform/console.h"

namespace orv {
namespace {

// The one piece of run state that is the process's own: the flag the Ctrl-C
// handler sets. A signal reaches the process, not a run, so it cannot be
// handed down; a sig_atomic_t is what a handler may write. Every command-line
// host answers interrupt_requested from it.
volatile std::sig_atomic_t interrupted = 0;
struct sigaction previous_sigint;
// SIGTERM and SIGHUP end the process as before, with the terminal and the
// temporary files put right first.
constexpr int ENDING_SIGNALS[] = {SIGTERM, SIGHUP};
struct sigaction previous_ending[2];

void on_first_interrupt(int) {
    interrupted = 1;
    // A second Ctrl-C ends the process at once.
    struct sigaction next {};
    next.sa_handler = console::restore_and_reraise;
    sigemptyset(&next.sa_mask);
    sigaction(SIGINT, &next, nullptr);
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
    sigaction(SIGINT, &sa, &previous_sigint);
    for (size_t i = 0; i < 2; ++i) {
        sigaction(ENDING_SIGNALS[i], nullptr, &previous_ending[i]);
        if (previous_ending[i].sa_handler != SIG_DFL) continue;
        struct sigaction ending {};
        ending.sa_handler = console::restore_and_reraise;
        sigemptyset(&ending.sa_mask);
        sigaction(ENDING_SIGNALS[i], &ending, nullptr);
    }
    unicode_box_ = locale_is_utf8();
}

CliHost::~CliHost() {
    preview_.reset();
    sigaction(SIGINT, &previous_sigint, nullptr);
    for (size_t i = 0; i < 2; ++i)
        if (previous_ending[i].sa_handler == SIG_DFL) sigaction(ENDING_SIGNALS[i], &previous_ending[i], nullptr);
    console::restore_terminal();
    std::fflush(stdout);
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

bool CliHost::key_pressed() { return console::key_pressed(); }

int CliHost::read_key() { return console::read_key(&interrupted); }

bool CliHost::interrupt_requested() { return interrupted != 0; }

bool CliHost::stderr_is_terminal() { return isatty(STDERR_FILENO) != 0; }

bool CliHost::open_preview(int image_width, int image_height, PreviewArea& area) {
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
