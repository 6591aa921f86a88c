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

void configure(RunContext& run, OptionFlags flags) {
    RenderOptions& o = run.options;
    o.image_width = WIDTH;
    o.image_height = HEIGHT;
    run.frame.screen_width = WIDTH;
    run.frame.screen_height = HEIGHT;
    o.first_row = o.first_column = 0;
    o.last_row = HEIGHT;
    o.last_column = WIDTH;
    o.option_flags = flags;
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
        StreamHost stream_host;
        PersistentSettings kept_settings;
        RunContext scope(stream_host, kept_settings);
        configure(scope, {});
        scope.render_loop = std::make_unique<RenderLoop>(scope);
        scope.render_loop->render_image();
        benchmark::DoNotOptimize(scope.trace.stats.pixels);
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
        StreamHost stream_host;
        PersistentSettings kept_settings;
        RunContext scope(stream_host, kept_settings);
        RunContext& run = scope;
        configure(run, OptionFlag::output_file);
        run.options.output_file_name = name;
        run.output = create_output_file('t', run.reporter);
        int w = WIDTH, h = HEIGHT;
        if (run.output->open(name, w, h, buffer_size, OUTPUT_WRITE) != 1) {
            state.SkipWithError("cannot write the temporary picture");
            break;
        }
        run.render_loop = std::make_unique<RenderLoop>(run);
        run.render_loop->render_image();
        run.output->close();
    }
    std::remove(name.c_str());
    report(state);
}
BENCHMARK(BM_RenderEmptyPictureToTarga)->Arg(0)->Arg(64 * 1024)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv
