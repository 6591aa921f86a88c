// Dump and raw output files: their bytes, reading them back for "+C", and
// the pictures written here read by other tools where they know the format.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "imagefiles/dump_output.h"
#include "imagefiles/dump_reader.h"
#include "imagefiles/picture_fixtures.h"
#include "imagefiles/raw_output.h"
#include "imagefiles/targa_output.h"
#include "support/recording_host.h"

namespace orv {
namespace {

using namespace testing;

// Checks the line-by-line picture writers by storing a few rows in a temporary directory and
// comparing the exact bytes, or what a reader makes of them. The fixture's write() opens, fills
// and closes a file in one go, so a test can then cut it short or reopen it. The continuation
// tests read until a line comes back damaged, close, and reopen the same object for appending. The
// last tests pass files to external converters and compare the result with a picture computed from
// the same formula.
Colour grey(int b) { return Colour(b / 255.0, b / 255.0, b / 255.0); }

class OutputFiles : public ::testing::Test {
protected:
    RecordingProgram host;
    TempDir dir;
    std::string name = dir.file("out");

    // Line i of the list is written under the number first + i. The sizes are copied because
    // open() takes variables it can change: in read mode a dump fills them from its header. A
    // failed ASSERT here leaves only this helper, not the calling test.
    template <class Format>
    void write(Format& f, int width, int height, const std::vector<std::vector<Colour>>& lines, int first = 0) {
        int w = width, h = height;
        ASSERT_EQ(f.open(name, w, h, 0, OUTPUT_WRITE), 1);
        for (size_t i = 0; i < lines.size(); ++i) f.write_line(lines[i].data(), first + static_cast<int>(i));
        f.close();
    }
};

TEST_F(OutputFiles, DumpRecordsCarryTheirLineNumberAndThreePlanes) {
    DumpOutput dump;
    // Fractions are dropped, not rounded: 0.5 x 255 = 127.5 is stored as 127 and 0.999 x 255 =
    // 254.7 as 254. After the four size bytes and the two line number bytes come both reds, both
    // greens, then both blues.
    write(dump, 2, 1, {{Colour(1.0, 0.5, 0.0), Colour(0.25, 1.0, 0.999)}}, 0);
    EXPECT_EQ(read_bytes(name), (Bytes{2, 0, 1, 0, 0, 0, 255, 63, 127, 255, 0, 254}));

    DumpOutput partial;
    write(partial, 1, 300, {{grey(7)}, {grey(9)}}, 258);
    EXPECT_EQ(read_bytes(name), (Bytes{1, 0, 44, 1, 2, 1, 7, 7, 7, 3, 1, 9, 9, 9}));
}

TEST_F(OutputFiles, DumpReadsBackLineNumbersAndStopsAtABrokenRecord) {
    DumpOutput dump;
    write(dump, 3, 50, {{grey(1), grey(2), grey(255)}, {grey(4), grey(5), grey(6)}}, 41);
    // A record takes 2 + 3 x 3 = 11 bytes, so the file shrinks from 26 to 25 and the second record
    // lacks its last blue byte.
    std::filesystem::resize_file(name, std::filesystem::file_size(name) - 1);

    DumpOutput back;
    int w = 0, h = 0;
    ASSERT_EQ(back.open(name, w, h, 0, OUTPUT_READ), 1);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 50);
    std::vector<Colour> line(3);
    int number = -1;
    ASSERT_EQ(back.read_line(line.data(), number), LINE_READ);
    EXPECT_EQ(number, 41);
    EXPECT_EQ(line[2].red, 1.0);
    EXPECT_EQ(back.read_line(line.data(), number), LINE_DAMAGED);
    back.close();

