// Rendering on several threads: the same bytes as one thread for every
// scene, window and file format; a stop, a worker's failure and the
// statistics; the progress line.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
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

// The optics example (mirrors, glass, a spotlight and an area light) with
// its area light's jitter taken out: no random draws.
std::string optics_without_jitter() {
    std::string scene = example("optics.orv");
    const size_t jitter = scene.find("\n  jitter\n");
    if (jitter != std::string::npos) scene.erase(jitter, 9);
    return scene;
}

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
        EXPECT_EQ(run_words(rec, all), expected_status) << rec.log << rec.err;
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
        {"optics example without jitter", optics_without_jitter(), {"+W40", "+H30"}},
        {"CSG", CSG_SCENE, {"+W40", "+H30"}},
        {"filtering shadows", FILTER_SCENE, {"+W40", "+H30"}},
        {"noise patterns", PATTERN_SCENE, {"+W40", "+H30"}},
        {"dump file", CSG_SCENE, {"+W30", "+H20", "+FD"}},
        {"raw files", CSG_SCENE, {"+W30", "+H20", "+FR"}},
        {"PNG file", FILTER_SCENE, {"+W30", "+H20", "+FP"}},
        {"row and column window", FILTER_SCENE, {"+W40", "+H30", "+SR7", "+ER23", "+SC5", "+EC31"}},
        {"fractional window", CSG_SCENE, {"+W40", "+H30", "+SR0.25", "+ER0.5", "+SC0.1", "+EC0.9"}},
        {"start and end row equal", CSG_SCENE, {"+W40", "+H30", "+SR12", "+ER12"}},
        {"two rows", CSG_SCENE, {"+W40", "+H30", "+SR12", "+ER13"}},
        {"quality 3", FILTER_SCENE, {"+W40", "+H30", "+Q3"}},
        {"antialiasing", CSG_SCENE, {"+W40", "+H30", "+A0.2", "+R3", "-J"}},
        {"jittered antialiasing", FILTER_SCENE, {"+W40", "+H30", "+A0.1", "+R4", "+J"}},
        {"antialiasing of every pixel", PATTERN_SCENE, {"+W24", "+H18", "+A0.0", "+R2"}},
        {"antialiasing in a window", FILTER_SCENE, {"+W40", "+H30", "+A0.1", "+SR7", "+ER23", "+SC5", "+EC31"}},
        {"antialiasing from the top row", CSG_SCENE, {"+W40", "+H30", "+A0.1", "+R1", "+SC2"}},
        {"antialiased example with slabs", example("spheres.orv"), {"+W48", "+H36", "+A0.3", "+MB0"}},
        {"antialiased example without slabs", example("spheres.orv"), {"+W48", "+H36", "+A0.3", "-MB"}},
        {"antialiased optics", optics_without_jitter(), {"+W40", "+H30", "+A0.2"}},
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
    // Speckle, the jittered area light of the optics example, and speckle
    // in supersamples.
    const std::vector<std::string> antialiased = {"+W40", "+H30", "+A0.1", "+R3"};
    for (const auto& [scene, these] : {std::pair{CRAND_SCENE, words}, std::pair{example("optics.orv"), words},
                                       std::pair{CRAND_SCENE, antialiased}}) {
        const Files two = render(scene, with(these, "+MT2"));
        EXPECT_EQ(render(scene, with(these, "+MT3")), two);
        EXPECT_EQ(render(scene, with(these, "+MT8")), two);
        EXPECT_EQ(render(scene, with(these, "+MT2")), two);
        // One thread continues the run's one sequence instead.
        EXPECT_NE(render(scene, with(these, "+MT1")), two);
    }
}

TEST_F(ParallelRender, SeedsDependOnThePixelOrTheSamplePositionOnly) {
    TraceContext a, b;
    a.seed_random_for_pixel(17, 5);
    a.random_draw();
    b.seed_random_for_pixel(17, 5);
    EXPECT_NE(a.random_state, b.random_state);
    a.seed_random_for_pixel(17, 5);
    EXPECT_EQ(a.random_state, b.random_state);
    a.seed_random_for_position(17.25, 4.75);
    b.seed_random_for_position(17.25, 4.75);
    EXPECT_EQ(a.random_state, b.random_state);
    // Neighbouring pixels and the samples of a 3 x 3 grid in each start
    // from different states.
    std::map<uint32_t, int> seen;
    for (int y = -1; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            a.seed_random_for_pixel(x, y);
            ++seen[a.random_state];
            for (int i = -1; i <= 1; ++i)
                for (int j = -1; j <= 1; ++j) {
                    a.seed_random_for_position(x + i / 3.0, y + j / 3.0);
                    ++seen[a.random_state];
                }
        }
    EXPECT_EQ(seen.size(), 41u * 40u * 10u);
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
    EXPECT_EQ(run_words(rec, {"+Iscene.orv", "-D", "+W16", "+H40", "+MT8", "+Ostopped/picture"}), 2);
    // Rows traced ahead of the stop are not in the picture and not counted.
    EXPECT_TRUE(contains(rec.out, "  Partial Image Rendered"));
    EXPECT_TRUE(contains(rec.out, " # Pixels Calculated   :         160")) << rec.out;
    const std::string stopped = read_all("stopped/picture");
    EXPECT_EQ(stopped.size(), 18u + 9u * 16u * 3u);
    EXPECT_EQ(rec.rows_reported.back(), 10);

    RecordingProgram second;
    EXPECT_EQ(run_words(second, {"+Iscene.orv", "-D", "+W16", "+H40", "+MT8", "+C", "+Ostopped/picture"}), 0);
    EXPECT_EQ(read_all("stopped/picture"), full.at("picture"));
}

