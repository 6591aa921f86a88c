// Tokenizing speed on a large generated scene: keywords, identifiers,
// numbers, vectors, strings and comments in the proportions of a typical
// hand-written scene.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "driver/run_context.h"
#include "platform/host.h"
#include "scene/keywords.h"
#include "scene/tokenizer.h"

namespace {

using namespace orv;

// Drops log, stdout and stderr text, so what the tokenizer reports through the host costs no
// console output while timing runs.
class SilentHost : public Host {
public:
    void log_message(std::string_view) override {}
    void write_stdout(std::string_view) override {}
    void write_stderr(std::string_view) override {}
};

std::string generate_scene(size_t target_bytes) {
    std::string scene =
        "// Generated scene\n"
        "#declare Ball_Radius = 1.25\n"
        "#declare Red_Stuff = pigment { color red 1 green 0.2 blue 0.1 }\n";
    // The size is tested before each block, so the scene ends on a whole block and may pass the
    // target by part of one.
    for (int i = 0; scene.size() < target_bytes; ++i) {
        char block[512];
        // For i = 457 the sphere is at <57.5, -2.25, 3.0e+1>, turned by 97, then come Thing_17 and
        // tiles7.gif. The block must stay below 512 characters, or snprintf cuts it short.
        std::snprintf(block, sizeof block,
                      "/* object %d */\n"
                      "sphere { <%d.5, -%d.25, 3.0e+1>, Ball_Radius\n"
                      "  texture { pigment { Red_Stuff } finish { phong 0.8 phong_size 40 reflection .25 } }\n"
                      "  rotate <0, %d, 0> translate -2*x\n"
                      "}\n"
                      "object { Thing_%d scale 1.5 } // shared shape\n"
                      "plane { y, 0 pigment { image_map { gif \"tiles%d.gif\" } } }\n",
                      i, i % 100, i % 7, i % 360, i % 40, i % 10);
        scene += block;
    }
    return scene;
}

void BM_TokenizeLargeScene(benchmark::State& state) {
    SilentHost host;
    PersistentSettings kept_settings;
    RunContext run(host, kept_settings);
    const std::string scene = generate_scene(static_cast<size_t>(state.range(0)));
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("orvane_tokenizer_bench_" + std::to_string(::getpid()) + ".orv");
    std::ofstream(path, std::ios::binary) << scene;

    long tokens = 0;
    for (auto _ : state) {
        Tokenizer tokenizer(run.settings.scene, run.reporter, run.file_search(), [&run] { run.check_user_stop(false); });
        tokenizer.open_scene_file(path.string());
        while (tokenizer.get_token().id != TOKEN_END_OF_FILE) ++tokens;
        tokenizer.close_scene_file();
    }
    std::filesystem::remove(path);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(scene.size()));
    state.counters["tokens"] = benchmark::Counter(static_cast<double>(tokens), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TokenizeLargeScene)->Arg(8 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
