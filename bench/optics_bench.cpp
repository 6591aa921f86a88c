// Tracing a scene of glass and mirror spheres on a floor under an area light
// and a spotlight, at 320 x 240: rays and shadow tests per second, from the
// trace context's statistics. Quality 5 has the area light but no secondary
// rays; quality 9 adds reflection and refraction.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

#include "bench_run.h"
#include "driver/options.h"
#include "driver/render_loop.h"
#include "driver/run_context.h"
#include "platform/host.h"
#include "scene/frame.h"
#include "scene/parser.h"
#include "scene/scene_reader.h"
#include "scene/tokenizer.h"

namespace orv {
namespace {

constexpr int WIDTH = 320;
constexpr int HEIGHT = 240;

constexpr const char* SCENE = R"(
camera { location <0, 3, -9> look_at <0, 1, 0> }
background { colour rgb <0.3, 0.4, 0.55> }
light_source { <1, 8, -1> colour rgb <0.8, 0.8, 0.8>
  area_light <4, 0, 0>, <0, 0, 4>, 5, 5 adaptive 1 jitter }
light_source { <-5, 5, -4> colour rgb <0.6, 0.5, 0.4>
  spotlight point_at <0, 0, 0> radius 15 falloff 25 tightness 5 }
plane { y, 0
  pigment { checker colour rgb <0.9, 0.9, 0.85> colour rgb <0.2, 0.2, 0.3> }
  finish { reflection 0.1 } }
sphere { <-1.6, 1.1, 0>, 1.1
  pigment { colour rgbf <1, 1, 1, 0.9> }
  finish { ambient 0 diffuse 0 phong 0.8 reflection 0.1 refraction 1 ior 1.5 } }
sphere { <1.6, 1.1, 0.5>, 1.1
  pigment { colour rgb <0.9, 0.9, 0.9> }
  finish { ambient 0.05 diffuse 0.1 reflection 0.85 } }
sphere { <0, 0.5, -2>, 0.5 pigment { colour rgb <0.8, 0.2, 0.1> } }
)";

class SilentHost : public Host {
public:
    void log_message(std::string_view) override {}
    void write_stdout(std::string_view) override {}
    void write_stderr(std::string_view) override {}
};

std::string scene_file() {
    const std::string name = "/tmp/orvane-optics-bench-" + std::to_string(::getpid()) + ".orv";
    std::ofstream(name) << SCENE;
    return name;
}

void build_scene(RunContext& run, const std::string& name, int quality) {
    bench::parse_scene_file(run, name);

    run.frame.screen_width = WIDTH;
    run.frame.screen_height = HEIGHT;
    RenderOptions& o = run.options;
    o.image_width = WIDTH;
    o.image_height = HEIGHT;
    o.first_row = o.first_column = 0;
    o.last_row = HEIGHT;
    o.last_column = WIDTH;
    o.option_flags = {};
    o.quality = quality;
    o.quality_flags = quality_flags_for(quality);
}

void BM_TraceGlassAndMirrors(benchmark::State& state) {
    SilentHost silent;
    PersistentSettings kept_settings;
    const std::string name = scene_file();
    double rays = 0.0;
    double shadow_tests = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        RunContext scope(silent, kept_settings);
        set_default_options(scope);
        build_scene(scope, name, static_cast<int>(state.range(0)));
        scope.render_loop = std::make_unique<RenderLoop>(scope);
        state.ResumeTiming();
        scope.render_loop->render_image();
        rays += static_cast<double>(scope.trace.stats.rays);
        shadow_tests += static_cast<double>(scope.trace.stats.shadow_ray_tests);
    }
    std::remove(name.c_str());
    state.counters["rays"] = benchmark::Counter(rays, benchmark::Counter::kIsRate);
    state.counters["shadow_tests"] = benchmark::Counter(shadow_tests, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TraceGlassAndMirrors)->Arg(5)->Arg(9)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv
