// Rendering on several threads: the same bytes as one thread for every
// scene, window and file format; a stop, a worker's failure and the
// statistics; the progress line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/run_exit.h"
#include "core/trace_context.h"
#include "driver/driver_fixtures.h"
#include "driver/options.h"
#include "driver/parallel_render.h"
#include "driver/process_runner.h"
#include "driver/progress_line.h"
#include "platform/pseudo_terminal.h"

namespace orv::testing {
namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string example(const char* name) { return read_all(fs::path(ORVANE_SOURCE_DIR) / "examples" / name); }

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A union and a difference of spheres above a plane of spheres, lit by two
// lights: CSG hits and shadows of CSG objects.
const std::string CSG_SCENE =
    "camera { location <0, 2, -6> look_at <0, 0.5, 0> }\n"
    "light_source { <-5, 8, -6> colour rgb <1, 1, 1> }\n"
    "light_source { <6, 4, -3> colour rgb <0.4, 0.4, 0.5> }\n"
    "sphere { <0, -100, 0>, 100 pigment { colour rgb <0.4, 0.6, 0.3> } }\n"
    "difference { sphere { <0, 1, 0>, 1 } sphere { <0.5, 1.4, -0.6>, 0.7 }\n"
    "  pigment { colour rgb <0.9, 0.3, 0.2> } finish { phong 0.8 } }\n"
    "union { sphere { <-2, 0.5, 0.5>, 0.5 } sphere { <-1.5, 0.9, 0.3>, 0.4 }\n"
    "  pigment { colour rgb <0.2, 0.4, 0.9> } }\n";

// Light through filtering spheres onto a floor; two of them are tiled with
// opaque and filtering tiles, so a shadow cache may hold an object that
// blocked one ray and only filters the next: what the cache holds must not
// change the light.
const std::string FILTER_SCENE =
    "camera { location <0, 3, -7> look_at <0, 0.5, 0> }\n"
    "light_source { <0, 10, 0> colour rgb <1, 1, 1> }\n"
    "sphere { <0, -100, 0>, 100 pigment { colour rgb <1, 1, 1> } }\n"
    "sphere { <-0.6, 1.2, 0>, 0.8 texture { tiles { texture { pigment { colour rgb <0.9, 0.2, 0.2> } }\n"
    "  tile2 texture { pigment { colour rgbf <1, 0.6, 0.6, 0.7> } } } scale 0.25 } }\n"
    "sphere { <0.6, 1.2, 0>, 0.8 pigment { colour rgbf <0.3, 1, 0.3, 0.6> } }\n"
    "sphere { <0, 2.0, 0.3>, 0.7 texture { tiles { texture { pigment { colour rgb <0.2, 0.2, 0.9> } }\n"
    "  tile2 texture { pigment { colour rgbf <0.6, 0.6, 1, 0.8> } } } scale 0.2 } }\n"
    "sphere { <1.8, 0.5, -1>, 0.5 pigment { colour rgb <0.8, 0.8, 0.2> } }\n";

// Noise patterns, a wave normal and turbulence: every thread reads the
// run's noise tables.
const std::string PATTERN_SCENE =
    "camera { location <0, 0, -4> }\n"
    "light_source { <-3, 5, -5> colour rgb <1, 1, 1> }\n"
    "sphere { <-0.8, 0, 0>, 1 pigment { granite turbulence 0.3 } normal { waves 0.5 frequency 3 } }\n"
    "sphere { <0.9, 0.2, 0.5>, 1 pigment { checker colour red 1 colour blue 1 scale 0.3 } normal { bumps 0.6 } }\n";

// Random speckle: on more than one thread every pixel draws from its own
// seed, so the picture is the same for every thread count above one.
const std::string CRAND_SCENE =
    "camera { location <0, 0, -4> }\n"
    "light_source { <-3, 5, -5> colour rgb <1, 1, 1> }\n"
    "sphere { <0, 0, 0>, 1.5 pigment { colour rgb <0.8, 0.7, 0.6> } finish { crand 0.4 } }\n";

class ParallelRender : public DriverTest {
protected:
    // Renders the scene with these words into a directory of its own and
    // answers every file the run wrote there, by name.
    Files render(const std::string& scene, const std::vector<std::string>& words, int expected_status = 0) {
        const fs::path out = fs::current_path() / ("run" + std::to_string(runs_++));
        fs::create_directory(out);
        write_file("scene.orv", scene);
        std::vector<std::string> all = {"+Iscene.orv", "-D", "+O" + (out / "picture").string()};
        all.insert(all.end(), words.begin(), words.end());
        EXPECT_EQ(run_words(all), expected_status) << rec.log << rec.err;
        Files files;
        for (const auto& entry : fs::directory_iterator(out))
            files[entry.path().filename().string()] = read_all(entry.path());
        return files;
    }