    // Appending cuts the broken record off first.
    ASSERT_EQ(back.open(name, w, h, 0, OUTPUT_APPEND), 1);
    // The cut leaves 4 + 11 = 15 bytes, and this record brings the file back to 26. Without the
    // cut it would follow ten stray bytes.
    back.write_line(line.data(), 42);
    back.close();
    EXPECT_EQ(std::filesystem::file_size(name), 4u + 2u * (2u + 9u));
}

TEST_F(OutputFiles, DumpContinuationRefusesFilesThatCannotBeAPartialDump) {
    DumpOutput dump;
    int w = 0, h = 0;
    write_bytes(name, {});
    EXPECT_EQ(dump.open(name, w, h, 0, OUTPUT_READ), 0);  // empty: nothing to continue
    write_bytes(name, {1, 0, 1, 0, 0, 0, 1, 2, 3, 0, 0, 4, 5, 6});  // two records of a one-line picture
    EXPECT_EQ(dump.open(name, w, h, 0, OUTPUT_READ), OPEN_NOT_PARTIAL);
    // A header alone, giving width 0 and height 5. The byte check below makes sure the refusal
    // leaves the file as it was.
    write_bytes(name, {0, 0, 5, 0});
    EXPECT_EQ(dump.open(name, w, h, 0, OUTPUT_READ), OPEN_NOT_PARTIAL);
    EXPECT_EQ(read_bytes(name), (Bytes{0, 0, 5, 0}));
}

TEST_F(OutputFiles, DumpWriteFailureEndsTheRunNamingTheFile) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    DumpOutput dump;
    int w = 2, h = 2;
    EXPECT_THROW(testing::as_run_phase(host, [&] { dump.open("/dev/full", w, h, 0, OUTPUT_WRITE); }), RunEnded);
    EXPECT_EQ(host.log, "Error writing output file /dev/full: No space left on device\n");
}

