// One picture rendered by orvane-mpi on 1, 2 and 4 processes of two threads
// each (mpirun on this machine, processes not bound to cores): the wall
// time of the whole job, launch included, and the speed-up against one
// process ("speedup"). BM_LaunchOnly is the cost of starting and ending a
// job of that many processes with a one-pixel picture, which a longer
// render on a real cluster pays once.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <string>

namespace {

const char* const SCENES[] = {"poly.orv", "csg.orv"};

std::string job(int processes, const std::string& words) {
    std::string command = "mpirun -n " + std::to_string(processes) + " --oversubscribe --bind-to none ";
    if (geteuid() == 0) command += "--allow-run-as-root ";
    command += std::string(ORVANE_MPI_BINARY) + " " + words + " -F -D -V +MT2 > /dev/null 2>&1";
    return command;
}

double run_seconds(const std::string& command, benchmark::State& state) {
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) state.SkipWithError("the job failed");
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::map<int, double> one_process_seconds;

void BM_RenderOnProcesses(benchmark::State& state) {
    const int scene = static_cast<int>(state.range(0));
    const int processes = static_cast<int>(state.range(1));
    const std::string words = std::string("+I") + ORVANE_SOURCE_DIR + "/examples/" + SCENES[scene] + " +L" +
                              ORVANE_SOURCE_DIR + "/examples +W1920 +H1440";
    const std::string command = job(processes, words);
    double seconds = 0.0;
    for (auto _ : state) {
        const double taken = run_seconds(command, state);
        state.SetIterationTime(taken);
        seconds += taken;
    }
    if (state.iterations() == 0) return;
    const double per_picture = seconds / static_cast<double>(state.iterations());
    if (processes == 1) one_process_seconds[scene] = per_picture;
    if (one_process_seconds.count(scene)) state.counters["speedup"] = one_process_seconds[scene] / per_picture;
    state.counters["processes"] = processes;
    state.SetLabel(SCENES[scene]);
}
BENCHMARK(BM_RenderOnProcesses)
    ->ArgsProduct({{0, 1}, {1, 2, 4}})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

void BM_LaunchOnly(benchmark::State& state) {
    const std::string command = job(static_cast<int>(state.range(0)),
                                    std::string("+I") + ORVANE_SOURCE_DIR + "/examples/poly.orv +W1 +H1");
    for (auto _ : state) state.SetIterationTime(run_seconds(command, state));
}
BENCHMARK(BM_LaunchOnly)->Arg(1)->Arg(2)->Arg(4)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