    std::vector<std::string> with(std::vector<std::string> words, const std::string& more) {
        words.push_back(more);
        return words;
    }

    int runs_ = 0;
};

TEST_F(ParallelRender, EveryThreadCountWritesTheBytesOfOneThread) {
    struct Case {
        const char* name;
        std::string scene;
        std::vector<std::string> words;
    };
    const std::vector<Case> cases = {
        {"spheres example", example("spheres.orv"), {"+W48", "+H36"}},
        {"polynomial example", example("poly.orv"), {"+W40", "+H30"}},
        {"CSG", CSG_SCENE, {"+W40", "+H30"}},
        {"filtering shadows", FILTER_SCENE, {"+W40", "+H30"}},
        {"noise patterns", PATTERN_SCENE, {"+W40", "+H30"}},
        {"dump file", CSG_SCENE, {"+W30", "+H20", "+FD"}},
        {"raw files", CSG_SCENE, {"+W30", "+H20", "+FR"}},
        {"row and column window", FILTER_SCENE, {"+W40", "+H30", "+SR7", "+ER23", "+SC5", "+EC31"}},
        {"fractional window", CSG_SCENE, {"+W40", "+H30", "+SR0.25", "+ER0.5", "+SC0.1", "+EC0.9"}},
        {"start and end row equal", CSG_SCENE, {"+W40", "+H30", "+SR12", "+ER12"}},
        {"two rows", CSG_SCENE, {"+W40", "+H30", "+SR12", "+ER13"}},
        {"quality 3", FILTER_SCENE, {"+W40", "+H30", "+Q3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Files one = render(c.scene, with(c.words, "+MT1"));
        ASSERT_FALSE(one.empty());
        for (const char* threads : {"+MT2", "+MT3", "+MT8"}) {
            SCOPED_TRACE(threads);
            EXPECT_EQ(render(c.scene, with(c.words, threads)), one);
        }
    }
}

TEST_F(ParallelRender, RandomDrawsGiveOnePictureForEveryThreadCountAboveOne) {
    const std::vector<std::string> words = {"+W40", "+H30"};
    const Files two = render(CRAND_SCENE, with(words, "+MT2"));
    EXPECT_EQ(render(CRAND_SCENE, with(words, "+MT3")), two);
    EXPECT_EQ(render(CRAND_SCENE, with(words, "+MT8")), two);
    EXPECT_EQ(render(CRAND_SCENE, with(words, "+MT2")), two);
    // One thread continues the run's one sequence instead.
    EXPECT_NE(render(CRAND_SCENE, with(words, "+MT1")), two);
}

TEST_F(ParallelRender, PixelSeedsDependOnPixelAndSampleOnly) {
    TraceContext a, b;
    a.seed_random_for_sample(17, 5, 2);
    a.random_draw();
    b.seed_random_for_sample(17, 5, 2);
    EXPECT_NE(a.random_state, b.random_state);
    a.seed_random_for_sample(17, 5, 2);
    EXPECT_EQ(a.random_state, b.random_state);
    // Neighbouring pixels and samples start from different states.
    std::map<uint32_t, int> seen;
    for (int y = -1; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            for (int s = 0; s < 4; ++s) {
                a.seed_random_for_sample(x, y, s);
                ++seen[a.random_state];
            }
    EXPECT_EQ(seen.size(), 41u * 40u * 4u);
}

TEST_F(ParallelRender, StopOnEightThreadsLeavesWholeRowsThatContinueToTheSameBytes) {
    const std::vector<std::string> words = {"+W16", "+H40"};
    const Files full = render(CSG_SCENE, with(words, "+MT1"));
    // The stop is asked for as row 10 is reported done: the run stops before
    // row 11 as one thread would, and row 9 waited for the row below it.
    rec.clear_records();
    rec.request_interrupt_after_rows(10);
    fs::create_directory("stopped");
    write_file("scene.orv", CSG_SCENE);
    EXPECT_EQ(run_words({"+Iscene.orv", "-D", "+W16", "+H40", "+MT8", "+Ostopped/picture"}), 2);
    // Rows traced ahead of the stop are not in the picture and not counted.
    EXPECT_TRUE(contains(rec.out, "  Partial Image Rendered"));
    EXPECT_TRUE(contains(rec.out, " # Pixels Calculated   :         160")) << rec.out;
    const std::string stopped = read_all("stopped/picture");
    EXPECT_EQ(stopped.size(), 18u + 9u * 16u * 3u);
    EXPECT_EQ(rec.rows_reported.back(), 10);

    InstalledRecordingHost second;
    EXPECT_EQ(run_words({"+Iscene.orv", "-D", "+W16", "+H40", "+MT8", "+C", "+Ostopped/picture"}), 0);
    EXPECT_EQ(read_all("stopped/picture"), full.at("picture"));
}

TEST_F(ParallelRender, RowsAreReportedAndDrawnInTheirPlaces) {
    write_file("scene.orv", CSG_SCENE);
    ASSERT_EQ(run_words({"+Iscene.orv", "+D", "-F", "+W12", "+H9", "+MT1"}), 0);
    const auto one_pixels = rec.pixels;
    rec.clear_records();
    ASSERT_EQ(run_words({"+Iscene.orv", "+D", "-F", "+W12", "+H9", "+MT4"}), 0);
    EXPECT_EQ(rec.pixels, one_pixels);
    EXPECT_EQ(rec.pixel_writes, 12 * 9);
    EXPECT_EQ(rec.rows_reported, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST_F(ParallelRender, TheThreadCountHasALineAfterTheOptionsLine) {
    write_file("scene.orv", CSG_SCENE);
    ASSERT_EQ(run_words({"+Iscene.orv", "-F", "+W4", "+H3", "+MT3"}), 0);
    const size_t line = rec.out.find("Rendering with 3 threads.\n");
    ASSERT_NE(line, std::string::npos);
    EXPECT_EQ(rec.out.compare(line - 1, 1, "\n"), 0) << "a line of its own";
    EXPECT_LT(rec.out.find("Orvane Options in effect"), line) << rec.out;

    rec.clear_records();
    ASSERT_EQ(run_words({"+Iscene.orv", "-F", "+W4", "+H3", "+MT0"}), 0);
    EXPECT_TRUE(contains(rec.out, "Rendering with " + std::to_string(available_cores()) + " threads.\n"));
}

TEST_F(ParallelRender, StatisticsAreTheSumsOverEveryThread) {
    // Without shadow caches (quality 3 has no shadows) every figure is the
    // one of one thread.
    const std::vector<std::string> words = {"-F", "+W30", "+H20", "+Q3"};
    write_file("scene.orv", CSG_SCENE);
    auto statistics = [&](const char* threads) {
        rec.clear_records();
        std::vector<std::string> all = {"+Iscene.orv"};
        all.insert(all.end(), words.begin(), words.end());
        all.push_back(threads);
        EXPECT_EQ(run_words(all), 0);
        // The counts of the box (not the lines before it, which tell the
        // thread count, nor the time).
        const size_t box = rec.out.find("Image Resolution");
        EXPECT_NE(box, std::string::npos) << rec.out;
        std::istringstream lines(box == std::string::npos ? std::string() : rec.out.substr(box));
        std::string counts;
        for (std::string line; std::getline(lines, line);)
            if (line.find_first_of("0123456789") != std::string::npos && !contains(line, "Time"))
                counts += line + "\n";
        return counts;
    };
    const std::string one = statistics("+MT1");
    EXPECT_TRUE(contains(one, " # Pixels Calculated   :         600"));
    EXPECT_EQ(statistics("+MT4"), one);
    EXPECT_EQ(statistics("+MT7"), one);
}

TEST_F(ParallelRender, ThreadCountOptionWord) {
    settings() = PersistentSettings{};
    RunScope scope;
    set_default_options();
    RenderOptions& o = scope.run().options;
    EXPECT_EQ(o.Thread_Count, 0);
    struct Case {
        const char* word;
        int threads;
    };
    for (const Case& c : {Case{"+MT4", 4}, Case{"+MT1", 1}, Case{"+MT0", 0}, Case{"+MT", 0},
                          Case{"+MT100000", MAX_RENDER_THREADS}}) {
        o.Thread_Count = 0;
        parse_option(c.word);
        EXPECT_EQ(o.Thread_Count, c.threads) << c.word;
    }
    EXPECT_TRUE(rec.log.empty()) << rec.log;
    o.Thread_Count = 3;
    parse_option("+MT-2");
    EXPECT_EQ(rec.log, "\nInvalid option: +MT-2\n\n");
    EXPECT_EQ(o.Thread_Count, 3);
    EXPECT_EQ(render_thread_count(5), 5);
    EXPECT_EQ(render_thread_count(0), available_cores());
    EXPECT_GE(available_cores(), 1);
}

// The workers themselves: a row that fails ends the run on the thread that
// owns it, with the failure of the topmost failing row; every worker has
// stopped and its counters are summed by then.
TEST_F(ParallelRender, AWorkersFailureIsShownAndRethrownOnTheRunsThread) {
    RenderStatistics totals;
    bool ended = false;
    std::string shown;
    {
        RowWorkers workers(
            4, 0, 200, 8, [](TraceContext&) {},
            [](int y, TraceContext& ctx, std::vector<Colour>&) {
                ++ctx.stats.pixels;
                if (y == 30) end_run_with_message("Row 30 failed\n");
                if (y == 31) end_run_with_message("Row 31 failed\n");
                if (y > 31) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            });
        std::vector<FinishedRow> rows;
        int next = 0;
        while (!workers.failed()) {
            workers.collect(rows, std::chrono::milliseconds(20));
            // The reorder window lets the workers run ahead of the rows
            // taken; only the rows before the failing one leave it.
            while (next < 30) workers.rows_taken(++next);
        }
        // Every row above the failing one is traced before the run ends.
        EXPECT_EQ(workers.join_after_failure(totals), 30);
        workers.collect(rows, std::chrono::milliseconds(0));
        std::set<int> traced;
        for (const FinishedRow& row : rows) traced.insert(row.y);
        for (int y = 0; y < 30; ++y) EXPECT_EQ(traced.count(y), 1u) << y;
        EXPECT_EQ(traced.count(30), 0u);
        EXPECT_GE(totals.pixels, 31);
        EXPECT_LT(totals.pixels, 200);
        try {
            workers.end_run_with_failure();
        } catch (const RunEnded& e) {
            ended = true;
            EXPECT_EQ(e.code, EXIT_RUN_ERROR);
        }
        shown = rec.log;
    }
    EXPECT_TRUE(ended);
    EXPECT_EQ(shown, "Row 30 failed\n");
}

TEST_F(ParallelRender, OtherExceptionsOfAWorkerReachTheRunsThreadAsThrown) {
    RowWorkers workers(
        3, 0, 50, 4, [](TraceContext&) {},
        [](int y, TraceContext&, std::vector<Colour>&) {
            if (y == 7) throw std::bad_alloc();
        });
    std::vector<FinishedRow> rows;
    for (int next = 1; !workers.failed(); ++next) {
        workers.collect(rows, std::chrono::milliseconds(20));
        workers.rows_taken(std::min(next, 7));
    }
    RenderStatistics totals;
    EXPECT_EQ(workers.join_after_failure(totals), 7);
    EXPECT_THROW(workers.end_run_with_failure(), std::bad_alloc);
    EXPECT_TRUE(rec.log.empty());
}

TEST_F(ParallelRender, AFailureWhileTracingEndsTheRunWithItsMessage) {
    // Intersection stacks beyond any machine's memory: the first ray that
    // needs one ends the run, on a worker with several threads.
    write_file("scene.orv", "max_intersections 100000000\n" + CSG_SCENE);
    EXPECT_EQ(run_words({"+Iscene.orv", "-D", "+W20", "+H20", "+Oone.tga", "+MT1"}), 1);
    const std::string one_log = rec.log;
    EXPECT_TRUE(contains(one_log, "Cannot allocate istack entries")) << one_log;
    rec.clear_records();
    EXPECT_EQ(run_words({"+Iscene.orv", "-D", "+W20", "+H20", "+Omany.tga", "+MT6"}), 1);
    EXPECT_EQ(rec.log, one_log);
    EXPECT_EQ(read_all("many.tga"), read_all("one.tga"));
}

TEST_F(ParallelRender, TheProgressLineIsDrawnOnATerminalOnly) {
    write_file("scene.orv", CSG_SCENE);
    for (const char* threads : {"+MT1", "+MT3"}) {
        SCOPED_TRACE(threads);
        rec.clear_records();
        rec.stderr_terminal = false;
        ASSERT_EQ(run_words({"+Iscene.orv", "-F", "+W8", "+H6", threads}), 0);
        EXPECT_FALSE(contains(rec.err, "Rendering:"));

        rec.clear_records();
        rec.stderr_terminal = true;
        ASSERT_EQ(run_words({"+Iscene.orv", "-F", "+W8", "+H6", threads}), 0);
        EXPECT_TRUE(contains(rec.err, "\rRendering: ")) << rec.err;
        // Erased at the end: what follows starts on a clean line.
        ASSERT_FALSE(rec.err.empty());
        EXPECT_EQ(rec.err.back(), '\r');
        EXPECT_FALSE(contains(rec.out, "Rendering:"));

        // A verbose style keeps its own progress.
        rec.clear_records();
        ASSERT_EQ(run_words({"+Iscene.orv", "-F", "+W8", "+H6", "+V", threads}), 0);
        EXPECT_FALSE(contains(rec.err, "Rendering:"));
    }
    rec.stderr_terminal = false;
}

TEST_F(ParallelRender, TheProgramDrawsTheProgressLineOnATerminalAndNeverIntoAPipe) {
    write_file("scene.orv", CSG_SCENE);
    const std::vector<std::string> words = {"+Iscene.orv", "-D", "+W64", "+H48", "+Oout.tga"};
    const ProcessResult piped = run_orvane(words);
    EXPECT_EQ(piped.status, 0);
    EXPECT_FALSE(contains(piped.err, "Rendering:")) << piped.err;

    PseudoTerminal pty;
    ASSERT_TRUE(pty.ok());
    const pid_t pid = fork();
    if (pid == 0) {
        pty.become_terminal_of_child();
        std::vector<std::string> args{ORVANE_BINARY};
        args.insert(args.end(), words.begin(), words.end());
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(ORVANE_BINARY, argv.data());
        _exit(121);
    }
    EXPECT_TRUE(pty.read_until("\rRendering: ")) << pty.output();
    EXPECT_TRUE(pty.read_until("statistics")) << pty.output();
    EXPECT_EQ(wait_for_child(pid), 0);
}

TEST(ProgressText, RowsPercentRateElapsedAndTimeLeft) {
    EXPECT_EQ(format_progress(0, 480, 0, 0.0), "Rendering: 0 of 480 rows (0.0%), 0 rays/s, 0:00:00 elapsed, --:--:-- left");
    EXPECT_EQ(format_progress(120, 480, 50000, 10.0),
              "Rendering: 120 of 480 rows (25.0%), 5000 rays/s, 0:00:10 elapsed, 0:00:30 left");
    EXPECT_EQ(format_progress(1, 3, 7, 3725.0),
              "Rendering: 1 of 3 rows (33.3%), 0 rays/s, 1:02:05 elapsed, 2:04:10 left");
    EXPECT_EQ(format_progress(0, 0, 0, 1.0), "Rendering: 0 of 0 rows (100.0%), 0 rays/s, 0:00:01 elapsed, --:--:-- left");
}

}  // namespace
}  // namespace orv::testing
