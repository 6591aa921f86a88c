#pragma once
// A host for tests: records everything the tracer says and draws, and plays
// back scripted key presses and interrupts.
//
//     RecordingProgram rec;
//     rec.press_key('q', 3);            // pressed from the fourth poll on
//     run_words(rec, rec, {"+Iscene.orv"});
//     EXPECT_NE(rec.log.find("Parsing..."), std::string::npos);
#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "driver/run_context.h"
#include "driver/settings.h"
#include "platform/host.h"

namespace orv::testing {

using Rgb = std::array<uint8_t, 3>;

class RecordingHost : public Host {
public:
    // Recorded output.
    std::string log;                    // every message, in order, never emptied
    std::vector<std::string> messages;  // one entry per log_message call
    std::string out;                    // standard output
    std::string err;                    // standard error
    // Everything the command-line program puts on standard error, in order:
    // messages, console text and error text (not the statistics box).
    std::string console;
    std::string statistics;             // the statistics box (also in out)
    int drains = 0;                     // drain_events calls
    int stdout_flushes = 0;

    // Keys: each key becomes "pressed" after the given number of polls of
    // key_pressed() that see it at the front of the queue.
    void press_key(int key, int after_polls = 0);
    int key_polls = 0;  // key_pressed calls so far
    int keys_read = 0;  // read_key calls so far

    // Interrupt (Ctrl-C): requested from the given poll of
    // interrupt_requested() on (0: at once).
    void request_interrupt(int after_polls = 0);
    int interrupt_polls = 0;
    // Interrupt once the render loop has reported `rows` rows done: the
    // stop lands at the same row for any number of threads.
    void request_interrupt_after_rows(int rows) { interrupt_after_rows_ = rows; }
    std::vector<int> rows_reported;  // every rows_done count, in order

    // Whether standard error counts as a terminal (the progress line).
    bool stderr_terminal = false;

    // Preview. With preview_available false, open_preview fails. With no
    // preview_area given, the area is the image itself (0, 0, w, h) and the
    // front-end size is the image size.
    bool preview_available = true;
    std::optional<PreviewArea> preview_area;
    int preview_opens = 0;
    int preview_closes = 0;
    bool preview_is_open = false;
    int pixel_writes = 0;
    std::map<std::pair<int, int>, Rgb> pixels;  // last colour drawn at (x, y)
    std::optional<Rgb> pixel(int x, int y) const;

    // Clears every record (not the scripted keys or settings).
    void clear_records();

    // Host
    void log_message(std::string_view message) override;
    void drain_events() override { ++drains; }
    void write_stdout(std::string_view text) override;
    void write_stderr(std::string_view text) override;
    void flush_stdout() override { ++stdout_flushes; }
    void write_statistics(std::string_view text) override;
    bool key_pressed() override;
    int read_key() override;
    bool interrupt_requested() override;
    bool open_preview(int image_width, int image_height, PreviewArea& area) override;
    void set_preview_pixel(int x, int y, unsigned char r, unsigned char g, unsigned char b) override;
    void close_preview() override;
    void rows_done(int done, int total) override;
    bool stderr_is_terminal() override { return stderr_terminal; }

private:
    struct ScriptedKey {
        int key;
        int polls_left;
    };
    std::deque<ScriptedKey> keys_;
    std::optional<int> interrupt_after_;
    std::optional<int> interrupt_after_rows_;
    std::mutex mutex_;  // the preview and the log may be reached from render threads
};

// A recording host with the settings a program keeps from run to run: the
// program a test plays when it runs the tracer.
class RecordingProgram : public RecordingHost {
public:
    PersistentSettings settings;
};

// Runs fn as a phase of a run: a failure found below the driver (RunFailure)
// is shown on the program's host as a run shows it, then rethrown.
template <class Fn>
void as_run_phase(RecordingProgram& program, Fn&& fn) {
    try {
        fn();
    } catch (const RunFailure& failure) {
        RunContext(program, program.settings).show_failure(failure);
        throw;
    }
}

// Runs the tracer once with these words (the program name is added in
// front) on the program's host and settings, and returns its exit status:
// 0 normal end, 1 error, 2 user stop.
int run_words(RecordingProgram& program, const std::vector<std::string>& words);

}  // namespace orv::testing
