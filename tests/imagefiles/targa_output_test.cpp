#include "imagefiles/targa_output.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "support/recording_host.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

using testing::read_bytes;
using testing::TempDir;
using testing::write_bytes;
using Bytes = std::vector<unsigned char>;

// Two-byte fields go low byte first: a width of 300 becomes 44, 1. The y origin sits at offsets 10
// and 11, the width at 12 and 13, the height at 14 and 15. The closing 24 is the bits per pixel,
// and 32 is the descriptor bit for rows stored from the top down.
Bytes header_bytes(int y_origin, int width, int height) {
    return {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, static_cast<unsigned char>(y_origin % 256),
            static_cast<unsigned char>(y_origin / 256), static_cast<unsigned char>(width % 256),
            static_cast<unsigned char>(width / 256), static_cast<unsigned char>(height % 256),
            static_cast<unsigned char>(height / 256), 24, 32};
}

class TargaOutputFile : public ::testing::Test {
protected:
    TempDir dir;
    // Initialised from dir, so dir has to stay declared above it.
    std::string name = dir.file("out.tga");
    TargaOutput targa;

    // height is what the header records and lines is how many are really written, so lines below
    // height leaves a partial picture. first_row is set before open because open already puts the
    // header, with its y origin, into the output.
    void write_picture(int width, int height, int lines, const Colour& colour, int first_row = 0) {
        targa.first_row = first_row;
        // A failure here leaves this helper but not the test that called it.
        ASSERT_EQ(targa.open(name, width, height, 0, OUTPUT_WRITE), 1);
        std::vector<Colour> line(width, colour);
        for (int i = 0; i < lines; ++i) targa.write_line(line.data(), first_row + i);
        targa.close();
    }
};

TEST_F(TargaOutputFile, OnePixelPictureIsHeaderAndBlueGreenRed) {
    write_picture(1, 1, 1, Colour(1.0, 0.5, 0.25));
    Bytes expected = header_bytes(0, 1, 1);
    expected.insert(expected.end(), {63, 127, 255});
    EXPECT_EQ(read_bytes(name), expected);
    EXPECT_EQ(read_bytes(name).size(), 21u);
}

TEST_F(TargaOutputFile, BytesAreFloorOfComponentTimes255) {
    // The largest double below 1.0. Its product with 255 stays just under 255, so it must give
    // 254; rounding to nearest would give 255.
    const double below_one = std::nextafter(1.0, 0.0);
    int w = 3, h = 1;
    ASSERT_EQ(targa.open(name, w, h, 0, OUTPUT_WRITE), 1);
    // The second pixel gives 1, 127 and 254, since 0.999 * 255 is 254.745. The third covers values
    // outside 0 to 1: 2.0 is held at 255, while -1.0 and NaN both become 0.
    const Colour line[3] = {Colour(1.0, below_one, 0.0), Colour(0.999, 0.5, 1.0 / 255.0),
                            Colour(2.0, -1.0, std::nan(""))};
    targa.write_line(line, 0);
    targa.close();
    const Bytes bytes = read_bytes(name);
    ASSERT_EQ(bytes.size(), 18u + 9u);
    // blue, green, red per pixel
    EXPECT_EQ(Bytes(bytes.begin() + 18, bytes.end()), (Bytes{0, 254, 255, 1, 127, 254, 0, 0, 255}));
}

// The header keeps the full height of 100 although ten lines follow; the y origin of 10 tells
// where they belong. The size is 18 + 10 * 900 = 9018 bytes.
TEST_F(TargaOutputFile, SubRectangleRecordsFirstRowAndFullHeight) {
    write_picture(300, 100, 10, Colour(0, 0, 1), 10);
    const Bytes bytes = read_bytes(name);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 18), header_bytes(10, 300, 100));
    EXPECT_EQ(bytes.size(), 18u + 10u * 300u * 3u);
}

TEST_F(TargaOutputFile, WithoutBufferEveryLineIsOnDiskAtOnce) {
    int w = 4, h = 3;
    ASSERT_EQ(targa.open(name, w, h, 0, OUTPUT_WRITE), 1);
    // With buffer size 0 the header has reached the disk when open returns, and each line of 4 * 3
    // = 12 bytes follows during its own write_line call.
    EXPECT_EQ(std::filesystem::file_size(name), 18u);
    std::vector<Colour> line(4, Colour(0.5, 0.5, 0.5));
    targa.write_line(line.data(), 0);
    EXPECT_EQ(std::filesystem::file_size(name), 18u + 12u);
    targa.write_line(line.data(), 1);
    EXPECT_EQ(std::filesystem::file_size(name), 18u + 24u);
    targa.close();
    targa.close();  // a second close does nothing
    EXPECT_EQ(std::filesystem::file_size(name), 18u + 24u);
}

TEST_F(TargaOutputFile, WithBufferLinesWaitInTheBufferUntilClose) {
    int w = 4, h = 3;
    ASSERT_EQ(targa.open(name, w, h, 1024, OUTPUT_WRITE), 1);
    EXPECT_EQ(targa.buffer_size, 1024);
    std::vector<Colour> line(4, Colour(0.5, 0.5, 0.5));
    targa.write_line(line.data(), 0);
    targa.write_line(line.data(), 1);
    // Header and two lines make 42 bytes, which fit in the 1024-byte buffer, so even the header is
    // still missing from the disk until close flushes it.
    EXPECT_EQ(std::filesystem::file_size(name), 0u);
    targa.close();
    EXPECT_EQ(std::filesystem::file_size(name), 18u + 24u);
}

TEST_F(TargaOutputFile, ReadsSizeFromHeaderAndLinesBack) {
    write_picture(5, 9, 2, Colour(1.0, 0.2, 0.6));
    // Deliberately wrong sizes: in read mode open replaces them with those of the header.
    int w = 100, h = 100;
    ASSERT_EQ(targa.open(name, w, h, 0, OUTPUT_READ), 1);
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 9);
    std::vector<Colour> line(5);
    int number = -7;
    ASSERT_EQ(targa.read_line(line.data(), number), LINE_READ);
    EXPECT_EQ(number, 0);
    // The comparison is exact, so the expected values are built as byte times 1.0 / 255; a plain
    // division by 255 can differ in the last bit.
    EXPECT_EQ(line[4].red, 255 * (1.0 / 255));
    EXPECT_EQ(line[4].green, 51 * (1.0 / 255));
    EXPECT_EQ(line[4].blue, 153 * (1.0 / 255));
    ASSERT_EQ(targa.read_line(line.data(), number), LINE_READ);
    EXPECT_EQ(number, 1);
    // The header promises nine lines and two are present. Data that stops on a line boundary gives
    // LINE_END, whatever the recorded height.
    EXPECT_EQ(targa.read_line(line.data(), number), LINE_END);
    targa.close();
}

TEST_F(TargaOutputFile, TruncatedLastLineReadsSevenLinesThenReportsDamage) {
    write_picture(10, 20, 8, Colour(0.5, 0.5, 0.5));
    // A line takes 30 bytes, so this keeps seven whole lines and half of the eighth.
    std::filesystem::resize_file(name, 18 + 7 * 30 + 15);
    int w = 10, h = 20;
    ASSERT_EQ(targa.open(name, w, h, 0, OUTPUT_READ), 1);
    std::vector<Colour> line(10);
    int number = -1;
    for (int i = 0; i < 7; ++i) {
        ASSERT_EQ(targa.read_line(line.data(), number), LINE_READ);
        EXPECT_EQ(number, i);
    }
    EXPECT_EQ(targa.read_line(line.data(), number), LINE_DAMAGED);
    // A damaged line leaves the number of the last whole line in place.
    EXPECT_EQ(number, 6);
}

TEST_F(TargaOutputFile, AppendingAfterDamagedReadCutsTheBrokenLineOff) {
    write_picture(10, 20, 8, Colour(0.5, 0.5, 0.5));
    std::filesystem::resize_file(name, 18 + 7 * 30 + 15);
    int w = 0, h = 0;
    ASSERT_EQ(targa.open(name, w, h, 0, OUTPUT_READ), 1);
    std::vector<Colour> line(10);
    int number = 0;
    // Reads until the broken line stops the loop, before the same handle is opened for appending.
    while (targa.read_line(line.data(), number) == LINE_READ) {
    }
    targa.close();
    ASSERT_EQ(targa.open(name, w, h, 0, OUTPUT_APPEND), 1);
    // The cut happens in open, before anything is written: 18 + 7 * 30 = 228 bytes remain.
    EXPECT_EQ(std::filesystem::file_size(name), 18u + 7u * 30u);
    std::vector<Colour> white(10, Colour(1, 1, 1));
    targa.write_line(white.data(), 7);
    targa.close();
    const Bytes bytes = read_bytes(name);
    ASSERT_EQ(bytes.size(), 18u + 8u * 30u);
    EXPECT_EQ(bytes[18 + 7 * 30 - 1], 127);
    EXPECT_EQ(bytes[18 + 7 * 30], 255);
}

// With no broken line nothing is cut: two lines of 6 bytes stay and a third joins them, 36 bytes
// in all. The handle also has to carry the picture's size after reopening for append.
TEST_F(TargaOutputFile, AppendingToCompleteFileKeepsEverything) {
    write_picture(2, 4, 2, Colour(0.5, 0.5, 0.5));
    int w = 0, h = 0;
    ASSERT_EQ(targa.open(name, w, h, 0, OUTPUT_READ), 1);
    std::vector<Colour> line(2);
    int number = 0;
    while (targa.read_line(line.data(), number) == LINE_READ) {
    }
    targa.close();
    ASSERT_EQ(targa.open(name, w, h, 0, OUTPUT_APPEND), 1);
    EXPECT_EQ(targa.width, 2);
    EXPECT_EQ(targa.height, 4);
    targa.write_line(line.data(), 2);
    targa.close();
    EXPECT_EQ(std::filesystem::file_size(name), 18u + 3u * 6u);
}

// Numbers count rows of the full picture, so the first line in the file is 10 and the fourth is
// 13.
TEST_F(TargaOutputFile, LinesOfSubRectangleFileAreNumberedFromItsYOrigin) {
    write_picture(3, 100, 4, Colour(0.5, 0.5, 0.5), 10);
    int w = 0, h = 0;
    ASSERT_EQ(targa.open(name, w, h, 0, OUTPUT_READ), 1);
    std::vector<Colour> line(3);
    int number = 0;
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(targa.read_line(line.data(), number), LINE_READ);
        EXPECT_EQ(number, 10 + i);
    }
    EXPECT_EQ(targa.read_line(line.data(), number), LINE_END);
}

// A result of 0 means there is nothing to continue, as opposed to OPEN_NOT_PARTIAL for a file with
// foreign content. The caller's sizes must survive the failure.
TEST_F(TargaOutputFile, MissingOrEmptyFileHasNothingToContinue) {
    int w = 7, h = 7;
    EXPECT_EQ(targa.open(dir.file("missing.tga"), w, h, 0, OUTPUT_READ), 0);
    write_bytes(name, {});
    EXPECT_EQ(targa.open(name, w, h, 0, OUTPUT_READ), 0);
    EXPECT_EQ(targa.open(dir.path().string(), w, h, 0, OUTPUT_READ), 0);  // a directory
    EXPECT_EQ(w, 7);
    EXPECT_EQ(h, 7);
}

// Anything else than a header this writer makes, followed by no more lines
// than it records, is not a partial picture: it is refused and left as it is.
TEST_F(TargaOutputFile, FileThatIsNotAPartialPictureIsRefusedUntouched) {
    auto with = [](Bytes b, size_t at, unsigned char value) {
        b[at] = value;
        return b;
    };
    // Counts bytes, not rows, so that a case can end in the middle of a line.
    auto plus_rows = [](Bytes b, size_t bytes) {
        b.insert(b.end(), bytes, 0x11);
        return b;
    };
    const Bytes good = header_bytes(2, 3, 4);  // rows 2 and 3 of a 3 x 4 picture
    // Most entries change one thing in the good header, so a refusal points to that field. Row 4
    // as the first line is past the end because the rows of a height of 4 run from 0 to 3. The
    // last entry has 19 bytes where rows 2 and 3 take 18.
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"text", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n'}},
        {"one byte short", Bytes(good.begin(), good.begin() + 17)},
        {"identification field", with(good, 0, 4)},
        {"colour map", with(good, 1, 1)},
        {"run-length coded", with(good, 2, 10)},
        {"32 bits per pixel", with(good, 16, 32)},
        {"bottom-left origin", with(good, 17, 0)},
        {"no pixels per line", header_bytes(0, 0, 3)},
        {"no lines", header_bytes(0, 3, 0)},
        {"first line past the last", header_bytes(4, 3, 4)},
        {"more lines than recorded", plus_rows(good, 2 * 9 + 1)},
    };
    for (const auto& c : cases) {
        write_bytes(name, c.bytes);
        int w = 7, h = 7;
        EXPECT_EQ(targa.open(name, w, h, 0, OUTPUT_READ), OPEN_NOT_PARTIAL) << c.what;
        EXPECT_EQ(w, 7) << c.what;
        EXPECT_EQ(h, 7) << c.what;
        EXPECT_EQ(read_bytes(name), c.bytes) << c.what;
    }
    // Every line there, and a line cut short, are still partial pictures.
    for (size_t extra : {size_t{0}, size_t{2 * 9}, size_t{9 + 4}}) {
        // The three lengths are a header alone, both lines (18 bytes), and one line plus 4 bytes
        // (13).
        write_bytes(name, plus_rows(good, extra));
        int w = 7, h = 7;
        EXPECT_EQ(targa.open(name, w, h, 0, OUTPUT_READ), 1) << extra;
        EXPECT_EQ(w, 3);
        EXPECT_EQ(h, 4);
        EXPECT_EQ(targa.first_row, 2);
        targa.close();
    }
}

TEST_F(TargaOutputFile, SizesBeyondSixteenBitsAreRefused) {
    // 65536 is the first width that two header bytes can't hold; 65535, tried last, is the largest
    // that is accepted.
    int w = 65536, h = 10;
    EXPECT_EQ(targa.open(name, w, h, 0, OUTPUT_WRITE), 0);
    w = -1;
    EXPECT_EQ(targa.open(name, w, h, 0, OUTPUT_WRITE), 0);
    w = 65535;
    EXPECT_EQ(targa.open(name, w, h, 0, OUTPUT_WRITE), 1);
    targa.close();
}

// A result of 1 therefore doesn't prove that a stream is open. Name and mode are stored, but
// reading reports damage and writing has no effect.
TEST_F(TargaOutputFile, UnknownModeDoesNothingAndSucceeds) {
    int w = 1, h = 1;
    EXPECT_EQ(targa.open(name, w, h, 0, 3), 1);
    EXPECT_FALSE(std::filesystem::exists(name));
    EXPECT_EQ(targa.file_name, name);
    EXPECT_EQ(targa.mode, 3);
    std::vector<Colour> line(1);
    int number = 0;
    EXPECT_EQ(targa.read_line(line.data(), number), LINE_DAMAGED);
    targa.write_line(line.data(), 0);  // no stream: nothing happens
}

TEST(OutputFormat, LetterSelectsTheFormat) {
    testing::RecordingHost rec;
    Reporter reporter(rec);
    for (char letter : {'t', 'T'}) {
        auto handle = create_output_file(letter, reporter);
        ASSERT_NE(handle, nullptr);
        EXPECT_STREQ(handle->default_name(), "data.tga");
        EXPECT_NE(dynamic_cast<TargaOutput*>(handle.get()), nullptr);
    }
    for (char letter : {'t', 'T', 'd', 'D', '\0', 'r', 'R'}) EXPECT_TRUE(output_format_known(letter)) << letter;
    for (char letter : {'x', 'X', 'g', '1'}) {
        EXPECT_FALSE(output_format_known(letter)) << letter;
        EXPECT_EQ(create_output_file(letter, reporter), nullptr);
    }
    EXPECT_TRUE(rec.log.empty());
}

TEST(OutputFormat, EveryKnownLetterMakesAHandleWithItsDefaultName) {
    testing::RecordingHost rec;
    Reporter reporter(rec);
    const std::pair<char, const char*> cases[] = {{'t', "data.tga"}, {'T', "data.tga"}, {'d', "data.dis"},
                                                  {'D', "data.dis"}, {0, "data.dis"},   {'r', "data"},
                                                  {'R', "data"}};
    for (const auto& [letter, name] : cases) {
        const std::unique_ptr<OutputFile> handle = create_output_file(letter, reporter);
        ASSERT_NE(handle, nullptr) << letter;
        EXPECT_STREQ(handle->default_name(), name);
    }
    EXPECT_EQ(create_output_file('x', reporter), nullptr);
    EXPECT_EQ(rec.log, "");
}

}  // namespace
}  // namespace orv