TEST_F(ParallelRender, RowsAreReportedAndDrawnInTheirPlaces) {
    write_file("scene.orv", CSG_SCENE);
    ASSERT_EQ(run_words(rec, {"+Iscene.orv", "+D", "-F", "+W12", "+H9", "+MT1"}), 0);
    const auto one_pixels = rec.pixels;
    rec.clear_records();
    ASSERT_EQ(run_words(rec, {"+Iscene.orv", "+D", "-F", "+W12", "+H9", "+MT4"}), 0);
    EXPECT_EQ(rec.pixels, one_pixels);
    EXPECT_EQ(rec.pixel_writes, 12 * 9);
    EXPECT_EQ(rec.rows_reported, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));

    // Antialiased, in grey, in a window: supersampled pixels are drawn
    // without the palette, also left of the window; the last drawing of
    // every pixel is that of one thread.
    const std::vector<std::string> words = {"+Iscene.orv", "+D0G", "-F", "+W24", "+H18", "+A0.1", "+SC4", "+SR3"};
    rec.clear_records();
    std::vector<std::string> one = words;
    one.push_back("+MT1");
    ASSERT_EQ(run_words(rec, one), 0);
    const auto antialiased = rec.pixels;
    const int writes = rec.pixel_writes;
    ASSERT_GT(writes, 21 * 16);
    for (const char* threads : {"+MT3", "+MT8"}) {
        rec.clear_records();
        std::vector<std::string> many = words;
        many.push_back(threads);
        ASSERT_EQ(run_words(rec, many), 0);
        EXPECT_EQ(rec.pixels, antialiased) << threads;
        EXPECT_EQ(rec.pixel_writes, writes) << threads;
    }
}

TEST_F(ParallelRender, TheThreadCountHasALineAfterTheOptionsLine) {
    write_file("scene.orv", CSG_SCENE);
    ASSERT_EQ(run_words(rec, {"+Iscene.orv", "-F", "+W4", "+H3", "+MT3"}), 0);
    const size_t line = rec.out.find("Rendering with 3 threads.\n");
    ASSERT_NE(line, std::string::npos);
    EXPECT_EQ(rec.out.compare(line - 1, 1, "\n"), 0) << "a line of its own";
    EXPECT_LT(rec.out.find("Orvane Options in effect"), line) << rec.out;

    rec.clear_records();
    ASSERT_EQ(run_words(rec, {"+Iscene.orv", "-F", "+W4", "+H3", "+MT0"}), 0);
    EXPECT_TRUE(contains(rec.out, "Rendering with " + std::to_string(available_cores()) + " threads.\n"));
}

