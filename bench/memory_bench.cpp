// Memory per object and the time to parse and build the accelerator, for
// scenes of 10^5 and 10^6 plain spheres, spheres with a colour of their own
// and flat triangles, with the wide tree ("+MA") and the slab tree ("-MA").
//
// Each figure is measured in a forked child that parses one scene, builds
// the accelerator over it and keeps both alive: its peak resident set size
// (VmHWM, with the peak reset through /proc/self/clear_refs when the child
// starts, so that what the parent held at the fork does not count) minus
// that of a scene of one object, divided by the objects added. The parse
// and build times are those of the child (wall clock, one run each).
//
// The coloured scenes: "cycled" repeats 100 colours, as the anchor scenes
// of gen_scenes.py do (equal textures are shared); "distinct" gives every
// sphere a colour no other has, the worst case.
//
//   build/bench/memory_bench --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "bench_run.h"
#include "driver/options.h"
#include "driver/run_context.h"
#include "platform/host.h"
#include "render/bounding_slabs.h"
#include "scene/frame.h"
#include "scene/parser.h"
#include "scene/scene_reader.h"
#include "scene/tokenizer.h"

namespace orv {
namespace {

// Unscoped: the values are benchmark arguments.
enum Kind { PLAIN_SPHERES, CYCLED_COLOURS, DISTINCT_COLOURS, FLAT_TRIANGLES };
const char* const KIND_NAMES[] = {"plain spheres", "spheres, 100 colours", "spheres, distinct colours",
                                  "flat triangles"};

class SilentHost : public Host {
public:
    void log_message(std::string_view) override {}
    void write_stdout(std::string_view) override {}
    void write_stderr(std::string_view) override {}
};

// Objects spread over a box in front of the default camera, in a fixed
// pseudo-random order.
std::string scene_file(Kind kind, long count) {
    const std::string name = "/tmp/orvane-memory-bench-" + std::to_string(::getpid()) + "-" +
                             std::to_string(kind) + "-" + std::to_string(count) + ".orv";
    std::ofstream out(name);
    out << "default { pigment { color red 1 green 0.8 blue 0.6 } }\n";
    uint64_t state = 12345;
    const auto next = [&state] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(state >> 11) / 9007199254740992.0;
    };
    char line[256];
    for (long i = 0; i < count; ++i) {
        const double z = 8 + 32 * next();
        const double x = (next() - 0.5) * 1.32 * z, y = (next() - 0.5) * z;
        switch (kind) {
            case PLAIN_SPHERES:
                std::snprintf(line, sizeof line, "sphere { <%.6f, %.6f, %.6f>, 0.05 }\n", x, y, z);
                break;
            case CYCLED_COLOURS:
                std::snprintf(line, sizeof line,
                              "sphere { <%.6f, %.6f, %.6f>, 0.05 pigment { color red %.2f green %.2f blue %.2f } }\n",
                              x, y, z, (i * 37) % 100 / 100.0, (i * 61) % 100 / 100.0, (i * 83) % 100 / 100.0);
                break;
            case DISTINCT_COLOURS:
                std::snprintf(line, sizeof line,
                              "sphere { <%.6f, %.6f, %.6f>, 0.05 pigment { color red %.7f green 0.5 blue 0.5 } }\n",
                              x, y, z, static_cast<double>(i) / static_cast<double>(count));
                break;
            case FLAT_TRIANGLES:
                std::snprintf(line, sizeof line,
                              "triangle { <%.6f, %.6f, %.6f>, <%.6f, %.6f, %.6f>, <%.6f, %.6f, %.6f> }\n", x, y, z,
                              x + 0.1, y, z, x, y + 0.1, z + 0.05);
                break;
        }
        out << line;
    }
    return name;
}

struct Footprint {
    long peak_kilobytes = 0;
    double parse_seconds = 0.0;
    double build_seconds = 0.0;
    long objects = 0;
};

Footprint footprint_of(const std::string& name, bool wide) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        SilentHost silent;
        PersistentSettings kept_settings;
        RunContext scope(silent, kept_settings);
        set_default_options(scope);
        bench::reset_peak();
        using Clock = std::chrono::steady_clock;
        const auto start = Clock::now();
        bench::parse_scene_file(scope, name);
        const auto parsed = Clock::now();
        const BoundingSlabs tree = build_accelerator(scope.frame.objects, wide);
        const auto built = Clock::now();
        benchmark::DoNotOptimize(tree.entry_count);
        Footprint f;
        f.peak_kilobytes = bench::peak_kilobytes();
        f.parse_seconds = std::chrono::duration<double>(parsed - start).count();
        f.build_seconds = std::chrono::duration<double>(built - parsed).count();
        f.objects = static_cast<long>(scope.frame.objects.size());
        (void)!::write(fds[1], &f, sizeof f);
        ::_exit(0);
    }
    ::close(fds[1]);
    Footprint f;
    if (::read(fds[0], &f, sizeof f) != static_cast<ssize_t>(sizeof f)) f = {};
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return f;
}

// Arguments: kind, object count, 1 for the wide tree or 0 for slabs.
void BM_MemoryPerObject(benchmark::State& state) {
    const Kind kind = static_cast<Kind>(state.range(0));
    const long count = state.range(1);
    const bool wide = state.range(2) != 0;
    state.SetLabel(std::string(KIND_NAMES[kind]) + (wide ? ", +MA" : ", -MA"));
    const std::string one = scene_file(kind, 1);
    const std::string many = scene_file(kind, count);
    Footprint small, large;
    for (auto _ : state) {
        small = footprint_of(one, wide);
        large = footprint_of(many, wide);
    }
    const double added = static_cast<double>(large.objects - small.objects);
    state.counters["bytes_per_object"] =
        added > 0 ? (large.peak_kilobytes - small.peak_kilobytes) * 1024.0 / added : 0.0;
    state.counters["parse_s"] = large.parse_seconds;
    state.counters["build_s"] = large.build_seconds;
    state.counters["parse_build_s"] = large.parse_seconds + large.build_seconds;
    std::remove(one.c_str());
    std::remove(many.c_str());
}
BENCHMARK(BM_MemoryPerObject)
    ->ArgsProduct({{PLAIN_SPHERES, CYCLED_COLOURS, DISTINCT_COLOURS, FLAT_TRIANGLES}, {100000, 1000000}, {1, 0}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv
