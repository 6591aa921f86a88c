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
//
// The reference renderers, measured right after Orvane in each "+MA" case
// of a scene the folder has them for: with ORVANE_EMBREE_ANCHOR naming the
// built embree_anchor, the first-hit cases run it on <scene>.geo (the same
// primary rays, one ray at a time); with ORVANE_TACHYON naming the tachyon
// program, the full-shading cases run it on <scene>_<W>x<H>.dat (or, at
// 640 x 480, <scene>.dat) as written by to_tachyon.py. Each takes its best of
// three: "reference_ms" (Embree's time for the same rays, Tachyon's own "Ray
// Tracing Time") and "ratio", reference_ms / ms, the reference's time over
// Orvane's: at least 1 where Orvane is at least as fast.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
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

// The reference folder's file of a scene with this ending, or empty.
std::string reference_file(const std::string& name, const std::string& ending) {
    const char* dir = std::getenv("ORVANE_ANCHOR_SCENES");
    if (!dir) return {};
    const std::filesystem::path file = std::filesystem::path(dir) / (name + ending);
    return std::filesystem::exists(file) ? file.string() : std::string();
}

// What a command prints on its standard output and error, or empty when it
// cannot be started.
std::string output_of(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen((command + " 2>&1").c_str(), "r"), pclose);
    if (!pipe) return {};
    std::string text;
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe.get())) text.append(buffer, n);
    return text;
}

// The number before `unit` in text (the last one), or a negative value.
double number_before(const std::string& text, const std::string& unit) {
    const size_t at = text.rfind(unit);
    if (at == std::string::npos) return -1.0;
    size_t begin = text.find_last_not_of(' ', at == 0 ? 0 : at - 1);
    if (begin == std::string::npos) return -1.0;
    const size_t end = begin + 1;
    while (begin > 0 && (std::isdigit(static_cast<unsigned char>(text[begin - 1])) || text[begin - 1] == '.')) --begin;
    return std::atof(text.substr(begin, end - begin).c_str());
}

// The number after `label` in text, or a negative value.
double number_after(const std::string& text, const std::string& label) {
    const size_t at = text.find(label);
    return at == std::string::npos ? -1.0 : std::atof(text.c_str() + at + label.size());
}

std::string shell_word(const std::string& s) { return "'" + s + "'"; }

// The reference's best time of three for a case, in seconds, or a negative
// value when it is not configured or its scene is missing.
double reference_seconds(const std::string& name, bool full, int threads) {
    double best = -1.0;
    const auto take = [&best](double seconds) {
        if (seconds > 0.0 && (best < 0.0 || seconds < best)) best = seconds;
    };
    const std::string w = std::to_string(image_width()), h = std::to_string(image_height());
    if (!full) {
        const char* anchor = std::getenv("ORVANE_EMBREE_ANCHOR");
        const std::string geo = reference_file(name, ".geo");
        if (!anchor || geo.empty()) return -1.0;
        // It traces the rays three times itself and prints its best rate.
        const std::string text = output_of(shell_word(anchor) + " " + shell_word(geo) + " " + w + " " + h + " " +
                                           std::to_string(threads));
        const double rate = number_before(text, "Mrays/s");
        if (rate > 0.0) take(static_cast<double>(image_width()) * image_height() / (rate * 1e6));
        return best;
    }
    const char* tachyon = std::getenv("ORVANE_TACHYON");
    std::string dat = reference_file(name, "_" + w + "x" + h + ".dat");
    if (dat.empty() && image_width() == 640 && image_height() == 480) dat = reference_file(name, ".dat");
    if (!tachyon || dat.empty()) return -1.0;
    const std::string picture = (generated_directory() / "tachyon.ppm").string();
    for (int i = 0; i < 3; ++i)
        take(number_after(output_of(shell_word(tachyon) + " " + shell_word(dat) + " -numthreads " +
                                    std::to_string(threads) + " -format PPM -o " + shell_word(picture)),
                          "Ray Tracing Time:"));
    return best;
}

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
        const int threads = all_cores ? static_cast<int>(std::max(1u, std::thread::hardware_concurrency())) : 1;
        const double reference = reference_seconds(name, full, threads);
        if (reference > 0.0) {
            state.counters["reference_ms"] = reference * 1e3;
            state.counters["ratio"] = reference / best;
        }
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
