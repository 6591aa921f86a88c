// What the driver adds to a run: the user-stop check before every pixel,
// one formatted message, and reading a line of option words.
#include <benchmark/benchmark.h>

#include <string>

#include "driver/messages.h"
#include "driver/options.h"
#include "driver/run_context.h"
#include "driver/tracer_main.h"
#include "platform/cli_host.h"
#include "platform/host.h"

namespace {

using namespace orv;

class SilentHost : public Host {
public:
    void log_message(std::string_view) override {}
    void write_stdout(std::string_view) override {}
    void write_stderr(std::string_view) override {}
};

void BM_CheckUserStopWithoutKeyStop(benchmark::State& state) {
    SilentHost silent;
    PersistentSettings kept_settings;
    RunContext scope(silent, kept_settings);
    set_default_options(scope);
    for (auto _ : state) scope.check_user_stop(true);
}
BENCHMARK(BM_CheckUserStopWithoutKeyStop);

// "+X" on the command-line host: one poll of the console per pixel (no
// terminal under a benchmark runner, so this is the cheapest case).
void BM_CheckUserStopWithKeyStopOnTheCommandLineHost(benchmark::State& state) {
    CliHost cli;
    PersistentSettings kept_settings;
    RunContext scope(cli, kept_settings);
    set_default_options(scope);
    parse_option(scope, "+X");
    for (auto _ : state) scope.check_user_stop(true);
}
BENCHMARK(BM_CheckUserStopWithKeyStopOnTheCommandLineHost);

void BM_ShowMessage(benchmark::State& state) {
    SilentHost silent;
    Reporter reporter(silent);
    int row = 0;
    for (auto _ : state) reporter.message("Res %4d X %4d. Calc line %4d of %4d", 640, 480, ++row, 480);
}
BENCHMARK(BM_ShowMessage);

void BM_ParseOptionLine(benchmark::State& state) {
    SilentHost silent;
    PersistentSettings kept_settings;
    RunContext scope(silent, kept_settings);
    const std::string line = "+W640 +H480 +A0.3 +R3 +J0.5 +Q9 +Lscenes\\include +Iscene.orv +Oscene.tga -D +X\n";
    for (auto _ : state) {
        set_default_options(scope);
        parse_option_string(scope, line);
        benchmark::DoNotOptimize(scope.options.image_width);
    }
}
BENCHMARK(BM_ParseOptionLine);

}  // namespace