TEST_F(ParallelRender, StatisticsAreTheSumsOverEveryThread) {
    // Without shadow caches (quality 3 has no shadows) every figure is the
    // one of one thread.
    std::vector<std::string> words = {"-F", "+W30", "+H20", "+Q3"};
    write_file("scene.orv", CSG_SCENE);
    auto statistics = [&](const char* threads) {
        rec.clear_records();
        std::vector<std::string> all = {"+Iscene.orv"};
        all.insert(all.end(), words.begin(), words.end());
        all.push_back(threads);
        EXPECT_EQ(run_words(rec, all), 0);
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

    // Antialiased: the supersampled pixels and their rays too.
    words.push_back("+A0.1");
    const std::string antialiased = statistics("+MT1");
    EXPECT_FALSE(contains(antialiased, "# Pixels Supersampled :           0")) << antialiased;
    EXPECT_EQ(statistics("+MT4"), antialiased);
}

TEST_F(ParallelRender, ThreadCountOptionWord) {
    RunContext run(rec, rec.settings);
    set_default_options(run);
    RenderOptions& o = run.options;
    EXPECT_EQ(o.thread_count, 0);
    struct Case {
        const char* word;
        int threads;
    };
    for (const Case& c : {Case{"+MT4", 4}, Case{"+MT1", 1}, Case{"+MT0", 0}, Case{"+MT", 0},
                          Case{"+MT100000", MAX_RENDER_THREADS}}) {
        o.thread_count = 0;
        parse_option(run, c.word);
        EXPECT_EQ(o.thread_count, c.threads) << c.word;
    }
    EXPECT_TRUE(rec.log.empty()) << rec.log;
    o.thread_count = 3;
    EXPECT_EQ(run_end_code([&] { parse_option(run, "+MT-2"); }), 1);
    EXPECT_EQ(rec.log, "+MT-2: +MT takes a number of threads, 0 (every core) or more\n");
    EXPECT_EQ(o.thread_count, 3);
    EXPECT_EQ(render_thread_count(5), 5);
    EXPECT_EQ(render_thread_count(0), available_cores());
    EXPECT_GE(available_cores(), 1);
}

// Rows 0 .. rows - 1 of lines of 8 colours on `threads` threads.
RowWork row_work(int threads, int rows, RowWork::TraceRow trace_row) {
    RowWork work;
    work.threads = threads;
    work.end_row = rows;
    work.end_column = 8;
    work.line_length = 8;
    work.prepare = [](TraceContext&) {};
    work.trace_row = std::move(trace_row);
    return work;
}

// The workers themselves: a row that fails ends the run on the thread that
// owns it, with the failure of the topmost failing row; every worker has
// stopped and its counters are summed by then.
TEST_F(ParallelRender, AWorkersFailureIsShownAndRethrownOnTheRunsThread) {
    RenderStatistics totals;
    bool ended = false;
    std::string shown;
    {
        RowWorkers workers(row_work(4, 200, [](int y, TraceContext& ctx, std::vector<Colour>&) {
            ++ctx.stats.pixels;
            if (y == 30) end_run_with_message("Row 30 failed\n");
            if (y == 31) end_run_with_message("Row 31 failed\n");
            if (y > 31) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }));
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
            as_run_phase(rec, [&] { workers.end_run_with_failure(); });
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
    RowWorkers workers(row_work(3, 50, [](int y, TraceContext&, std::vector<Colour>&) {
        if (y == 7) throw std::bad_alloc();
    }));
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

// Twelve nested glass spheres: a ray through the middle rows enters one
// too many and ends the render there.
std::string nested_glass_scene() {
    std::string scene =
        "max_trace_level 40\n"
        "camera { location <0, 0, -30> }\n"
        "light_source { <0, 5, -25> colour rgb <1, 1, 1> }\n";
    for (int r = 1; r <= 12; ++r)
        scene += "sphere { <0, 0, 0>, " + std::to_string(r) +
                 " pigment { colour rgbf <1, 1, 1, 0.9> } finish { refraction 1 ior 1.01 } }\n";
    return scene;
}

TEST_F(ParallelRender, AFailureWhileTracingEndsTheRunWithItsMessageAndTheRowsAboveIt) {
    struct Case {
        const char* name;
        std::string scene;
        const char* message;
        size_t rows_written;
    };
    const Case cases[] = {
        // Intersection stacks beyond any machine's memory: the first ray.
        {"stacks", "max_intersections 100000000\n" + CSG_SCENE, "Cannot allocate istack entries", 0},
        {"nested glass", nested_glass_scene(), "Too many nested refracting objects", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file("scene.orv", c.scene);
        rec.clear_records();
        EXPECT_EQ(run_words(rec, {"+Iscene.orv", "-D", "+W20", "+H20", "+Oone.tga", "+MT1"}), 1);
        const std::string one_log = rec.log + rec.err;
        EXPECT_TRUE(contains(one_log, c.message)) << one_log;
        EXPECT_EQ(read_all("one.tga").size(), 18u + c.rows_written * 60u);
        for (const char* threads : {"+MT3", "+MT8"}) {
            SCOPED_TRACE(threads);
            rec.clear_records();
            EXPECT_EQ(run_words(rec, {"+Iscene.orv", "-D", "+W20", "+H20", "+Omany.tga", threads}), 1);
            EXPECT_EQ(rec.log + rec.err, one_log);
            EXPECT_EQ(read_all("many.tga"), read_all("one.tga"));
        }
    }
}

TEST_F(ParallelRender, TheProgressLineIsDrawnOnATerminalOnly) {
    write_file("scene.orv", CSG_SCENE);
    for (const char* threads : {"+MT1", "+MT3"}) {
        SCOPED_TRACE(threads);
        rec.clear_records();
        rec.stderr_terminal = false;
        ASSERT_EQ(run_words(rec, {"+Iscene.orv", "-F", "+W8", "+H6", threads}), 0);
        EXPECT_FALSE(contains(rec.err, "Rendering:"));

        rec.clear_records();
        rec.stderr_terminal = true;
        ASSERT_EQ(run_words(rec, {"+Iscene.orv", "-F", "+W8", "+H6", threads}), 0);
        EXPECT_TRUE(contains(rec.err, "\rRendering: ")) << rec.err;
        // Erased at the end: what follows starts on a clean line.
        ASSERT_FALSE(rec.err.empty());
        EXPECT_EQ(rec.err.back(), '\r');
        EXPECT_FALSE(contains(rec.out, "Rendering:"));

        // A verbose style keeps its own progress.
        rec.clear_records();
        ASSERT_EQ(run_words(rec, {"+Iscene.orv", "-F", "+W8", "+H6", "+V", threads}), 0);
        EXPECT_FALSE(contains(rec.err, "Rendering:"));

        // "+VP" changes nothing on a terminal.
        rec.clear_records();
        ASSERT_EQ(run_words(rec, {"+Iscene.orv", "-F", "+W8", "+H6", "+VP", threads}), 0);
        EXPECT_TRUE(contains(rec.err, "\rRendering: ")) << rec.err;
        EXPECT_EQ(rec.err.back(), '\r');
    }
    rec.stderr_terminal = false;
}

// Asked for with "+VP", standard error that is no terminal gets the
// progress as whole lines, the last one saying every row is done; "-VP"
// and a verbose style take it back.
TEST_F(ParallelRender, ProgressLinesWhenAskedForOutsideATerminal) {
    write_file("scene.orv", CSG_SCENE);
    const struct {
        std::vector<std::string> more;
        bool lines;
    } cases[] = {
        {{"+VP"}, true}, {{"+VP", "+MT3"}, true}, {{"+VP", "-VP"}, false}, {{"+VP", "+V"}, false}, {{}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.more.empty() ? "(none)" : c.more.back());
        rec.clear_records();
        std::vector<std::string> words{"+Iscene.orv", "-F", "+W8", "+H6"};
        words.insert(words.end(), c.more.begin(), c.more.end());
        ASSERT_EQ(run_words(rec, words), 0);
        EXPECT_FALSE(contains(rec.err, "\r")) << rec.err;
        const size_t first = rec.err.find("Rendering: ");
        ASSERT_EQ(first != std::string::npos, c.lines) << rec.err;
        if (!c.lines) continue;
        EXPECT_EQ(rec.err.rfind('\n', first), first - 1) << "a line of its own";
        const size_t last = rec.err.rfind("Rendering: ");
        EXPECT_TRUE(rec.err.substr(last).starts_with("Rendering: 6 of 6 rows (100.0%), ")) << rec.err;
        EXPECT_EQ(rec.err.back(), '\n');
        EXPECT_TRUE(contains(rec.out, "+vp ")) << rec.out;
    }
}

// A second pass shaped like antialiasing: pixel x is compared with its left
// neighbour and the pixel above; where they differ, each of them not yet
// flagged gets a new colour of its position, and so does the pixel.
Colour first_colour(int x, int y) { return Colour(((x * 7 + y * 3) % 5) / 4.0, ((x + y * y) % 3) / 2.0, 0.5); }
Colour improved_colour(int x, int y) { return Colour(((x * 3 + y * 5) % 7) / 6.0, 0.25, ((x * y) % 4) / 3.0); }

void pass_step(int y, int x, int first_row, RowBuffers& above, RowBuffers& row) {
    auto improve = [&](RowBuffers& b, int px, int py) {
        if (b.flags[px]) return;
        b.line[px] = improved_colour(px, py);
        b.flags[px] = 1;
        ++row.pass_count;
    };
    row.flags[x] = 0;
    bool changed = false;
    if (x > 0 && colour_distance(row.line[x - 1], row.line[x]) >= 0.4) {
        changed = true;
        improve(row, x - 1, y);
    }
    if (y != first_row && colour_distance(above.line[x], row.line[x]) >= 0.4) {
        changed = true;
        improve(above, x, y - 1);
    }
    if (changed) {
        row.flags[x] = 0;
        improve(row, x, y);
    }
}

constexpr int PASS_FIRST_ROW = -1, PASS_END_ROW = 40, PASS_FIRST_COLUMN = 3, PASS_END_COLUMN = 29;
constexpr size_t PASS_LINE = 33;

// One pass over the rows in reading order with two row buffers that take
// turns, as one thread renders: the final rows, by row.
std::map<int, FinishedRow> rows_of_one_pass() {
    RowBuffers previous, current;
    for (RowBuffers* b : {&previous, &current}) {
        b->line.assign(PASS_LINE, Colour());
        b->flags.assign(PASS_LINE, 0);
    }
    std::map<int, FinishedRow> rows;
    auto keep = [&](int y, const RowBuffers& b) {
        rows[y].y = y;
        rows[y].colours = b.line;
        rows[y].pass_count = b.pass_count;
    };
    for (int y = PASS_FIRST_ROW; y < PASS_END_ROW; ++y) {
        current.pass_count = 0;
        for (int x = PASS_FIRST_COLUMN; x < PASS_END_COLUMN; ++x) current.line[x] = first_colour(x, y);
        for (int x = PASS_FIRST_COLUMN; x < PASS_END_COLUMN; ++x) pass_step(y, x, PASS_FIRST_ROW, previous, current);
        if (y > PASS_FIRST_ROW) keep(y - 1, previous);
        std::swap(previous, current);
    }
    keep(PASS_END_ROW - 1, previous);
    return rows;
}

RowWork two_pass_work(int threads) {
    RowWork work;
    work.threads = threads;
    work.first_row = PASS_FIRST_ROW;
    work.end_row = PASS_END_ROW;
    work.first_column = PASS_FIRST_COLUMN;
    work.end_column = PASS_END_COLUMN;
    work.line_length = PASS_LINE;
    work.prepare = [](TraceContext&) {};
    work.trace_row = [](int y, TraceContext&, std::vector<Colour>& line) {
        for (int x = PASS_FIRST_COLUMN; x < PASS_END_COLUMN; ++x) line[x] = first_colour(x, y);
    };
    work.pass = [](int y, int x, TraceContext&, RowBuffers& above, RowBuffers& row) {
        pass_step(y, x, PASS_FIRST_ROW, above, row);
    };
    return work;
}

// Collects the rows in the order the run's thread takes them until `end`
// or until the workers fail.
std::map<int, FinishedRow> collect_rows(RowWorkers& workers, int first, int end) {
    std::map<int, FinishedRow> rows;
    std::vector<FinishedRow> arrived;
    int next = first;
    for (int round = 0; next < end && round < 3000 && !workers.failed(); ++round) {
        workers.collect(arrived, std::chrono::milliseconds(10));
        for (FinishedRow& row : arrived) rows[row.y] = std::move(row);
        arrived.clear();
        while (rows.count(next)) ++next;
        workers.rows_taken(next);
    }
    return rows;
}

TEST_F(ParallelRender, ASecondPassOverTheRowAboveGivesWhatOnePassInReadingOrderGives) {
    const std::map<int, FinishedRow> one = rows_of_one_pass();
    int supersampled = 0;
    for (const auto& [y, row] : one) supersampled += row.pass_count;
    ASSERT_GT(supersampled, 100) << "the pass changes many pixels";
    for (int threads : {1, 2, 3, 8}) {
        SCOPED_TRACE(threads);
        RowWorkers workers(two_pass_work(threads));
        const std::map<int, FinishedRow> rows = collect_rows(workers, PASS_FIRST_ROW, PASS_END_ROW);
        ASSERT_EQ(rows.size(), one.size());
        for (const auto& [y, row] : one) {
            EXPECT_EQ(rows.at(y).colours, row.colours) << "row " << y;
            EXPECT_EQ(rows.at(y).pass_count, row.pass_count) << "row " << y;
        }
    }
}

TEST_F(ParallelRender, ATwoPassRenderStopsAndFailsLikeOneWithIndependentRows) {
    {
        // A stop while rows wait for the rows above them joins every worker.
        RowWork work = two_pass_work(6);
        work.end_row = 400;
        RowWorkers workers(std::move(work));
        std::vector<FinishedRow> rows;
        workers.collect(rows, std::chrono::milliseconds(5));
        RenderStatistics totals;
        workers.stop_and_join(totals);
    }
    // A failure in the pass of row 20: every row above it is handed over,
    // row 19 as its own pass left it.
    RowWork work = two_pass_work(5);
    auto pass = work.pass;
    work.pass = [pass](int y, int x, TraceContext& ctx, RowBuffers& above, RowBuffers& row) {
        if (y == 20 && x == 10) end_run_with_message("Row 20 failed\n");
        pass(y, x, ctx, above, row);
    };
    RowWorkers workers(std::move(work));
    std::map<int, FinishedRow> rows = collect_rows(workers, PASS_FIRST_ROW, PASS_END_ROW);
    ASSERT_TRUE(workers.failed());
    RenderStatistics totals;
    EXPECT_EQ(workers.join_after_failure(totals), 20);
    std::vector<FinishedRow> last;
    workers.collect(last, std::chrono::milliseconds(0));
    for (FinishedRow& row : last) rows[row.y] = std::move(row);
    for (int y = PASS_FIRST_ROW; y < 20; ++y) EXPECT_EQ(rows.count(y), 1u) << y;
    EXPECT_EQ(rows.count(20), 0u);
    const std::map<int, FinishedRow> one = rows_of_one_pass();
    for (int y = PASS_FIRST_ROW; y < 19; ++y) EXPECT_EQ(rows[y].colours, one.at(y).colours) << y;
    EXPECT_THROW(as_run_phase(rec, [&] { workers.end_run_with_failure(); }), RunEnded);
    EXPECT_EQ(rec.log, "Row 20 failed\n");
}

// The same pass with improved colours traced ahead of it: where the first
// colours of a pixel and a neighbour differ (as antialiasing guesses), at
// every fifth pixel, and at column 0, which the pass never asks for; but
// never at every seventh pixel. The pass takes what was traced ahead and traces the rest; what
// it counts is what one pass counts, whatever was traced ahead.
struct AheadCounts {
    std::atomic<int> traced{0}, taken{0}, traced_by_pass{0};
};

RowWork two_pass_work_traced_ahead(int threads, AheadCounts& counts) {
    RowWork work = two_pass_work(threads);
    constexpr long RAYS = 9;
    work.trace_ahead = [&counts](int y, TraceContext&, const std::vector<Colour>* above, const std::vector<Colour>& row,
                                 const std::vector<Colour>* below, const TracedAhead*, TracedAhead& ahead) {
        RenderStatistics cost;
        cost.supersampled_pixels = 1;
        cost.rays = RAYS;
        ahead.add(0, improved_colour(0, y), cost);
        ++counts.traced;
        for (int x = PASS_FIRST_COLUMN; x < PASS_END_COLUMN; ++x) {
            bool likely = x % 5 == 0;
            if (x > PASS_FIRST_COLUMN && colour_distance(row[x - 1], row[x]) >= 0.4) likely = true;
            if (x + 1 < PASS_END_COLUMN && colour_distance(row[x], row[x + 1]) >= 0.4) likely = true;
            if (above && colour_distance((*above)[x], row[x]) >= 0.4) likely = true;
            if (below && colour_distance(row[x], (*below)[x]) >= 0.4) likely = true;
            if (!likely || x % 7 == 0) continue;
            ahead.add(x, improved_colour(x, y), cost);
            ++counts.traced;
        }
    };
    work.pass = [&counts](int y, int x, TraceContext& ctx, RowBuffers& above, RowBuffers& row) {
        auto improve = [&](RowBuffers& b, int px, int py) {
            if (b.flags[px]) return;
            if (const Colour* c = b.ahead.take(px, ctx.stats)) {
                EXPECT_EQ(*c, improved_colour(px, py));
                b.line[px] = *c;
                ++counts.taken;
            } else {
                b.line[px] = improved_colour(px, py);
                ++ctx.stats.supersampled_pixels;
                ctx.stats.rays += RAYS;
                ++counts.traced_by_pass;
            }
            b.flags[px] = 1;
            ++row.pass_count;
        };
        row.flags[x] = 0;
        bool changed = false;
        if (x > 0 && colour_distance(row.line[x - 1], row.line[x]) >= 0.4) {
            changed = true;
            improve(row, x - 1, y);
        }
        if (y != PASS_FIRST_ROW && colour_distance(above.line[x], row.line[x]) >= 0.4) {
            changed = true;
            improve(above, x, y - 1);
        }
        if (changed) improve(row, x, y);
    };
    return work;
}

TEST_F(ParallelRender, WhatIsTracedAheadOfAPassChangesNeitherTheRowsNorTheCounts) {
    const std::map<int, FinishedRow> one = rows_of_one_pass();
    int improved = 0;
    for (const auto& [y, row] : one) improved += row.pass_count;
    for (int threads : {1, 2, 3, 8}) {
        SCOPED_TRACE(threads);
        AheadCounts counts;
        RenderStatistics totals;
        {
            RowWorkers workers(two_pass_work_traced_ahead(threads, counts));
            const std::map<int, FinishedRow> rows = collect_rows(workers, PASS_FIRST_ROW, PASS_END_ROW);
            ASSERT_EQ(rows.size(), one.size());
            for (const auto& [y, row] : one) {
                EXPECT_EQ(rows.at(y).colours, row.colours) << "row " << y;
                EXPECT_EQ(rows.at(y).pass_count, row.pass_count) << "row " << y;
            }
            workers.stop_and_join(totals);
        }
        // Every kind of guess was met: used, traced by the pass, not used.
        EXPECT_GT(counts.taken, 0);
        EXPECT_GT(counts.traced_by_pass, 0);
        EXPECT_GT(counts.traced, counts.taken);
        EXPECT_EQ(counts.taken + counts.traced_by_pass, improved);
        EXPECT_EQ(totals.supersampled_pixels, improved);
        EXPECT_EQ(totals.rays, 9L * improved);
    }
}

// A pass held up for as long as rows below it are not traced: on two
// threads the other thread goes on taking rows, leaving each pass that
// would wait for the one above to the thread that finishes that one. (Were
// it to wait, no row below would be traced and the hold would last until
// the test gives up on it.)
TEST_F(ParallelRender, APassThatWouldWaitIsLeftToTheThreadThatFinishesTheRowAbove) {
    constexpr int HELD_ROW = 5, RELEASING_ROW = 14;
    std::atomic<int> rows_traced{0};
    std::atomic<bool> released{false};
    RowWork work = two_pass_work(2);
    auto trace_row = work.trace_row;
    work.trace_row = [&, trace_row](int y, TraceContext& ctx, std::vector<Colour>& line) {
        trace_row(y, ctx, line);
        if (y == RELEASING_ROW) released = true;
        ++rows_traced;
    };
    auto pass = work.pass;
    bool held_until_released = false;
    work.pass = [&, pass](int y, int x, TraceContext& ctx, RowBuffers& above, RowBuffers& row) {
        if (y == HELD_ROW && x == PASS_FIRST_COLUMN) {
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!released && std::chrono::steady_clock::now() < give_up)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            held_until_released = released;
        }
        pass(y, x, ctx, above, row);
    };
    RowWorkers workers(std::move(work));
    const std::map<int, FinishedRow> rows = collect_rows(workers, PASS_FIRST_ROW, PASS_END_ROW);
    EXPECT_TRUE(held_until_released);
    const std::map<int, FinishedRow> one = rows_of_one_pass();
    ASSERT_EQ(rows.size(), one.size());
    for (const auto& [y, row] : one) EXPECT_EQ(rows.at(y).colours, row.colours) << "row " << y;
}

// A first pass held up for as long as rows below it are not traced: on two
// threads the other thread goes on tracing rows below, and their passes
// wait for no first pass but their neighbours'. (Were a thread to wait for
// the held row, no row below would be traced and the hold would last until
// the test gives up on it.)
TEST_F(ParallelRender, ASlowFirstPassHoldsNoOtherThreadUp) {
    constexpr int HELD_ROW = 5, RELEASING_ROW = 14;
    std::atomic<bool> released{false};
    bool held_until_released = false;
    RowWork work = two_pass_work(2);
    auto trace_row = work.trace_row;
    work.trace_row = [&, trace_row](int y, TraceContext& ctx, std::vector<Colour>& line) {
        if (y == HELD_ROW) {
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!released && std::chrono::steady_clock::now() < give_up)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            held_until_released = released;
        }
        trace_row(y, ctx, line);
        if (y == RELEASING_ROW) released = true;
    };
    RowWorkers workers(std::move(work));
    const std::map<int, FinishedRow> rows = collect_rows(workers, PASS_FIRST_ROW, PASS_END_ROW);
    EXPECT_TRUE(held_until_released);
    const std::map<int, FinishedRow> one = rows_of_one_pass();
    ASSERT_EQ(rows.size(), one.size());
    for (const auto& [y, row] : one) EXPECT_EQ(rows.at(y).colours, row.colours) << "row " << y;
}

// A failure in the first pass of row 20 on several threads: every row above
// it is handed over as one pass gives it, row 19 as its own pass left it.
TEST_F(ParallelRender, AFailedFirstPassLeavesEveryRowAboveItPassed) {
    for (int threads : {2, 5}) {
        SCOPED_TRACE(threads);
        RowWork work = two_pass_work(threads);
        auto trace_row = work.trace_row;
        work.trace_row = [trace_row](int y, TraceContext& ctx, std::vector<Colour>& line) {
            if (y == 20) end_run_with_message("Row 20 failed\n");
            trace_row(y, ctx, line);
        };
        RowWorkers workers(std::move(work));
        std::map<int, FinishedRow> rows = collect_rows(workers, PASS_FIRST_ROW, PASS_END_ROW);
        ASSERT_TRUE(workers.failed());
        RenderStatistics totals;
        EXPECT_EQ(workers.join_after_failure(totals), 20);
        std::vector<FinishedRow> last;
        workers.collect(last, std::chrono::milliseconds(0));
        for (FinishedRow& row : last) rows[row.y] = std::move(row);
        for (int y = PASS_FIRST_ROW; y < 20; ++y) EXPECT_EQ(rows.count(y), 1u) << y;
        EXPECT_EQ(rows.count(20), 0u);
        const std::map<int, FinishedRow> one = rows_of_one_pass();
        for (int y = PASS_FIRST_ROW; y < 19; ++y) EXPECT_EQ(rows[y].colours, one.at(y).colours) << y;
    }
}

TEST(TracedAhead, ColumnsAreFoundAndTakenWithTheirCost) {
    TracedAhead ahead;
    RenderStatistics cost;
    cost.rays = 9;
    cost.supersampled_pixels = 1;
    cost.sphere.tests = 4;
    ahead.add(3, Colour(0.1, 0.2, 0.3), cost);
    ahead.add(8, Colour(0.4, 0.5, 0.6), cost);
    EXPECT_EQ(ahead.size(), 2u);
    EXPECT_EQ(ahead.find(5), nullptr);
    ASSERT_NE(ahead.find(8), nullptr);
    EXPECT_EQ(*ahead.find(8), Colour(0.4, 0.5, 0.6));
    RenderStatistics stats;
    EXPECT_EQ(ahead.take(4, stats), nullptr);
    EXPECT_EQ(stats.rays, 0);
    ASSERT_NE(ahead.take(3, stats), nullptr);
    EXPECT_EQ(stats.rays, 9);
    EXPECT_EQ(stats.supersampled_pixels, 1);
    EXPECT_EQ(stats.sphere.tests, 4);
    ahead.clear();
    EXPECT_EQ(ahead.size(), 0u);
    EXPECT_EQ(ahead.find(3), nullptr);
}

TEST_F(ParallelRender, TheProgramDrawsTheProgressLineOnATerminalAndNeverIntoAPipe) {
    write_file("scene.orv", CSG_SCENE);
    const std::vector<std::string> words = {"+Iscene.orv", "-D", "+W64", "+H48", "+Oout.tga"};
    const ProcessResult piped = run_orvane(words);
    EXPECT_EQ(piped.status, 0);
    EXPECT_FALSE(contains(piped.err, "Rendering:")) << piped.err;
    // Unless asked: then in lines, the statistics box still alone on standard output.
    std::vector<std::string> asked = words;
    asked.push_back("+VP");
    const ProcessResult lines = run_orvane(asked, "lines");
    EXPECT_EQ(lines.status, 0);
    EXPECT_TRUE(contains(lines.err, "\nRendering: 48 of 48 rows (100.0%), ")) << lines.err;
    EXPECT_FALSE(contains(lines.err, "\r"));
    EXPECT_FALSE(contains(lines.out, "Rendering:"));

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

// In a terminal of 80 and of 120 columns every drawing of the line fits
// in the width less one column, so it never wraps; the wide one has room
// for the elapsed time.
TEST_F(ParallelRender, TheProgressLineFitsTheTerminalsWidth) {
    write_file("scene.orv", CSG_SCENE);
    for (const unsigned short columns : {80, 120}) {
        PseudoTerminal pty;
        ASSERT_TRUE(pty.ok());
        const pid_t pid = fork();
        if (pid == 0) {
            pty.become_terminal_of_child();
            struct winsize size {};
            size.ws_col = columns;
            size.ws_row = 24;
            ioctl(0, TIOCSWINSZ, &size);
            const char* argv[] = {ORVANE_BINARY, "+Iscene.orv", "-D", "+W640", "+H480", "+Oout.tga", nullptr};
            execv(ORVANE_BINARY, const_cast<char* const*>(argv));
            _exit(121);
        }
        EXPECT_TRUE(pty.read_until("statistics")) << pty.output();
        EXPECT_EQ(wait_for_child(pid), 0);
        const std::string out = pty.output();
        const size_t from = out.find("Preprocessing...");
        const size_t to = out.find("\u2554") != std::string::npos ? out.find("\u2554") : out.find("+---");
        ASSERT_NE(from, std::string::npos);
        ASSERT_NE(to, std::string::npos);
        const std::string progress = out.substr(from, to - from);
        EXPECT_TRUE(contains(progress, "\rRendering: ")) << progress;
        size_t start = 0;
        while (start < progress.size()) {
            size_t end = progress.find_first_of("\r\n", start);
            if (end == std::string::npos) end = progress.size();
            EXPECT_LT(end - start, columns) << progress.substr(start, end - start);
            start = end + 1;
        }
        if (columns > 100) EXPECT_TRUE(contains(progress, " elapsed, ")) << progress;
    }
}

TEST(ProgressText, AShorterFormFitsANarrowTerminal) {
    EXPECT_EQ(format_progress(120, 480, 50000, 10.0, 120),
              "Rendering: 120 of 480 rows (25.0%), 5000 rays/s, 0:00:10 elapsed, 0:00:30 left");
    EXPECT_EQ(format_progress(1200, 4800, 500000000, 10.0, 80),
              "Rendering: 1200/4800 rows (25.0%), 50000000 rays/s, 0:00:30 left");
    EXPECT_EQ(format_progress(1200, 4800, 500000000, 10.0, 20), "Rendering: 1200/480");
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
