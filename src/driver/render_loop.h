#pragma once
// The pixel loop of a run: every row of the requested rectangle, top to
// bottom, each left to right; one primary ray per pixel through the camera,
// the clipped colour kept in a line buffer and drawn into the preview. A row
// goes to the output file one row late, once the row below it is traced,
// because antialiasing that row may still change the one above.
#include <vector>

#include "core/colour.h"
#include "core/ray.h"
#include "render/render_job.h"

namespace orv {

struct RunContext;
struct RenderOptions;
struct SceneFrame;
struct TraceContext;
struct AntialiasSettings;
class OutputFile;
class ProgressLine;

// The render state of one run over its options, scene, output file (null
// with the output off) and trace context. It holds two rows of colours
// whatever the image height. Built once per run, when the output is ready
// (RunContext::render_loop); building it keeps the rectangle within the
// image and makes sure the render buffers fit in memory (running out ends
// the run).
class RenderLoop {
public:
    explicit RenderLoop(RunContext& run);

    // Continue trace: reads the rows already in the output file, draws them
    // and moves first_row past the last one; then reopens the file for
    // appending. The rows read are traced again without being written where
    // the rows after them depend on them (antialiasing, or one thread's
    // random sequence), so a continued picture is the uninterrupted one.
    void read_back_rows();
    // Traces every pixel of the rectangle.
    void render_image();

    // Preview bytes of a clipped colour (grey with the "G" palette).
    struct PreviewBytes {
        int red, green, blue;
    };
    PreviewBytes preview_bytes(const Colour& c) const;
    // The same bytes whatever the palette (supersampled pixels are drawn so).
    PreviewBytes preview_bytes_without_palette(const Colour& c) const;

private:
    void render_rows_in_order(int first_traced, ProgressLine& progress);
    // Whether the rows before first_row are traced again: antialiasing
    // compares a row with the one above as that one's own pass left it (and
    // so on up), and one thread's random draws continue one sequence.
    bool rows_read_are_retraced() const;
    void render_rows_in_parallel(int first_traced, ProgressLine& progress);
    // Traces row y's columns first_column .. last_column - 1 into the line
    // with a worker's context.
    void trace_row(int y, int first_column, int last_column, TraceContext& ctx, std::vector<Colour>& line) const;
    void plot_row(int y, const std::vector<Colour>& line) const;
    void report_row_progress(int y);
    void finish_row(int y);
    // Adaptive antialiasing examines each traced pixel here; it may replace
    // the pixel's colour and those of its left and upper neighbours.
    void antialias_pixel(int x, int y, Colour& colour);
    AntialiasSettings antialias_settings() const;
    bool output_on() const;
    void write_row(int row);

    RunContext& run_;
    RenderOptions& options_;
    const SceneFrame& frame_;
    TraceContext& trace_;
    int width_;
    int height_;
    // What the trace context reads while tracing: the scene's lists and the
    // quality and trace-level limit of the run.
    RenderJob job_;

    Ray camera_ray_;
    double colour_maximum_;
    std::vector<Colour> previous_line_, current_line_;
    std::vector<unsigned char> previous_flags_, current_flags_;
    int row_supersample_count_ = 0;
    // The first row of the rectangle of the run that began a continued
    // picture (first_row before the rows read moved it), -1 when none was
    // read.
    int picture_first_row_ = -1;
    // The row whose extra row above antialiasing traces, and the first row
    // reported (verbose lines, status file); rows above it are traced
    // without anything shown.
    int antialias_first_row_ = 0;
    int first_reported_row_ = 0;
};

}  // namespace orv
