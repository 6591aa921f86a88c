// Primary rays per second of the render phase alone (from "Rendering...", or
// "Orvane rendering ... :" at verbose level 1, to
// the last row; parsing and building the slabs are not timed) on generated
// scenes of many objects at 640 x 480, quality 0 (first hits only), one
// thread; and the example scene with and without "+A0.3".
//
// The scenes: N spheres filling the view of the default camera between
// z = 8 and z = 40 (radius 0.3 of the mean spacing), and a closed bumpy
// sphere of about 10^5 flat triangles. With ORVANE_BENCH_SCENES naming a
// directory, its files s100.orv, s10000.orv, s100000.orv and mesh100k.orv
// are rendered instead (for instance those of the reference kernel's scene
// generator, so that both trace the very same rays).
//
// Counters: "primary_rays" per second; "ns_per_ray" per primary ray; for
// the antialiasing pair "rays" (every ray traced) per second as well.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench_scenes.h"
#include "driver/tracer_main.h"
#include "platform/host.h"

namespace orv {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int WIDTH = 640;
constexpr int HEIGHT = 480;

// Times the render phase of a run and keeps its statistics text.
class TimingHost : public Host {
public:
    void log_message(std::string_view message) override {
        // The render phase starts with one of these, by verbose level.
        if (message.find("Rendering...") != std::string_view::npos ||
            message.find("Orvane rendering") != std::string_view::npos)
            start = Clock::now();
    }
    void write_stdout(std::string_view text) override { statistics.append(text); }
    void write_stderr(std::string_view text) override { errors.append(text); }
    void rows_done(int done, int total) override {
        if (done == total) stop = Clock::now();
    }

    double seconds() const { return std::chrono::duration<double>(stop - start).count(); }
    long rays() const {
        const std::string label = "# Rays Calculated";
        const size_t at = statistics.find(label);
        if (at == std::string::npos) return 0;
        const size_t digits = statistics.find_first_of("0123456789", at + label.size());
        return digits == std::string::npos ? 0 : std::stol(statistics.substr(digits));
    }

    Clock::time_point start, stop;
    std::string statistics, errors;
};

std::filesystem::path scene_directory() {
    if (const char* dir = std::getenv("ORVANE_BENCH_SCENES")) return dir;
    static const std::filesystem::path dir = [] {
        std::filesystem::path d = std::filesystem::temp_directory_path() / "orvane_slabs_bench";
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

using bench::write_mesh;
using bench::write_spheres;

std::string scene_file(const std::string& name, void (*write)(const std::filesystem::path&, int), int n) {
    const std::filesystem::path file = scene_directory() / (name + ".orv");
    if (!std::filesystem::exists(file)) write(file, n);
    return file.string();
}

// One run per iteration; only its render phase is timed.
void render(benchmark::State& state, const std::string& scene, std::vector<std::string> options) {
    std::vector<std::string> words = {"orvane", "+I" + scene, "-F", "-D", "+V", "+W640", "+H480"};
    words.insert(words.end(), options.begin(), options.end());
    std::vector<const char*> argv;
    for (const std::string& w : words) argv.push_back(w.c_str());

    double rays = 0.0, seconds = 0.0;
    for (auto _ : state) {
        TimingHost host;
        PersistentSettings kept_settings;
        if (run_tracer(host, kept_settings, static_cast<int>(argv.size()), argv.data()) != 0) {
            state.SkipWithError(("the run ended early: " + host.errors.substr(0, 200)).c_str());
            return;
        }
        state.SetIterationTime(host.seconds());
        seconds += host.seconds();
        rays += static_cast<double>(host.rays());
    }
    const double primary = static_cast<double>(state.iterations()) * WIDTH * HEIGHT;
    state.counters["primary_rays"] = benchmark::Counter(primary, benchmark::Counter::kIsRate);
    state.counters["rays"] = benchmark::Counter(rays, benchmark::Counter::kIsRate);
    state.counters["ns_per_ray"] = seconds / primary * 1e9;
}

void BM_Spheres(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    render(state, scene_file("s" + std::to_string(n), write_spheres, n), {"+Q0"});
}
BENCHMARK(BM_Spheres)->Arg(100)->Arg(10000)->Arg(100000)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_Mesh(benchmark::State& state) {
    render(state, scene_file("mesh100k", write_mesh, 100000), {"+Q0"});
}
BENCHMARK(BM_Mesh)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// The example scene at full quality: antialiasing should cost its extra
// rays and nothing more (compare "rays" per second). Argument 0: no
// antialiasing; 1: "+A0.3"; 2: "+A9.9", a threshold no pixel reaches, so
// only the comparisons are paid for.
std::string example_scene() {
    for (std::filesystem::path dir = std::filesystem::current_path(); !dir.empty(); dir = dir.parent_path()) {
        if (std::filesystem::exists(dir / "examples" / "spheres.orv")) return (dir / "examples" / "spheres.orv").string();
        if (dir == dir.parent_path()) break;
    }
    return ORVANE_SOURCE_DIR "/examples/spheres.orv";
}

void BM_ExampleAntialias(benchmark::State& state) {
    std::vector<std::string> options = {"+Q9"};
    if (state.range(0) == 1) options.push_back("+A0.3");
    if (state.range(0) == 2) options.push_back("+A9.9");
    render(state, example_scene(), options);
}
BENCHMARK(BM_ExampleAntialias)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv
