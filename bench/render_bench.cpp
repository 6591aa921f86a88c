// Rendering an empty 1920x1080 picture: the cost of the pixel loop itself
// (camera ray, trace, clip, line buffers and the output file).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "driver/options.h"
#include "driver/run_context.h"
#include "imagefiles/output_file.h"
#include "driver/render_loop.h"

namespace orv {
namespace {

// Both the picture set up in configure and the pixel rate in report use these, so the two stay in
// step: 1920 x 1080 = 2,073,600 pixels per pass.
constexpr int WIDTH = 1920;
constexpr int HEIGHT = 1080;

// The size goes into both the options and the frame, and the row and column window covers the
// whole picture. Call it before prepare_render; flags replaces Option_Flags as a whole.
void configure(RunContext& run, int flags) {
    RenderOptions& o = run.options;
    o.Image_Width = WIDTH;
    o.Image_Height = HEIGHT;
    run.frame.screen_width = WIDTH;
    run.frame.screen_height = HEIGHT;
    o.First_Row = o.First_Column = 0;
    o.Last_Row = HEIGHT;
    o.Last_Column = WIDTH;
    o.Option_Flags = flags;
    run.frame.background_colour = Colour(0.25, 0.5, 0.75);
}

// kIsRate divides the total by the measured time: 10 passes in 2 seconds give 10,368,000 pixels
// per second.
void report(benchmark::State& state) {
    state.counters["pixels"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * WIDTH * HEIGHT, benchmark::Counter::kIsRate);
}

void BM_RenderEmptyPictureOutputOff(benchmark::State& state) {
    for (auto _ : state) {
        // A new scope for each pass, built and torn down inside the timed loop, so its cost counts
        // too.
        RunScope scope;
        configure(scope.run(), 0);
        prepare_render();
        render_image();
        benchmark::DoNotOptimize(scope.run().trace.stats.pixels);
    }
    report(state);
}
BENCHMARK(BM_RenderEmptyPictureOutputOff)->Unit(benchmark::kMillisecond);

// Targa file in the temporary directory; buffer size in bytes (0: flushed
// and reopened after every row).
void BM_RenderEmptyPictureToTarga(benchmark::State& state) {
    const std::string name = (std::filesystem::temp_directory_path() / "orvane-render-bench.tga").string();
    const int buffer_size = static_cast<int>(state.range(0));
    for (auto _ : state) {
        RunScope scope;
        RunContext& run = scope.run();
        configure(run, OPT_OUTPUT_FILE);
        run.options.Output_File_Name = name;
        run.Output_Handle = create_output_file('t');
        int w = WIDTH, h = HEIGHT;
        // Any result but 1 ends the benchmark; the library allows leaving the loop early once
        // SkipWithError is called.
        if (run.Output_Handle->open(name, w, h, buffer_size, OUTPUT_WRITE) != 1) {
            state.SkipWithError("cannot write the temporary picture");
            break;
        }
        prepare_render();
        render_image();
        // Closing is timed as part of writing the picture.
        run.Output_Handle->close();
    }
    // Also reached after a failed open; the result is ignored, so a file that was never created
    // does no harm.
    std::remove(name.c_str());
    report(state);
}
BENCHMARK(BM_RenderEmptyPictureToTarga)->Arg(0)->Arg(64 * 1024)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv
