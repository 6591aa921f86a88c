#pragma once
// What the tracer needs from the program that runs it: the message log, the
// console streams, the keyboard, the preview surface, progress and a chance
// to process window events. The command-line program (orvane/console_host.h),
// the desktop window and an embedding program each provide one and hand it
// to orvane::Renderer; the tracer talks to nothing else.
#include <memory>
#include <string_view>

namespace orvane {

// Where the preview is drawn: a rectangle in the host's surface and the
// image size the host's settings ask for (used to scale pixels into it).
struct PreviewArea {
    int left = 0, top = 0, right = 0, bottom = 0;
    int image_width = 0, image_height = 0;
};

// A frame of a sequence that starts rendering: its number, its place
// among the frames this render makes (1 to count), the file it is written
// to and its clock.
struct FrameStart {
    int number = 0;
    int position = 0, count = 0;
    std::string_view file;
    double clock = 0.0;
};

class Host {
public:
    virtual ~Host() = default;

    // One formatted message for the log.
    virtual void log_message(std::string_view message) = 0;
    // Process pending window events; called after every message.
    virtual void drain_events() {}

    // The run's console text. The command-line host puts it on standard
    // error with every message: standard output holds only the program's
    // answers (write_program_output) and the statistics box.
    virtual void write_stdout(std::string_view text) = 0;
    virtual void write_stderr(std::string_view text) = 0;
    virtual void flush_stdout() {}
    // The statistics box (code page 437 box bytes) bound for standard
    // output; a host may draw it with other characters.
    virtual void write_statistics(std::string_view text) { write_stdout(text); }
    // The same when the picture itself goes to standard output ("+O-"):
    // the box goes to standard error, which holds everything else.
    virtual void write_statistics_to_stderr(std::string_view text) { write_statistics(text); }
    // What the program answers (the usage of --help, the version): on
    // standard output.
    virtual void write_program_output(std::string_view text) { write_stdout(text); }

    // Console keyboard. Without a terminal no key is ever pressed and
    // read_key returns -1 at once instead of waiting.
    virtual bool key_pressed() { return false; }
    virtual int read_key() { return -1; }
    // An interrupt (Ctrl-C) asks for a user stop whatever the options say.
    virtual bool interrupt_requested() { return false; }
    // True when the standard error stream is a terminal a person watches
    // (the render's progress line is drawn there only then).
    virtual bool stderr_is_terminal() { return false; }

    // Preview. open_preview returns false when the host has no preview.
    virtual bool open_preview(int image_width, int image_height, PreviewArea& area) {
        (void)image_width; (void)image_height; (void)area;
        return false;
    }
    virtual void set_preview_pixel(int x, int y, unsigned char r, unsigned char g, unsigned char b) {
        (void)x; (void)y; (void)r; (void)g; (void)b;
    }
    virtual void close_preview() {}

    // Progress of the render: rows of the picture done (the rows above and
    // including the one just finished), of the last row.
    virtual void rows_done(int done, int total) { (void)done; (void)total; }
    // A frame of a sequence starts (before its scene is read); rows_done
    // then counts that frame's rows.
    virtual void frame_started(const FrameStart& frame) { (void)frame; }
    // A run ended by a user stop: where it stopped and, when its picture
    // is a file that "+C" continues, how to go on.
    virtual void report_user_stop(bool continuable) { (void)continuable; }
    // Width of the terminal the progress line is drawn on, read at every
    // redraw so that a resized window is followed.
    virtual int terminal_columns() { return 80; }
};

// A surface a preview is drawn on, pixel by pixel as the picture is traced
// (a window of its own for the command-line program's "+D").
class PreviewSurface {
public:
    virtual ~PreviewSurface() = default;

    // Size of the drawing surface in pixels.
    virtual int width() const = 0;
    virtual int height() const = 0;

    // One pixel, colour bytes 0..255. Pixels outside the surface are
    // ignored. The surface repaints itself now and then while pixels arrive.
    virtual void set_pixel(int x, int y, unsigned char r, unsigned char g, unsigned char b) = 0;

    // Repaints what changed and processes pending window events.
    virtual void pump_events() = 0;
};

}  // namespace orvane
