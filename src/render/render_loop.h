#pragma once
// The pixel loop of a run: every row of the requested rectangle, top to
// bottom, each left to right; one primary ray per pixel through the camera,
// the clipped colour kept in a line buffer and drawn into the preview. A row
// goes to the output file one row late, once the row below it is traced,
// because antialiasing that row may still change the one above.
#include <vector>

#include "core/colour.h"
#include "core/ray.h"

namespace orv {

struct RunContext;
struct RenderOptions;
struct SceneFrame;
struct TraceContext;
class OutputFile;

// The render state of one run over its options, scene, output file (null
// with the output off) and trace context. It holds two rows of colours
// whatever the image height.
class RenderLoop {
public:
    explicit RenderLoop(RunContext& run);

    // Continue trace: reads the rows already in the output file, draws them
    // and moves First_Row past the last one; then reopens the file for
    // appending.
    void read_back_rows();
    // Traces every pixel of the rectangle.
    void render_image();

    // Preview bytes of a clipped colour (grey with the "G" palette).
    struct PreviewBytes {
        int red, green, blue;
    };
    PreviewBytes preview_bytes(const Colour& c) const;

private:
    void report_row_progress(int y);
    void finish_row(int y);
    // Adaptive antialiasing examines each traced pixel here; it may replace
    // the pixel's colour and those of its left and upper neighbours.
    void antialias_pixel(int x, int y, Colour& colour);
    bool output_on() const;

    RunContext& run_;
    RenderOptions& options_;
    const SceneFrame& frame_;
    TraceContext& trace_;
    int width_;
    int height_;

    Ray camera_ray;
    double Colour_Maximum;
    std::vector<Colour> previous_line, current_line;
    std::vector<unsigned char> previous_flags, current_flags;
    int Row_Supersample_Count = 0;
};

// The run in progress (current_run()). prepare_render keeps the rectangle
// within the image and makes sure the render buffers fit in memory (running
// out ends the run); read_back_rows and render_image each work on a render
// state of their own, built afresh over the run.
void prepare_render();
void read_back_rows();
void render_image();

}  // namespace orv
