// The accelerators side by side on the reference scenes: the wide tree
// ("+MA", the default) against the slab tree ("-MA"), on first hits only
// ("+Q0") and at full shading with shadows, on one thread and on every core.
// Each figure is the render phase alone (from "Rendering..." to the last
// row), the best of the iterations.
//
// The scenes: 100, 10^4 and 10^5 spheres, a bumpy closed mesh of about 10^5
// triangles, and a train of gears whose faces are fans of long thin
// overlapping triangles (tilted, and face on). With ORVANE_ANCHOR_SCENES
// naming a directory, its files s100.orv, s10k.orv, s100k.orv and mesh.orv
// (what the reference scene generator writes for "spheres 100 s100" ...
// "mesh 100000 mesh") and gears.orv, gears_flat.orv (scripts/make_gears.py)
// are rendered where they exist, so that the figures can be set beside the
// reference renderers' on the very same scenes; the others are generated.
//
// Counters: "primary_rays" per second of the render phase; "ms" its time;
// for the "-MA" runs also "speedup", this time over the "+MA" time of the
// same case (both measured in this process).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench_scenes.h"
#include "driver/tracer_main.h"
#include "platform/host.h"

namespace orv {
namespace {

using Clock = std::chrono::steady_clock;

int image_width() {
    const char* w = std::getenv("ORVANE_ANCHOR_WIDTH");
    return w ? std::atoi(w) : 640;
}
int image_height() {
    const char* h = std::getenv("ORVANE_ANCHOR_HEIGHT");
    return h ? std::atoi(h) : 480;
}

class TimingHost : public Host {
public:
    void log_message(std::string_view message) override {
        if (message.find("Rendering...") != std::string_view::npos ||
            message.find("Orvane rendering") != std::string_view::npos)
            start = Clock::now();
    }
    void write_stdout(std::string_view) override {}
    void write_stderr(std::string_view text) override { errors.append(text); }
    void rows_done(int done, int total) override {
        if (done == total) stop = Clock::now();
    }
    double seconds() const { return std::chrono::duration<double>(stop - start).count(); }

    Clock::time_point start, stop;
    std::string errors;
};

std::filesystem::path generated_directory() {
    static const std::filesystem::path dir = [] {
        std::filesystem::path d = std::filesystem::temp_directory_path() / "orvane_anchor_bench";
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

// The reference folder's scene when it has one, else a generated one.
template <class Write>
std::string scene(const std::string& name, Write write) {
    if (const char* dir = std::getenv("ORVANE_ANCHOR_SCENES")) {
        const std::filesystem::path file = std::filesystem::path(dir) / (name + ".orv");
        if (std::filesystem::exists(file)) return file.string();
    }
    const std::filesystem::path file = generated_directory() / (name + ".orv");
    if (!std::filesystem::exists(file)) write(file);
    return file.string();
}

std::string scene_named(const std::string& name) {
    if (name == "s100") return scene(name, [](const auto& f) { bench::write_spheres(f, 100); });
    if (name == "s10k") return scene(name, [](const auto& f) { bench::write_spheres(f, 10000); });
    if (name == "s100k") return scene(name, [](const auto& f) { bench::write_spheres(f, 100000); });
    if (name == "mesh") return scene(name, [](const auto& f) { bench::write_mesh(f, 100000); });
    if (name == "gears") return scene(name, [](const auto& f) { bench::write_gears(f, 5, 7, 60, 35.0); });
    return scene(name, [](const auto& f) { bench::write_gears(f, 5, 7, 60, 0.0); });
}

const char* const SCENES[] = {"s100", "s10k", "s100k", "mesh", "gears", "gears_flat"};

// Best render time per case, to set the two trees side by side.
std::map<std::string, double>& best_times() {
    static std::map<std::string, double> times;
    return times;
}

// args: scene index, wide tree (1) or slab tree (0), full shading (1) or
// first hits (0), every core (1) or one thread (0).
void BM_Render(benchmark::State& state) {
    const std::string name = SCENES[state.range(0)];
    const bool wide = state.range(1) != 0, full = state.range(2) != 0, all_cores = state.range(3) != 0;
    const std::string file = scene_named(name);
    std::vector<std::string> words = {"orvane",
                                      "+I" + file,
                                      "-F",
                                      "-D",
                                      "+V",
                                      "+W" + std::to_string(image_width()),
                                      "+H" + std::to_string(image_height()),
                                      wide ? "+MA" : "-MA",
                                      full ? "+Q9" : "+Q0",
                                      all_cores ? "+MT0" : "+MT1"};
    std::vector<const char*> argv;
    for (const std::string& w : words) argv.push_back(w.c_str());

    double best = 1e30;
    for (auto _ : state) {
        TimingHost host;
        PersistentSettings kept_settings;
        if (run_tracer(host, kept_settings, static_cast<int>(argv.size()), argv.data()) != 0) {
            state.SkipWithError(("the run ended early: " + host.errors.substr(0, 200)).c_str());
            return;
        }
        state.SetIterationTime(host.seconds());
        best = std::min(best, host.seconds());
    }
    const std::string key = name + (full ? " full" : " first") + (all_cores ? " all" : " one");
    state.SetLabel(key + (wide ? " +MA" : " -MA"));
    state.counters["ms"] = best * 1e3;
    state.counters["primary_rays"] = static_cast<double>(image_width()) * image_height() / best;
    if (wide) {
        best_times()[key] = best;
    } else if (best_times().count(key)) {
        state.counters["speedup"] = best / best_times()[key];
    }
}

void cases(benchmark::internal::Benchmark* b) {
    for (int s = 0; s < static_cast<int>(std::size(SCENES)); ++s)
        for (int full = 0; full < 2; ++full)
            for (int cores = 0; cores < 2; ++cores)
                for (int wide = 1; wide >= 0; --wide) b->Args({s, wide, full, cores});
}
BENCHMARK(BM_Render)->Apply(cases)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv
