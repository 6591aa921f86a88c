// Whole runs through run_tracer: the picture file the render loop writes,
// and continuing a partly written one.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "imagefiles/targa_output.h"
#include "support/recording_host.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

using testing::RecordingProgram;
using testing::read_bytes;
using testing::run_words;
using testing::TempDir;
using Bytes = std::vector<unsigned char>;

// Nothing in front of the camera: every pixel is the background, red 1 and
// blue 0.5, stored as blue, green, red = 127, 0, 255.
constexpr const char* SCENE =
    "background { color red 1 blue 0.5 }\n"
    "sphere { <0, 0, -10>, 1 pigment { color red 1 } }\n";
const Bytes BACKGROUND_PIXEL = {127, 0, 255};

class RenderRun : public ::testing::Test {
protected:
    RecordingProgram rec;
    TempDir dir;
    std::string scene = dir.file("scene.orv");
    std::string picture = dir.file("out.tga");

    void SetUp() override { testing::write_text(scene, SCENE); }

    // On the fixture's program, or on another one.
    int render(std::vector<std::string> words, RecordingProgram* program = nullptr) {
        words.push_back("+I" + scene);
        words.push_back("+O" + picture);
        return run_words(program ? *program : rec, words);
    }

    // A file of the first `rows` rows of a width x height picture, every
    // byte `fill`.
    void write_partial_file(int width, int height, int rows, unsigned char fill) {
        TargaOutput targa;
        int w = width, h = height;
        ASSERT_EQ(targa.open(picture, w, h, 0, OUTPUT_WRITE), 1);
        std::vector<Colour> line(width, Colour(fill / 255.0, fill / 255.0, fill / 255.0));
        for (int row = 0; row < rows; ++row) targa.write_line(line.data(), row);
        targa.close();
    }

    // Bytes of one row in the file (width pixels of three bytes each).
    static Bytes row_bytes(const Bytes& file, int width, int row) {
        const size_t start = TARGA_HEADER_SIZE + static_cast<size_t>(row) * width * 3;
        return Bytes(file.begin() + start, file.begin() + start + width * 3);
    }

    static Bytes repeated(const Bytes& pixel, int count) {
        Bytes out;
        for (int i = 0; i < count; ++i) out.insert(out.end(), pixel.begin(), pixel.end());
        return out;
    }
};

TEST_F(RenderRun, WritesHeaderAndEveryRowOfTheBackground) {
    ASSERT_EQ(render({"+W4", "+H3"}), 0);
    Bytes expected = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 3, 0, 24, 32};
    const Bytes pixels = repeated(BACKGROUND_PIXEL, 12);
    expected.insert(expected.end(), pixels.begin(), pixels.end());
    EXPECT_EQ(read_bytes(picture), expected);
}

TEST_F(RenderRun, BufferedOutputWritesTheSameFile) {
    ASSERT_EQ(render({"+W5", "+H4", "+B1"}), 0);
    const Bytes file = read_bytes(picture);
    ASSERT_EQ(file.size(), 18u + 20u * 3u);
    EXPECT_EQ(row_bytes(file, 5, 3), repeated(BACKGROUND_PIXEL, 5));
}

TEST_F(RenderRun, SubRectangleRecordsItsFirstRowAndTheFullHeight) {
    ASSERT_EQ(render({"+W3", "+H100", "+SR11", "+ER20"}), 0);
    const Bytes file = read_bytes(picture);
    ASSERT_EQ(file.size(), 18u + 10u * 9u);
    EXPECT_EQ(file[10], 10);
    EXPECT_EQ(file[11], 0);
    EXPECT_EQ(file[14], 100);
    EXPECT_EQ(file[15], 0);
}

TEST_F(RenderRun, OutputOffRendersWithoutAFile) {
    ASSERT_EQ(render({"+W4", "+H3", "-F"}), 0);
    EXPECT_FALSE(std::filesystem::exists(picture));
    EXPECT_NE(rec.out.find("# Pixels Calculated   :          12"), std::string::npos);
}

using ContinueTrace = RenderRun;

TEST_F(ContinueTrace, AppendsMissingRowsOnly) {
    write_partial_file(4, 100, 40, 0x11);
    ASSERT_EQ(render({"+W4", "+H100", "+C"}), 0);
    const Bytes file = read_bytes(picture);
    ASSERT_EQ(file.size(), 18u + 100u * 12u);
    for (int row = 0; row < 40; ++row) EXPECT_EQ(row_bytes(file, 4, row), Bytes(12, 0x11)) << row;
    for (int row = 40; row < 100; ++row) EXPECT_EQ(row_bytes(file, 4, row), repeated(BACKGROUND_PIXEL, 4)) << row;
    EXPECT_NE(rec.out.find("# Pixels Calculated   :         240"), std::string::npos);
}

TEST_F(ContinueTrace, RepairsATruncatedLastRowAndCompletesThePicture) {
    write_partial_file(4, 20, 8, 0x22);
    std::filesystem::resize_file(picture, 18 + 7 * 12 + 5);
    ASSERT_EQ(render({"+W4", "+H20", "+C"}), 0);
    EXPECT_NE(rec.log.find("Error reading aborted data file\n"), std::string::npos);
    const Bytes file = read_bytes(picture);
    ASSERT_EQ(file.size(), 18u + 20u * 12u);
    EXPECT_EQ(row_bytes(file, 4, 6), Bytes(12, 0x22));
    EXPECT_EQ(row_bytes(file, 4, 7), repeated(BACKGROUND_PIXEL, 4));
}

TEST_F(ContinueTrace, MissingFileGivesANewOne) {
    ASSERT_EQ(render({"+W2", "+H2", "+C"}), 0);
    EXPECT_NE(rec.log.find("Error opening continue trace output file\nOpening new output file " + picture + ".\n"),
              std::string::npos);
    EXPECT_EQ(read_bytes(picture).size(), 18u + 12u);
}

TEST_F(ContinueTrace, KeepsTheWidthTheFileRecords) {
    // The file is 6 pixels wide; the run asks for 4. The file's size wins, so
    // the appended rows match the rows already there.
    write_partial_file(6, 5, 2, 0x33);
    ASSERT_EQ(render({"+W4", "+H5", "+C"}), 0);
    const Bytes file = read_bytes(picture);
    ASSERT_EQ(file.size(), 18u + 5u * 18u);
    EXPECT_EQ(file[12], 6);
    EXPECT_EQ(row_bytes(file, 6, 1), Bytes(18, 0x33));
    // The columns are those of the file's width too: whole rows are traced.
    EXPECT_EQ(row_bytes(file, 6, 4), repeated(BACKGROUND_PIXEL, 6));
}

// The file of a sub-rectangle starts at its y origin: three rows there are
// rows 10 to 12, and the continue run adds rows 13 to 19 only.
TEST_F(ContinueTrace, SubRectangleFileContinuesAfterItsLastRow) {
    TargaOutput targa;
    targa.first_row = 10;
    int w = 3, h = 100;
    ASSERT_EQ(targa.open(picture, w, h, 0, OUTPUT_WRITE), 1);
    const std::vector<Colour> line(3, Colour(0x44 / 255.0, 0x44 / 255.0, 0x44 / 255.0));
    for (int row = 10; row < 13; ++row) targa.write_line(line.data(), row);
    targa.close();

    ASSERT_EQ(render({"+W3", "+H100", "+SR11", "+ER20", "+C"}), 0);
    const Bytes file = read_bytes(picture);
    ASSERT_EQ(file.size(), 18u + 10u * 9u);
    EXPECT_EQ(file[10], 10);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(row_bytes(file, 3, i), Bytes(9, 0x44)) << i;
    for (int i = 3; i < 10; ++i) EXPECT_EQ(row_bytes(file, 3, i), repeated(BACKGROUND_PIXEL, 3)) << i;
    EXPECT_NE(rec.out.find("# Pixels Calculated   :          21"), std::string::npos);
}

TEST_F(ContinueTrace, CompletesTheFileAStoppedRunLeft) {
    // The interrupt comes during rendering (the parse polls too, a few times).
    rec.request_interrupt(100);
    ASSERT_EQ(render({"+W8", "+H20", "+MT1"}), 2);
    const size_t partial = read_bytes(picture).size();
    EXPECT_GT(partial, 18u);
    EXPECT_LT(partial, 18u + 20u * 24u);
    EXPECT_EQ((partial - 18) % 24, 0u) << "only whole rows are in the file";

    RecordingProgram second;
    ASSERT_EQ(render({"+W8", "+H20", "+C"}, &second), 0);
    const Bytes file = read_bytes(picture);
    ASSERT_EQ(file.size(), 18u + 20u * 24u);
    for (int row = 0; row < 20; ++row) EXPECT_EQ(row_bytes(file, 8, row), repeated(BACKGROUND_PIXEL, 8)) << row;
}

// A width no picture can have is refused as the option word it is, before
// any buffer is sized for it.
TEST_F(RenderRun, ImpossiblyWideImageIsRefusedWithoutAllocating) {
    EXPECT_EQ(render({"+W2000000000", "+H2", "-F"}), 1);
    EXPECT_NE(rec.log.find("+W2000000000: +W takes a width in pixels, 1 to 65535\n"), std::string::npos);
}

TEST_F(RenderRun, HugeMaxIntersectionsEndsAsOutOfMemoryWithoutAllocating) {
    testing::write_text(scene, "max_intersections 1000000000\nsphere { <0, 0, 5>, 1 }\n");
    EXPECT_EQ(render({"+W2", "+H2", "-F"}), 1);
    EXPECT_NE(rec.log.find("\nOut of memory. Cannot allocate istack entries"), std::string::npos);
}

}  // namespace
}  // namespace orv
