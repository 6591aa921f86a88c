#pragma once
// The run's ways of talking to the user besides its reporter's messages
// (platform/reporter.h): the preview, the statistics report, the status
// file, the banner and the pause before the end of a run.
#include <cstddef>
#include <string>

#include "core/statistics.h"
#include "platform/reporter.h"

namespace orv {

struct RunContext;

// Status file of the run (only with OptionFlag::status_file): rewritten with the
// text, or the text appended. A status file that cannot be opened is said
// once ("Cannot open status file %s; the statistics go to the console.\n")
// and given up for the run (OptionFlag::status_file cleared); one that opens but
// does not take the text ends the run ("Error writing status file %s\n").
void rewrite_status_file(RunContext& run, const char* format, ...) ORV_PRINTF(2, 3);
void append_status_file(RunContext& run, const char* format, ...) ORV_PRINTF(2, 3);

void print_banner(Reporter& reporter);

// Preview of the run: pixels are scaled from the image size into the area
// the host gives.
void open_preview(RunContext& run);
void close_preview(RunContext& run);
void plot_preview_pixel(RunContext& run, int x, int y, int red, int green, int blue);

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
// file with OptionFlag::status_file, else on standard output.
void print_statistics(RunContext& run);

// With OptionFlag::pause: two bells, then a wait for one key.
void pause_before_exit(RunContext& run);

}  // namespace orv
