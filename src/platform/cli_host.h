#pragma once
// The host of the command-line program: messages on standard error, the
// standard streams passed through, keys from the console, Ctrl-C as a user
// stop, and a preview window when the program provides one.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "orvane/console_host.h"
#include "platform/host.h"
#include "platform/preview_surface.h"

namespace orv {

using orvane::PreviewOpener;

class CliHost : public Host {
public:
    // Installs the stop handler for Ctrl-C, SIGTERM and SIGHUP: the first
    // signal asks for a user stop, a second one ends the process at once.
    // SIGPIPE is ignored: a closed pipe on standard output is a write error
    // the run reports. The destructor puts the previous handlers and the
    // terminal mode back.
    CliHost();
    ~CliHost() override;
    CliHost(const CliHost&) = delete;
    CliHost& operator=(const CliHost&) = delete;

    // Without an opener (or when it returns null) rendering goes on without
    // a preview, which is said once.
    void set_preview_opener(PreviewOpener opener) { opener_ = std::move(opener); }

    void log_message(std::string_view message) override;
    void drain_events() override;
    void write_stdout(std::string_view text) override;
    void write_stderr(std::string_view text) override;
    void flush_stdout() override;
    void write_statistics(std::string_view text) override;
    void write_statistics_to_stderr(std::string_view text) override;
    void write_program_output(std::string_view text) override;
    bool key_pressed() override;
    int read_key() override;
    bool interrupt_requested() override;
    bool stderr_is_terminal() override;
    bool open_preview(int image_width, int image_height, PreviewArea& area) override;
    void set_preview_pixel(int x, int y, unsigned char r, unsigned char g, unsigned char b) override;
    void close_preview() override;
    void rows_done(int done, int total) override;
    void frame_started(const FrameStart& frame) override;
    void report_user_stop(bool continuable) override;
    int terminal_columns() override;

private:
    PreviewOpener opener_;
    std::unique_ptr<PreviewSurface> preview_;
    bool told_no_preview_ = false;
    int rows_done_ = 0, rows_total_ = 0;
    // The frame of a sequence being rendered (number 0: no sequence).
    int frame_number_ = 0, frame_position_ = 0, frame_count_ = 0;
    std::string frame_file_;
    // The statistics box is drawn with Unicode box characters in a UTF-8
    // locale (terminal, pipe or file alike), in plain ASCII otherwise.
    bool unicode_box_ = false;
};

// True when the locale's character set (LC_ALL, LC_CTYPE or LANG, the
// first one set) is UTF-8.
bool locale_is_utf8();

}  // namespace orv
