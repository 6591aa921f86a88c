// The lattice noise at the heart of every irregular pattern: calls of
// noise, dnoise and six-octave turbulence per second, and rendering the
// texture gallery (examples/textures.orv) in rays per second.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/trace_context.h"
#include "driver/tracer_main.h"
#include "platform/host.h"
#include "texture/noise.h"

namespace orv {
namespace {

struct NoiseRun {
    TraceContext ctx;
    std::unique_ptr<const NoiseTables> tables = initialise_noise(ctx);
    NoiseRun() { ctx.noise = tables.get(); }
};

// Points along a slanted line, so every call meets another lattice cell
// now and then, as a surface does.
inline Vector3 point(long i) { return Vector3(i * 0.0137, 0.3 + i * 0.0071, 0.7 - i * 0.0029); }

void BM_Noise(benchmark::State& state) {
    NoiseRun run;
    long i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(noise(point(++i), run.ctx));
    state.counters["calls"] = benchmark::Counter(static_cast<double>(i), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Noise);

void BM_DNoise(benchmark::State& state) {
    NoiseRun run;
    long i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(dnoise(point(++i), run.ctx));
    state.counters["calls"] = benchmark::Counter(static_cast<double>(i), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DNoise);

void BM_Turbulence6(benchmark::State& state) {
    NoiseRun run;
    long i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(turbulence(point(++i), 0.5, 2.0, 6, run.ctx));
    state.counters["calls"] = benchmark::Counter(static_cast<double>(i), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Turbulence6);

// Keeps only the statistics report, to read the number of rays from it.
class StatisticsHost : public Host {
public:
    std::string report;
    void log_message(std::string_view) override {}
    void write_stdout(std::string_view) override {}
    void write_stderr(std::string_view) override {}
    void write_statistics(std::string_view text) override { report = text; }

    long rays() const {
        const std::string key = "# Rays Calculated     :";
        const size_t at = report.find(key);
        return at == std::string::npos ? 0 : std::atol(report.c_str() + at + key.size());
    }
};

void BM_RenderTextureGallery(benchmark::State& state) {
    StatisticsHost host;
    PersistentSettings kept_settings;
    const std::string scene = std::string("+I") + ORVANE_SOURCE_DIR + "/examples/textures.orv";
    const std::vector<const char*> words = {"orvane", "-D", "-F", "+W320", "+H240", scene.c_str()};
    double rays = 0.0;
    for (auto _ : state) {
        if (run_tracer(host, kept_settings, static_cast<int>(words.size()), words.data()) != 0) {
            state.SkipWithError("the gallery did not render");
            break;
        }
        rays += static_cast<double>(host.rays());
    }
    state.counters["rays"] = benchmark::Counter(rays, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderTextureGallery)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv
