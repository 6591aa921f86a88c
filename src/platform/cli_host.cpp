#include "platform/cli_host.h"

#include <unistd.h>

#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/console.h"

namespace orv {
namespace {

// Ctrl-C state of the process.
volatile std::sig_atomic_t interrupted = 0;
struct sigaction previous_sigint;

void on_second_interrupt(int sig) {
    console::restore_terminal();
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    raise(sig);
}

void on_first_interrupt(int) {
    interrupted = 1;
    struct sigaction next {};
    next.sa_handler = on_second_interrupt;
    sigemptyset(&next.sa_mask);
    sigaction(SIGINT, &next, nullptr);
}

void write_all(std::FILE* stream, std::string_view text) {
    if (!text.empty()) std::fwrite(text.data(), 1, text.size(), stream);
}

// The UTF-8 form of a code page 437 box byte, or null for other bytes.
const char* unicode_box_char(unsigned char c) {
    switch (c) {
        case 0xC9: return "\u2554";
        case 0xBB: return "\u2557";
        case 0xC8: return "\u255A";
        case 0xBC: return "\u255D";
        case 0xCD: return "\u2550";
        case 0xBA: return "\u2551";
        case 0xAF: return "\u00BB";
        default: return nullptr;
    }
}

bool is_border_line(std::string_view line) {
    if (line.size() < 2) return false;
    unsigned char first = static_cast<unsigned char>(line.front());
    unsigned char last = static_cast<unsigned char>(line.back());
    if (!((first == 0xC9 && last == 0xBB) || (first == 0xC8 && last == 0xBC))) return false;
    for (size_t i = 1; i + 1 < line.size(); ++i)
        if (static_cast<unsigned char>(line[i]) != 0xCD) return false;
    return true;
}

void append_translated(std::string& out, char c) {
    const char* u = unicode_box_char(static_cast<unsigned char>(c));
    if (u)
        out += u;
    else
        out += c;
}

}  // namespace

CliHost::CliHost() {
    interrupted = 0;
    struct sigaction sa {};
    sa.sa_handler = on_first_interrupt;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, &previous_sigint);
    unicode_box_ = stdout_is_utf8_terminal();
}

CliHost::~CliHost() {
    preview_.reset();
    sigaction(SIGINT, &previous_sigint, nullptr);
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

void CliHost::write_stdout(std::string_view text) { write_all(stdout, text); }

// Standard output is flushed before anything goes to standard error, so
// that the two streams keep their order on one terminal.
void CliHost::write_stderr(std::string_view text) {
    std::fflush(stdout);
    write_all(stderr, text);
}

void CliHost::flush_stdout() { std::fflush(stdout); }

void CliHost::write_statistics(std::string_view text) {
    if (unicode_box_)
        write_all(stdout, box_to_unicode(text));
    else
        write_all(stdout, text);
}

bool CliHost::key_pressed() { return console::key_pressed(); }

int CliHost::read_key() { return console::read_key(&interrupted); }

bool CliHost::interrupt_requested() { return interrupted != 0; }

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

bool stdout_is_utf8_terminal() {
    if (!isatty(STDOUT_FILENO)) return false;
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

std::string box_to_unicode(std::string_view box) {
    std::string out;
    out.reserve(box.size() * 2);
    size_t start = 0;
    while (start < box.size()) {
        size_t end = box.find('\n', start);
        bool has_newline = end != std::string_view::npos;
        std::string_view line = box.substr(start, has_newline ? end - start : std::string_view::npos);
        if (is_border_line(line)) {
            for (char c : line) append_translated(out, c);
        } else if (line.size() >= 2 && static_cast<unsigned char>(line.front()) == 0xBA &&
                   static_cast<unsigned char>(line.back()) == 0xBA) {
            std::string_view inner = line.substr(1, line.size() - 2);
            out += unicode_box_char(0xBA);
            // The one guillemet of the table heading.
            size_t arrow = inner.find("Ray -\xAF");
            if (arrow != std::string_view::npos) {
                out.append(inner.substr(0, arrow + 5));
                out += unicode_box_char(0xAF);
                out.append(inner.substr(arrow + 6));
            } else {
                out.append(inner);
            }
            out += unicode_box_char(0xBA);
        } else {
            out.append(line);
        }
        if (has_newline) out += '\n';
        start = has_newline ? end + 1 : box.size();
    }
    return out;
}

}  // namespace orv
