// Continuing an interrupted picture ("+C") ends with the bytes of the
// uninterrupted render, wherever the render was cut: antialiasing (which
// compares a row with the row above as that row's own pass left it) and
// random draws (one sequence in pixel order on one thread) included, on one
// thread and on several, in Targa and dump files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "driver/driver_fixtures.h"

namespace orv::testing {
namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_all(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string example(const char* name) { return read_all(fs::path(ORVANE_SOURCE_DIR) / "examples" / name); }

// A union and a difference of spheres above a plane: edges in every
// direction for the antialiaser.
const std::string CSG_SCENE =
    "camera { location <0, 2, -6> look_at <0, 0.5, 0> }\n"
    "light_source { <-5, 8, -6> colour rgb <1, 1, 1> }\n"
    "sphere { <0, -100, 0>, 100 pigment { colour rgb <0.4, 0.6, 0.3> } }\n"
    "difference { sphere { <0, 1, 0>, 1 } sphere { <0.5, 1.4, -0.6>, 0.7 }\n"
    "  pigment { colour rgb <0.9, 0.3, 0.2> } finish { phong 0.8 } }\n"
    "union { sphere { <-2, 0.5, 0.5>, 0.5 } sphere { <-1.5, 0.9, 0.3>, 0.4 }\n"
    "  pigment { colour rgb <0.2, 0.4, 0.9> } }\n";

// A checkered floor in perspective: edges that run almost along the rows,
// where a pixel supersampled because of the row above decides whether the
// pixel below it is.
const std::string CHECKER_SCENE =
    "camera { location <0, 1.5, -5> look_at <0, 0, 0> }\n"
    "light_source { <-3, 8, -5> colour rgb <1, 1, 1> }\n"
    "plane { <0, 1, 0>, -1 pigment { checker colour rgb <0.9, 0.9, 0.9> colour rgb <0.1, 0.2, 0.5> scale 0.7 } }\n"
    "sphere { <0, 0.2, 0>, 1 pigment { colour rgb <0.9, 0.3, 0.2> } finish { phong 0.8 } }\n";

// Random speckle where only a texture's tiles inside a CSG child have it,
// over a plain floor: the draws sit deep in the scene and in part of the
// picture only.
const std::string TILED_SPECKLE_SCENE =
    "camera { location <0, 1, -5> look_at <0, 0.3, 0> }\n"
    "light_source { <-4, 6, -5> colour rgb <1, 1, 1> }\n"
    "sphere { <0, -100, 0>, 99 pigment { colour rgb <0.7, 0.7, 0.7> } }\n"
    "union { sphere { <-0.7, 0.6, 0>, 0.9 } sphere { <0.8, 0.4, 0>, 0.7 }\n"
    "  texture { tiles { texture { pigment { colour rgb <0.8, 0.3, 0.2> } }\n"
    "    tile2 texture { pigment { colour rgb <0.2, 0.3, 0.8> } finish { crand 0.5 } } } scale 0.3 } }\n";

struct Format {
    const char* word;
    size_t header;     // bytes before the first row
    size_t row_extra;  // bytes of a row beside its colours
};

const Format TARGA{"+FT", 18, 0};
const Format DUMP{"+FD", 4, 2};

constexpr int WIDTH = 24, HEIGHT = 18;

struct Case {
    const char* name;
    std::string scene;
    std::vector<std::string> words;
    bool every_row = false;  // cut after every row, not after a few
    bool dump = false;       // in a dump file too
};

std::vector<Case> cases() {
    return {
        {"antialiasing", CSG_SCENE, {"+A0.1", "+R3", "-J"}},
        {"antialiasing of edges along the rows", CHECKER_SCENE, {"+A0.4", "-J"}, true},
        {"jittered antialiasing of edges along the rows", CHECKER_SCENE, {"+A0.3", "+J"}, true},
        {"jittered antialiasing of every pixel", CSG_SCENE, {"+A0.0", "+R2", "+J"}},
        {"antialiasing in a window", CSG_SCENE, {"+A0.1", "+SR4", "+ER15", "+SC3", "+EC20"}, false, true},
        {"jittered area light", example("optics.orv"), {}, true},
        {"jittered area light, antialiased", example("optics.orv"), {"+A0.1"}, false, true},
        {"speckle in the tiles of a CSG child", TILED_SPECKLE_SCENE, {}, false, true},
        {"speckle, antialiased", TILED_SPECKLE_SCENE, {"+A0.2", "+R2"}},
    };
}

class ContinueExact : public DriverTest {
protected:
    // The words of a render of the scene into `picture`.
    std::vector<std::string> words(const Case& c, const Format& format, const char* threads,
                                   const std::string& picture) {
        std::vector<std::string> all = {"+Iscene.orv", "-D", "-V", "+W" + std::to_string(WIDTH),
                                        "+H" + std::to_string(HEIGHT), format.word, threads, "+O" + picture};
        all.insert(all.end(), c.words.begin(), c.words.end());
        return all;
    }

    std::string render(const Case& c, const Format& format, const char* threads) {
        write_file("scene.orv", c.scene);
        EXPECT_EQ(run_words(words(c, format, threads, "full")), 0) << rec.err;
        return read_all("full");
    }

    // Continues `partial` as the file "cut" and answers the bytes it ends with.
    std::string continue_file(const Case& c, const Format& format, const char* threads, const std::string& partial) {
        write_all("cut", partial);
        std::vector<std::string> all = words(c, format, threads, "cut");
        all.push_back("+C");
        EXPECT_EQ(run_words(all), 0) << rec.err;
        return read_all("cut");
    }
};

// A render killed at any moment leaves its header and the rows before the
// one being written, and perhaps part of that one: the uninterrupted file
// cut there.
TEST_F(ContinueExact, AFileCutAtAnyRowOrInsideOneContinuesToTheUninterruptedBytes) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        std::vector<Format> formats = {TARGA};
        if (c.dump) formats.push_back(DUMP);
        for (const Format& format : formats) {
            SCOPED_TRACE(format.word);
            for (const char* threads : {"+MT1", "+MT3"}) {
                SCOPED_TRACE(threads);
                const std::string full = render(c, format, threads);
                const size_t row = format.row_extra + 3 * WIDTH;
                ASSERT_EQ((full.size() - format.header) % row, 0u);
                const size_t rows = (full.size() - format.header) / row;
                ASSERT_GE(rows, 6u);
                // After the header alone, after whole rows (every one, or
                // the first, the middle and the last but one) and inside rows
                // (the first, the second, the last).
                std::vector<size_t> cuts = {
                    format.header,
                    format.header + row / 2,
                    format.header + row + row / 2,
                    format.header + (rows - 1) * row + row - 1,
                };
                if (c.every_row) {
                    for (size_t r = 1; r < rows; ++r) cuts.push_back(format.header + r * row);
                } else {
                    for (const size_t r : {size_t{1}, rows / 2, rows - 1}) cuts.push_back(format.header + r * row);
                }
                for (const size_t cut : cuts) {
                    SCOPED_TRACE("cut after byte " + std::to_string(cut));
                    EXPECT_EQ(continue_file(c, format, threads, full.substr(0, cut)), full);
                }
            }
        }
    }
}

// A stop asked for while the render runs (as Ctrl-C asks) leaves the file
// the run wrote itself; continued, it is the uninterrupted picture.
TEST_F(ContinueExact, AStoppedRenderContinuesToTheUninterruptedBytes) {
    const std::vector<Case> all = cases();
    for (const Case& c : {all[1], all[6], all[7]}) {
        SCOPED_TRACE(c.name);
        for (const char* threads : {"+MT1", "+MT4"}) {
            SCOPED_TRACE(threads);
            const std::string full = render(c, TARGA, threads);
            for (const int rows : {1, 6, HEIGHT - 1}) {
                SCOPED_TRACE("stopped after row " + std::to_string(rows));
                std::string stopped;
                {
                    InstalledRecordingHost stopping;
                    stopping.request_interrupt_after_rows(rows);
                    fs::remove("cut");
                    ASSERT_EQ(run_words(words(c, TARGA, threads, "cut")), 2);
                    stopped = read_all("cut");
                }
                ASSERT_LT(stopped.size(), full.size());
                ASSERT_EQ(stopped, full.substr(0, stopped.size()));
                EXPECT_EQ(continue_file(c, TARGA, threads, stopped), full);
            }
        }
    }
}

}  // namespace
}  // namespace orv::testing
