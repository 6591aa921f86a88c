#pragma once
// The tracer's three ways of talking to the user: the message log, the
// preview and the statistics report; the console streams, the status file,
// the banner and the pause before the end of a run.
#include <cstddef>
#include <string>

#include "core/statistics.h"

#if defined(__GNUC__)
#define ORV_PRINTF(fmt_index, first_arg) __attribute__((format(printf, fmt_index, first_arg)))
#else
#define ORV_PRINTF(fmt_index, first_arg)
#endif

namespace orv {

struct RunContext;

// Longest message show_message formats; longer ones are cut.
constexpr size_t MESSAGE_LIMIT = 1024;

// Formats a message (at most MESSAGE_LIMIT characters), hands it to the
// host's log and lets the host process its events. Returns 0.
int show_message(const char* format, ...) ORV_PRINTF(1, 2);

// Formatted text on the standard output or standard error stream of the
// host (no length limit).
void print_stdout(const char* format, ...) ORV_PRINTF(1, 2);
void print_stderr(const char* format, ...) ORV_PRINTF(1, 2);

// The ways text reaches the user.
enum class Channel { none, log, standard_output, standard_error };
// A warning whose text does not end its line leaves it open on its channel:
// the next text on any channel (show_message, print_stdout, print_stderr,
// the statistics) ends that line first, unless it starts with a line end.
void leave_line_open(Channel channel);

// printf-style formatting into a string, any length.
std::string format_text(const char* format, ...) ORV_PRINTF(1, 2);

// Status file of the run (only with OPT_STATUS_FILE): rewritten with the
// text, or the text appended. A status file that cannot be opened is said
// once ("Cannot open status file %s; the statistics go to the console.\n")
// and given up for the run (OPT_STATUS_FILE cleared); one that opens but
// does not take the text ends the run ("Error writing status file %s\n").
void rewrite_status_file(const char* format, ...) ORV_PRINTF(1, 2);
void append_status_file(const char* format, ...) ORV_PRINTF(1, 2);

void print_banner();

// Preview of the run: pixels are scaled from the image size into the area
// the host gives.
void open_preview();
void close_preview();
void plot_preview_pixel(int x, int y, int red, int green, int blue);

// Where plot_preview_pixel puts image pixel (x, y) in a preview area with
// the given corners and front-end image size.
struct PreviewPoint {
    int x, y;
};
PreviewPoint scale_preview_pixel(int x, int y, int left, int top, int right, int bottom,
                                 int image_width, int image_height);

// Adds the counters of the run's trace contexts into its statistics
// (and zeroes them there, so gathering twice counts nothing twice).
void gather_statistics(RunContext& run);

// The statistics box as text: code page 437 box bytes, 74 columns.
std::string format_statistics(const RunContext& run, const RenderStatistics& stats);

// The report at the end of the run or after a user stop: into the status
// file with OPT_STATUS_FILE, else on standard output.
void print_statistics();

// With OPT_PAUSE: two bells, then a wait for one key.
void pause_before_exit();

}  // namespace orv
