// Rendering the example scenes at 640 x 480 on 1, 2, 4, ... threads up to
// every core the process may use: the time of one picture and, from the
// second thread count on, the speed-up against one thread ("speedup"; the
// aim is at least 0.85 times the thread count on a machine that is not
// otherwise loaded).
//
// BM_OpticsAtFullSize renders the optics example at 1280 x 960 with and
// without antialiasing (+A0.3) on one thread and on every core, one picture
// per repetition; its medians are the figures to quote:
//   parallel_bench --benchmark_filter=OpticsAtFullSize --benchmark_repetitions=3
//                  --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "driver/parallel_render.h"
#include "driver/tracer_main.h"
#include "platform/host.h"

namespace orv {
namespace {

class SilentHost : public Host {
public:
    void log_message(std::string_view) override {}
    void write_stdout(std::string_view) override {}
    void write_stderr(std::string_view) override {}
};

// The example scenes, and the first once more with antialiasing (the
// second pass over each row, which waits for the row above).
struct Scene {
    const char* file;
    const char* extra_word;
};
const Scene SCENES[] = {{"spheres.orv", "-A"},  {"csg.orv", "-A"},     {"textures.orv", "-A"},
                        {"poly.orv", "-A"},     {"optics.orv", "-A"},  {"spheres.orv", "+A0.3"}};

// Seconds of one picture on one thread, by scene, once measured.
std::map<int, double> one_thread_seconds;

void BM_RenderExampleOnThreads(benchmark::State& state) {
    const int scene = static_cast<int>(state.range(0));
    const int threads = static_cast<int>(state.range(1));
    const std::string input = std::string("+I") + ORVANE_SOURCE_DIR + "/examples/" + SCENES[scene].file;
    const std::string thread_word = "+MT" + std::to_string(threads);
    const std::vector<const char*> argv = {"orvane", input.c_str(), "+W640", "+H480", "-D", "-F",
                                           SCENES[scene].extra_word, thread_word.c_str()};
    SilentHost silent;
    PersistentSettings kept_settings;
    double seconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (run_tracer(silent, kept_settings, static_cast<int>(argv.size()), argv.data()) != 0) {
            state.SkipWithError("the example did not render");
            break;
        }
        const double taken = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(taken);
        seconds += taken;
    }
    if (state.iterations() == 0) return;
    const double per_picture = seconds / static_cast<double>(state.iterations());
    if (threads == 1) one_thread_seconds[scene] = per_picture;
    if (one_thread_seconds.count(scene)) state.counters["speedup"] = one_thread_seconds[scene] / per_picture;
    state.counters["threads"] = threads;
    state.SetLabel(std::string(SCENES[scene].file) + " " + SCENES[scene].extra_word);
}

void thread_counts(benchmark::internal::Benchmark* b) {
    const int cores = available_cores();
    for (int scene = 0; scene < static_cast<int>(std::size(SCENES)); ++scene) {
        int threads = 1;
        for (; threads < cores; threads *= 2) b->Args({scene, threads});
        b->Args({scene, cores});
    }
}
BENCHMARK(BM_RenderExampleOnThreads)->Apply(thread_counts)->UseManualTime()->Unit(benchmark::kMillisecond);

// Seconds of the last one-thread picture of the optics example, by
// antialiasing on or off.
std::map<int, double> optics_one_thread_seconds;

void BM_OpticsAtFullSize(benchmark::State& state) {
    const bool antialias = state.range(0) != 0;
    const int threads = static_cast<int>(state.range(1));
    const std::string input = std::string("+I") + ORVANE_SOURCE_DIR + "/examples/optics.orv";
    const std::string thread_word = "+MT" + std::to_string(threads);
    const std::vector<const char*> argv = {"orvane", input.c_str(), "+W1280", "+H960", "-D", "-F",
                                           antialias ? "+A0.3" : "-A", thread_word.c_str()};
    SilentHost silent;
    PersistentSettings kept_settings;
    double seconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (run_tracer(silent, kept_settings, static_cast<int>(argv.size()), argv.data()) != 0) {
            state.SkipWithError("the example did not render");
            break;
        }
        const double taken = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(taken);
        seconds += taken;
    }
    if (state.iterations() == 0) return;
    const double per_picture = seconds / static_cast<double>(state.iterations());
    if (threads == 1) optics_one_thread_seconds[antialias] = per_picture;
    if (threads > 1 && optics_one_thread_seconds.count(antialias)) {
        const double speedup = optics_one_thread_seconds[antialias] / per_picture;
        state.counters["speedup"] = speedup;
        state.counters["per_core"] = speedup / threads;
    }
    state.counters["threads"] = threads;
    state.SetLabel(antialias ? "optics.orv 1280x960 +A0.3" : "optics.orv 1280x960 -A");
}

void optics_cases(benchmark::internal::Benchmark* b) {
    for (int antialias : {0, 1})
        for (int threads : {1, available_cores()}) b->Args({antialias, threads});
}
BENCHMARK(BM_OpticsAtFullSize)->Apply(optics_cases)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
}  // namespace orv