TEST_F(OutputFiles, DumpFileReadsAsAPictureWithAbsentRowsBlack) {
    DumpOutput dump;
    write(dump, 2, 4, {{grey(10), grey(20)}, {grey(30), grey(40)}, {grey(50), grey(60)}}, 1);
    Image image;
    ASSERT_EQ(read_picture(read_dump_image, image, name, host), -1);
    EXPECT_EQ(image.width, 2);
    EXPECT_EQ(image.height, 4);
    EXPECT_FALSE(image.has_palette());
    EXPECT_EQ(pixels_of(image), (std::vector<RgbValue>{{0, 0, 0}, {0, 0, 0}, {10, 10, 10}, {20, 20, 20},
                                                       {30, 30, 30}, {40, 40, 40}, {50, 50, 50}, {60, 60, 60}}));
    // A record number beyond the picture is left out; a broken record ends the run.
    DumpOutput beyond;
    write(beyond, 1, 1, {{grey(9)}, {grey(8)}}, 0);
    ASSERT_EQ(read_picture(read_dump_image, image, name, host), -1);
    EXPECT_EQ(pixel_of(image, 0, 0), (RgbValue{9, 9, 9}));
    std::filesystem::resize_file(name, std::filesystem::file_size(name) - 2);
    EXPECT_EQ(read_picture(read_dump_image, image, name, host), 1);
    EXPECT_EQ(host.log, "Premature EOF in image file: " + name + "\n");
    // A size beyond what any reader accepts ends the run before allocating.
    host.clear_records();
    write_bytes(name, {0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(read_picture(read_dump_image, image, name, host), 1);
    EXPECT_EQ(host.log, "Cannot allocate memory for picture: " + name + "\n");
}

TEST_F(OutputFiles, RawWritesOnePlaneFilePerColour) {
    RawOutput raw;
    write(raw, 3, 2, {{Colour(1, 0, 0), Colour(0, 1, 0), Colour(0, 0, 1)}, {grey(1), grey(2), grey(3)}});
    EXPECT_EQ(read_bytes(name + ".r8"), (Bytes{255, 0, 0, 1, 2, 3}));
    EXPECT_EQ(read_bytes(name + ".g8"), (Bytes{0, 255, 0, 1, 2, 3}));
    EXPECT_EQ(read_bytes(name + ".b8"), (Bytes{0, 0, 255, 1, 2, 3}));
}

TEST_F(OutputFiles, RawReadsBackWhileEveryPlaneHoldsTheLine) {
    RawOutput raw;
    std::vector<std::vector<Colour>> lines;
    for (int i = 0; i < 5; ++i) lines.push_back({grey(i), grey(i)});
    write(raw, 2, 10, lines);
    // Green keeps four lines of two bytes while red and blue hold five.
    std::filesystem::resize_file(name + ".g8", 4 * 2);

    RawOutput back;
    // The plane files hold colour bytes alone, so the caller supplies the size and line numbers
    // come from counting.
    int w = 2, h = 10;
    ASSERT_EQ(back.open(name, w, h, 0, OUTPUT_READ), 1);
    std::vector<Colour> line(2);
    int number = -1;
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(back.read_line(line.data(), number), LINE_READ);
        EXPECT_EQ(number, i);
        EXPECT_EQ(line[1].blue, i / 255.0);
    }
    EXPECT_EQ(back.read_line(line.data(), number), LINE_DAMAGED);
    back.close();
    // Appending puts the three planes back in step at four lines.
    ASSERT_EQ(back.open(name, w, h, 0, OUTPUT_APPEND), 1);
    back.write_line(line.data(), 4);
    back.close();
    // Red and blue drop from 10 bytes to 8 before the new line is added; otherwise they would end
    // at 12 against green's 10.
    for (const char* ext : {".r8", ".g8", ".b8"}) EXPECT_EQ(std::filesystem::file_size(name + ext), 10u) << ext;
}

TEST_F(OutputFiles, RawNamesTooLongForThePlaneFilesAreRefused) {
    RawOutput raw;
    int w = 1, h = 1;
    // With a three-character extension the name reaches 256 characters, one above the usual Linux
    // limit of 255.
    EXPECT_EQ(raw.open(std::string(253, 'n'), w, h, 0, OUTPUT_WRITE), 0);
}

// Other tools

bool have_tool(const char* tool) {
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// A 3 x 2 picture of distinct colours, top row first.
std::vector<std::vector<Colour>> sample_lines() {
    std::vector<std::vector<Colour>> lines(2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) lines[y].push_back(Colour((10 + 40 * x) / 255.0, (20 + 90 * y) / 255.0, (x * y * 60 + 5) / 255.0));
    return lines;
}

// Must follow the same formula as sample_lines(): the pixel at x = 2, y = 1 is (90, 110, 125) in
// both.
std::vector<RgbValue> sample_pixels() {
    std::vector<RgbValue> out;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) out.push_back({10 + 40 * x, 20 + 90 * y, x * y * 60 + 5});
    return out;
}

TEST_F(OutputFiles, TargaReadsBackInImageMagickAndNetpbm) {
    TargaOutput targa;
    write(targa, 3, 2, sample_lines());
    if (have_tool("convert")) {
        const std::string ppm = dir.file("im.ppm");
        // The file name has no extension, so the tga: prefix tells ImageMagick the format.
        ASSERT_EQ(std::system(("convert tga:" + name + " " + ppm).c_str()), 0);
        EXPECT_EQ(read_ppm(ppm).pixels, sample_pixels());
    }
    if (have_tool("tgatoppm")) {
        const std::string ppm = dir.file("nb.ppm");
        ASSERT_EQ(std::system(("tgatoppm " + name + " > " + ppm + " 2>/dev/null").c_str()), 0);
        EXPECT_EQ(read_ppm(ppm).pixels, sample_pixels());
    }
    // Skips only when neither comparison ran; one installed tool is enough for a result.
    if (!have_tool("convert") && !have_tool("tgatoppm")) GTEST_SKIP() << "neither ImageMagick nor netpbm";
}

TEST_F(OutputFiles, RawPlanesReadBackInImageMagick) {
    if (!have_tool("convert")) GTEST_SKIP() << "ImageMagick is not installed";
    RawOutput raw;
    write(raw, 3, 2, sample_lines());
    const std::string ppm = dir.file("im.ppm");
    // Raw planes have no header, so size and depth are repeated before each file. -combine takes
    // the three grey images as red, green and blue in the order given.
    const std::string planes = " -size 3x2 -depth 8 gray:" + name;
    ASSERT_EQ(std::system(("convert" + planes + ".r8" + planes + ".g8" + planes + ".b8 -combine " + ppm).c_str()), 0);
    EXPECT_EQ(read_ppm(ppm).pixels, sample_pixels());
}

}  // namespace
}  // namespace orv
