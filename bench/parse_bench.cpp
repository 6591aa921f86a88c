// Parsing a scene of 10^5 plain spheres ("sphere { <x, y, z>, r }", default
// texture): parse time, and the memory one sphere of the parsed scene takes.
//
// Bytes per object are measured in forked children so that nothing the
// benchmark itself keeps can blur them: each child parses a scene and keeps
// it alive, then reports
//   - its peak resident set size (VmHWM of /proc/self/status, kilobytes,
//     with the peak reset through /proc/self/clear_refs when the child
//     starts, so that what the parent held at the fork does not count): the
//     peak of the 10^5-sphere scene minus that of a scene with one sphere,
//     divided by the spheres added;
//   - the growth of the heap bytes in use over the parse (mallinfo2), which
//     counts the allocator's own per-block overhead and nothing else, as a
//     cross-check that does not depend on page granularity.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench_run.h"
#include "driver/options.h"
#include "driver/run_context.h"
#include "platform/host.h"
#include "scene/frame.h"
#include "scene/parser.h"
#include "scene/scene_reader.h"
#include "scene/tokenizer.h"

namespace orv {
namespace {

constexpr int SPHERES = 100000;

class SilentHost : public Host {
public:
    void log_message(std::string_view) override {}
    void write_stdout(std::string_view) override {}
    void write_stderr(std::string_view) override {}
};

std::string scene_file(int spheres) {
    const std::string name = "/tmp/orvane-parse-bench-" + std::to_string(::getpid()) + "-" +
                             std::to_string(spheres) + ".orv";
    std::ofstream out(name);
    for (int i = 0; i < spheres; ++i)
        out << "sphere { <" << i % 100 << ", " << (i / 100) % 100 << ", " << i / 10000 << ">, 0.25 }\n";
    return name;
}

struct Footprint {
    long peak_kilobytes = 0;
    long heap_bytes = 0;
};

// Parses the scene in a child process and returns what it measured.
Footprint footprint_of(const std::string& name) {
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
        const size_t before = ::mallinfo2().uordblks;
        bench::parse_scene_file(scope, name);
        Footprint f;
        f.heap_bytes = static_cast<long>(::mallinfo2().uordblks - before);
        f.peak_kilobytes = bench::peak_kilobytes();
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

void BM_ParseSpheres(benchmark::State& state) {
    const std::string one = scene_file(1);
    const std::string many = scene_file(SPHERES);
    // Measured once, at the first call, before this process has parsed
    // anything: a child starts from the peak its parent had reached.
    static const Footprint small = footprint_of(one);
    static const Footprint large = footprint_of(many);

    SilentHost silent;
    PersistentSettings kept_settings;
    for (auto _ : state) {
        RunContext scope(silent, kept_settings);
        set_default_options(scope);
        bench::parse_scene_file(scope, many);
        benchmark::DoNotOptimize(scope.frame.objects.size());
    }

    const double added = SPHERES - 1;
    state.counters["peak_kb_large"] = large.peak_kilobytes;
    state.counters["peak_kb_small"] = small.peak_kilobytes;
    state.counters["rss_bytes_per_sphere"] = (large.peak_kilobytes - small.peak_kilobytes) * 1024.0 / added;
    state.counters["heap_bytes_per_sphere"] = (large.heap_bytes - small.heap_bytes) / added;
    state.counters["spheres_per_second"] =
        benchmark::Counter(static_cast<double>(SPHERES), benchmark::Counter::kIsIterationInvariantRate);
    std::remove(one.c_str());
    std::remove(many.c_str());
}
BENCHMARK(BM_ParseSpheres)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv
