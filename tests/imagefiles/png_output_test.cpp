// PNG output: the picture against the Targa writer's, partial pictures of
// the rows done, continuing them, and whole runs of the program.
#include "imagefiles/png_output.h"

#include <gtest/gtest.h>

#include <png.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "driver/driver_fixtures.h"
#include "driver/process_runner.h"
#include "imagefiles/png_rows.h"
#include "imagefiles/targa_output.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

using testing::read_bytes;
using testing::TempDir;
using Bytes = std::vector<unsigned char>;

// A PNG decoded through libpng: its header, its rows (RGB bytes) and the
// private rows chunk.
struct DecodedPng {
    // Becomes true only after the last row has been read; on an early return it stays false while
    // pixels may already hold some rows, so tests assert it first.
    bool ok = false;
    PngHeader header;
    Bytes pixels;
    Bytes chunk;
};

DecodedPng decode(const std::string& name) {
    DecodedPng d;
    FilePtr f(std::fopen(name.c_str(), "rb"));
    if (!f) return d;
    PngRowSource source;
    // The source is told which private chunk to keep before it reads anything; its header, row
    // size and rows are used only once prepare() has succeeded.
    if (!source.start(f.get(), PNG_ROWS_CHUNK) || !source.prepare(0)) return d;
    d.header = source.header();
    Bytes row(source.row_bytes());
    for (uint32_t y = 0; y < d.header.height; ++y) {
        if (!source.read_row(row.data())) return d;
        d.pixels.insert(d.pixels.end(), row.begin(), row.end());
    }
    // The kept chunk is fetched after the rows, so a file whose picture data breaks off never gets
    // this far.
    d.chunk = source.kept_chunk();
    d.ok = true;
    return d;
}

// A test picture: every pixel a different colour, with components at and
// around the byte boundaries.
std::vector<Colour> picture_line(int width, int y) {
    // The line depends on width and y alone, so a test can make any row again to compare it. Red
    // is a whole byte over 255: x = 1, y = 2 gives 59 / 255. Blue is exactly 1 in the first column
    // and the double just below 1 in the others.
    std::vector<Colour> line(width);
    for (int x = 0; x < width; ++x)
        line[x] = Colour((x * 37 + y * 11) % 256 / 255.0, std::fmod(0.1 * x + 0.37 * y, 1.0),
                         x == 0 ? 1.0 : std::nextafter(1.0, 0.0));
    return line;
}

class PngOutputFile : public ::testing::Test {
protected:
    // The directory comes first because members are initialised in the order they are declared,
    // and name is built from it.
    TempDir dir;
    std::string name = dir.file("out.png");
    PngOutput png;

    // Writes rows from up to but not including to. The number passed with each line is its row in
    // the picture, not its distance from the first row written.
    void write_rows(PngOutput& out, int width, int from, int to) {
        for (int y = from; y < to; ++y) out.write_line(picture_line(width, y).data(), y);
    }
};

TEST_F(PngOutputFile, PixelsAreTheTargaWritersBytes) {
    const int w = 7, h = 5;
    // open() takes the size by reference, because in OUTPUT_READ mode it fills it in from the
    // file, so the constants need copies that can be changed.
    int ww = w, hh = h;
    ASSERT_EQ(png.open(name, ww, hh, 0, OUTPUT_WRITE), 1);
    write_rows(png, w, 0, h);
    png.close();
    EXPECT_FALSE(png.close_failed);

    TargaOutput targa;
    const std::string tga = dir.file("out.tga");
    ASSERT_EQ(targa.open(tga, ww, hh, 0, OUTPUT_WRITE), 1);
    for (int y = 0; y < h; ++y) targa.write_line(picture_line(w, y).data(), y);
    targa.close();

    const DecodedPng d = decode(name);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.header.width, 7u);
    EXPECT_EQ(d.header.height, 5u);
    EXPECT_EQ(d.header.bit_depth, 8);
    EXPECT_EQ(d.header.colour_type, PNG_COLOR_TYPE_RGB);
    const Bytes t = read_bytes(tga);
    // An 18-byte header and three bytes a pixel: 18 + 7 * 5 * 3 = 123 bytes.
    ASSERT_EQ(t.size(), 18u + w * h * 3);
    ASSERT_EQ(d.pixels.size(), size_t{w * h * 3});
    // i is the offset of a pixel's first byte in both pictures. For the first pixel the PNG's red,
    // byte 0, is compared with Targa byte 20, its blue, byte 2, with Targa byte 18.
    for (size_t i = 0; i < d.pixels.size(); i += 3) {
        EXPECT_EQ(d.pixels[i], t[18 + i + 2]) << i;  // Targa: blue, green, red
        EXPECT_EQ(d.pixels[i + 1], t[18 + i + 1]) << i;
        EXPECT_EQ(d.pixels[i + 2], t[18 + i]) << i;
    }
    // The chunk ends in the number of rows done, most significant byte first; here that is all 5.
    EXPECT_EQ(d.chunk, (Bytes{0, 0, 0, 0, 0, 0, 0, 5}));
    EXPECT_FALSE(std::filesystem::exists(png_side_file_name(name)));
}

TEST_F(PngOutputFile, RowsGoToTheSideFileAsTheyAreWritten) {
    int w = 4, h = 3;
    ASSERT_EQ(png.open(name, w, h, 0, OUTPUT_WRITE), 1);
    const std::string side = png_side_file_name(name);
    // A whole (black) picture is there from the start.
    DecodedPng d = decode(name);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.pixels, Bytes(4 * 3 * 3, 0));
    EXPECT_EQ(std::filesystem::file_size(side), size_t{PNG_SIDE_HEADER_SIZE});
    write_rows(png, w, 0, 1);
    // One row is 4 pixels of 3 bytes, 12 in all. The size is checked while the output is still
    // open and without a buffer, so the row must have reached the file as soon as it was written.
    EXPECT_EQ(std::filesystem::file_size(side), size_t{PNG_SIDE_HEADER_SIZE + 12});
    write_rows(png, w, 1, 2);
    EXPECT_EQ(std::filesystem::file_size(side), size_t{PNG_SIDE_HEADER_SIZE + 24});
    png.close();
    EXPECT_FALSE(std::filesystem::exists(side));
}

// A stopped render: a whole picture of the rows done, black below, and the
// rows chunk says how many there are.
TEST_F(PngOutputFile, ClosedEarlyItIsAPictureOfTheRowsDone) {
    int w = 6, h = 5;
    ASSERT_EQ(png.open(name, w, h, 0, OUTPUT_WRITE), 1);
    write_rows(png, w, 0, 3);
    png.close();
    const DecodedPng d = decode(name);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.header.height, 5u);
    EXPECT_EQ(d.chunk, (Bytes{0, 0, 0, 0, 0, 0, 0, 3}));
    // A row is 6 * 3 = 18 bytes, so the three rows done fill bytes 0 to 53 and the remaining 36
    // must be black.
    EXPECT_EQ(Bytes(d.pixels.begin() + 3 * 18, d.pixels.end()), Bytes(2 * 18, 0));
    // Without this check a picture that had lost its rows and was black throughout would pass.
    EXPECT_NE(Bytes(d.pixels.begin(), d.pixels.begin() + 18), Bytes(18, 0));
}

// The continued file has the bytes of an uninterrupted run, whether the
// stopped run closed its output (the PNG is read) or was killed (its side
// file is read), with or without a buffer, from row 0 or a later first row.
TEST_F(PngOutputFile, ContinuingGivesTheBytesOfAnUninterruptedRun) {
    struct Case {
        int first_row, stop_after;
        bool killed;
        int buffer;
    };
    // The last two cases are the ends of the range: stopped before any row was written, and
    // stopped after all nine, when the continued run has nothing to add. In {2, 2} rows 2 and 3
    // are done and the run goes on at row 4.
    const Case cases[] = {{0, 3, false, 0}, {0, 3, true, 0}, {2, 2, false, 1024}, {2, 1, true, 0},
                          {0, 0, false, 0}, {0, 9, false, 0}};
    const int w = 5, h = 9;
    const std::string whole = dir.file("whole.png");
    for (const Case& c : cases) {
        PngOutput full;
        // The reference run starts at the same first row, since the rows above it are left
        // unwritten in the continued file too and the two are compared byte for byte.
        full.first_row = c.first_row;
        int ww = w, hh = h;
        ASSERT_EQ(full.open(whole, ww, hh, 0, OUTPUT_WRITE), 1);
        write_rows(full, w, c.first_row, h);
        full.close();

        PngOutput first;
        first.first_row = c.first_row;
        ASSERT_EQ(first.open(name, ww, hh, c.buffer, OUTPUT_WRITE), 1);
        write_rows(first, w, c.first_row, c.first_row + c.stop_after);
        const std::string side = png_side_file_name(name);
        if (c.killed) {
            // What a killed run leaves: the side file as it is now and the
            // PNG made when the output was opened.
            const Bytes side_now = read_bytes(side), png_now = read_bytes(name);
            first.close();
            testing::write_bytes(side, side_now);
            testing::write_bytes(name, png_now);
        } else {
            first.close();
        }

        PngOutput next;
        // The first row and the size start out wrong on purpose: the checks after open() pass only
        // if the values came from the file.
        next.first_row = 0;
        int rw = 1, rh = 1;
        ASSERT_EQ(next.open(name, rw, rh, c.buffer, OUTPUT_READ), 1) << c.stop_after;
        EXPECT_EQ(rw, w);
        EXPECT_EQ(rh, h);
        EXPECT_EQ(next.first_row, c.first_row);
        std::vector<Colour> line(w);
        int number = -1, count = 0, result;
        while ((result = next.read_line(line.data(), number)) == LINE_READ) {
            EXPECT_EQ(number, c.first_row + count);
            const std::vector<Colour> expected = picture_line(w, number);
            // The file keeps a byte for each component, so the colour read back is scaled to a
            // byte and compared with the byte of the original, not with its exact value.
            EXPECT_EQ(std::lround(line[1].green * 255.0), colour_byte(expected[1].green));
            ++count;
        }
        // A file that stops between two rows ends with LINE_END; LINE_DAMAGED is for data that
        // breaks off inside the picture's rows.
        EXPECT_EQ(result, LINE_END);
        EXPECT_EQ(count, c.stop_after);
        next.close();
        // The same object is opened again for appending, with the size and first row it found
        // while reading. Writing goes on at the row after the last one read back.
        ASSERT_EQ(next.open(name, rw, rh, c.buffer, OUTPUT_APPEND), 1);
        write_rows(next, w, c.first_row + count, h);
        next.close();
        EXPECT_FALSE(next.close_failed);
        EXPECT_EQ(read_bytes(name), read_bytes(whole)) << c.first_row << " " << c.stop_after << " " << c.killed;
        EXPECT_FALSE(std::filesystem::exists(side));
    }
}

// A killed run's side file that ends inside a row: the broken row is cut
// off and rendered again.
TEST_F(PngOutputFile, BrokenLastRowOfASideFileIsCutOff) {
    const int w = 4, h = 4;
    int ww = w, hh = h;
    const std::string whole = dir.file("whole.png");
    {
        PngOutput full;
        ASSERT_EQ(full.open(whole, ww, hh, 0, OUTPUT_WRITE), 1);
        write_rows(full, w, 0, h);
        full.close();
    }
    ASSERT_EQ(png.open(name, ww, hh, 0, OUTPUT_WRITE), 1);
    write_rows(png, w, 0, 2);
    // The side file is read before close() deletes it, then written back shortened.
    Bytes side = read_bytes(png_side_file_name(name));
    png.close();
    // Two rows take 24 bytes, so cutting 5 leaves row 0 whole and 7 bytes of row 1.
    side.resize(side.size() - 5);
    testing::write_bytes(png_side_file_name(name), side);

    PngOutput next;
    ASSERT_EQ(next.open(name, ww, hh, 0, OUTPUT_READ), 1);
    std::vector<Colour> line(w);
    int number = -1;
    EXPECT_EQ(next.read_line(line.data(), number), LINE_READ);
    // The closed PNG holds both rows, yet the second read fails: when a side file exists, it is
    // the one that is read, not the PNG.
    EXPECT_EQ(next.read_line(line.data(), number), LINE_DAMAGED);
    next.close();
    ASSERT_EQ(next.open(name, ww, hh, 0, OUTPUT_APPEND), 1);
    // Row 1 is written again from its start. If the 7 stray bytes stayed in the side file, every
    // later row would be shifted and the comparison below would fail.
    write_rows(next, w, 1, h);
    next.close();
    EXPECT_EQ(read_bytes(name), read_bytes(whole));
}

TEST_F(PngOutputFile, FilesThatAreNotPartialPngPicturesAreLeftAlone) {
    // A PNG made elsewhere (no rows chunk), a text file, a truncated one of ours.
    int w = 3, h = 3;
    {
        PngOutput ours;
        ASSERT_EQ(ours.open(name, w, h, 0, OUTPUT_WRITE), 1);
        write_rows(ours, 3, 0, 3);
        ours.close();
    }
    Bytes truncated = read_bytes(name);
    // The signature and the header chunk of a PNG take 8 + 25 = 33 bytes, so 30 bytes end inside
    // that chunk's checksum.
    truncated.resize(30);
    const std::string foreign = dir.file("foreign.png");
    {
        FilePtr f(std::fopen(foreign.c_str(), "wb"));
        PngRowSink sink;
        ASSERT_TRUE(sink.start(f.get(), 1, 1, nullptr, {}));
        const unsigned char px[3] = {1, 2, 3};
        ASSERT_TRUE(sink.write_row(px));
        ASSERT_TRUE(sink.end());
    }
    const std::string text = dir.file("notes.png");
    testing::write_text(text, "not a picture\n");
    const std::string cut = dir.file("cut.png");
    testing::write_bytes(cut, truncated);
    for (const std::string& file : {foreign, text, cut}) {
        // The bytes are taken before open() and compared after close(), so a write by either of
        // them would show.
        const Bytes before = read_bytes(file);
        PngOutput reader;
        int rw = 1, rh = 1;
        EXPECT_EQ(reader.open(file, rw, rh, 0, OUTPUT_READ), OPEN_NOT_PARTIAL) << file;
        reader.close();
        EXPECT_EQ(read_bytes(file), before) << file;
        EXPECT_FALSE(std::filesystem::exists(png_side_file_name(file))) << file;
    }
    PngOutput reader;
    int rw = 1, rh = 1;
    // A missing file and an empty one both give 0 rather than OPEN_NOT_PARTIAL, which is kept for
    // files with contents that must not be overwritten.
    EXPECT_EQ(reader.open(dir.file("missing.png"), rw, rh, 0, OUTPUT_READ), 0);
    testing::write_text(dir.file("empty.png"), "");
    EXPECT_EQ(reader.open(dir.file("empty.png"), rw, rh, 0, OUTPUT_READ), 0);
}

TEST_F(PngOutputFile, DamagedPictureDataEndsTheReadingBack) {
    // A 40-row picture of noise (it hardly compresses) whose data is cut.
    int w = 400, h = 40;
    ASSERT_EQ(png.open(name, w, h, 0, OUTPUT_WRITE), 1);
    // A xorshift generator with a fixed start gives the same noise in every run. The start must
    // not be zero, because the generator would then produce nothing but zeros.
    uint32_t n = 2463534242u;
    for (int y = 0; y < h; ++y) {
        std::vector<Colour> line(w);
        for (int x = 0; x < w; ++x) {
            n ^= n << 13;
            n ^= n >> 17;
            n ^= n << 5;
            // Each component takes one of the three upper bytes of n; the lowest byte is not used.
            line[x] = Colour((n >> 24) / 255.0, ((n >> 16) & 255) / 255.0, ((n >> 8) & 255) / 255.0);
        }
        png.write_line(line.data(), y);
    }
    png.close();
    Bytes bytes = read_bytes(name);
    bytes.resize(bytes.size() * 6 / 10);  // no IEND, no end of the data
    testing::write_bytes(name, bytes);
    PngOutput next;
    int rw = 0, rh = 0;
    // Opening still succeeds with the end of the file gone, so the rows chunk must stand before
    // the picture data; the damage shows only when the rows are read.
    ASSERT_EQ(next.open(name, rw, rh, 0, OUTPUT_READ), 1);
    std::vector<Colour> line(w);
    int number = -1, count = 0, result;
    while ((result = next.read_line(line.data(), number)) == LINE_READ) ++count;
    EXPECT_EQ(result, LINE_DAMAGED);
    // Some rows must come back before the damage is met, but not all 40.
    EXPECT_GT(count, 0);
    EXPECT_LT(count, h);
    next.close();
}

TEST_F(PngOutputFile, FileThatCannotBeMadeFailsToOpen) {
    int w = 2, h = 2;
    EXPECT_EQ(png.open(dir.file("no/such/dir/out.png"), w, h, 0, OUTPUT_WRITE), 0);
    int zero = 0;
    // A width of zero is refused even though the file itself could be made.
    EXPECT_EQ(png.open(name, zero, h, 0, OUTPUT_WRITE), 0);
}

// The second argument says whether a format word was given; if so, the name is ignored. Otherwise
// only the last extension counts, in either case of letters, and a bare "png" without a dot is no
// extension.
TEST(OutputFormatChoice, PngNameChoosesPngOnlyWithoutAFormatWord) {
    EXPECT_EQ(output_format_for_name('t', false, "pic.png"), 'p');
    EXPECT_EQ(output_format_for_name('t', false, "dir/PIC.PNG"), 'p');
    EXPECT_EQ(output_format_for_name('t', true, "pic.png"), 't');
    EXPECT_EQ(output_format_for_name('d', true, "pic.png"), 'd');
    EXPECT_EQ(output_format_for_name('t', false, "pic.tga"), 't');
    EXPECT_EQ(output_format_for_name('t', false, "png"), 't');
    EXPECT_EQ(output_format_for_name('t', false, "pic.png.tga"), 't');
    EXPECT_TRUE(output_format_known('p'));
    EXPECT_TRUE(output_format_known('P'));
}

// Whole runs of the program.

using testing::read_file;
using testing::run_orvane;

class PngRun : public testing::DriverTest {
protected:
    void SetUp() override { testing::write_file("scene.orv", testing::one_sphere_scene()); }
};

// compare() takes at most 8 bytes and copes with shorter strings, so an empty or very short file
// simply gives false.
bool is_png(const std::string& bytes) { return bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0; }

// The Targa file's pixels as RGB bytes.
Bytes targa_rgb(const std::string& tga) {
    // Pixels start after the 18-byte header. The loop condition leaves out an incomplete last
    // pixel, and a file no longer than the header gives an empty result.
    Bytes rgb;
    for (size_t i = 18; i + 2 < tga.size(); i += 3)
        rgb.insert(rgb.end(), {static_cast<unsigned char>(tga[i + 2]), static_cast<unsigned char>(tga[i + 1]),
                               static_cast<unsigned char>(tga[i])});
    return rgb;
}

TEST_F(PngRun, RenderMatchesTheTargaRenderPixelForPixel) {
    ASSERT_EQ(run_orvane({"+Iscene.orv", "+W64", "+H48", "+FP", "+Oa.png"}).status, 0);
    ASSERT_EQ(run_orvane({"+Iscene.orv", "+W64", "+H48", "+Oa.tga"}).status, 0);
    const DecodedPng d = decode("a.png");
    ASSERT_TRUE(d.ok);
    const Bytes tga = targa_rgb(read_file("a.tga"));
    ASSERT_EQ(tga.size(), 64u * 48 * 3);
    EXPECT_EQ(d.pixels, tga);
    // The sphere is red in the middle, the background dark blue in a corner.
    const size_t centre = (24 * 64 + 32) * 3, corner = 0;
    EXPECT_GT(d.pixels[centre], 100);
    EXPECT_EQ(d.pixels[centre + 1], 0);
    EXPECT_EQ(d.pixels[centre + 2], 0);
    EXPECT_EQ((Bytes{d.pixels[corner], d.pixels[corner + 1], d.pixels[corner + 2]}), (Bytes{0, 0, 51}));

    // ImageMagick reads the same pixels, when it is installed.
    if (std::system("command -v convert >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick is not installed";
    ASSERT_EQ(std::system("convert a.png -depth 8 rgb:a.rgb"), 0);
    const std::string magick = read_file("a.rgb");
    EXPECT_EQ(Bytes(magick.begin(), magick.end()), tga);
}

TEST_F(PngRun, OutputNameEndingInPngChoosesPngUnlessAFormatWordIsGiven) {
    ASSERT_EQ(run_orvane({"+Iscene.orv", "+W4", "+H3", "+Ob.PNG"}).status, 0);
    EXPECT_TRUE(is_png(read_file("b.PNG")));
    ASSERT_EQ(run_orvane({"+Iscene.orv", "+W4", "+H3", "+FT", "+Oc.png"}).status, 0);
    EXPECT_EQ(read_file("c.png").size(), 18u + 4 * 3 * 3);
    ASSERT_EQ(run_orvane({"+Iscene.orv", "+W4", "+H3", "+Od.tga"}).status, 0);
    EXPECT_EQ(read_file("d.tga").size(), 18u + 4 * 3 * 3);
    testing::ProcessResult plain = run_orvane({"+Iscene.orv", "+W4", "+H3", "+FP"});
    ASSERT_EQ(plain.status, 0);
    EXPECT_TRUE(is_png(read_file("data.png")));
    EXPECT_NE(plain.err.find("+fp "), std::string::npos);
}

TEST_F(PngRun, CtrlCLeavesAPictureOfTheRowsDoneAndTheRunContinues) {
    const std::vector<std::string> words{"+Iscene.orv", "+W600", "+H1500", "+Obig.png", "+@run.sta"};
    testing::ChildProcess child = testing::start_orvane(words, "stopped");
    ASSERT_GT(child.pid, 0);
    // The signal must arrive once rendering is under way, so the status file is polled for its
    // first "Line". The wait is limited to 20000 tries of at least a millisecond each, after which
    // the signal is sent anyway.
    for (int i = 0; i < 20000 && read_file("run.sta").find("Line") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    kill(child.pid, SIGINT);
    ASSERT_EQ(testing::wait_for(child), 2);
    const DecodedPng partial = decode("big.png");
    ASSERT_TRUE(partial.ok);
    ASSERT_EQ(partial.chunk.size(), 8u);
    // Two bytes are enough for a picture of 1500 rows: bytes 2 and 88, for example, mean 2 * 256 +
    // 88 = 600 rows.
    const uint32_t rows = (uint32_t{partial.chunk[6]} << 8) | partial.chunk[7];
    EXPECT_LT(rows, 1500u);
    EXPECT_EQ(partial.header.height, 1500u);
    EXPECT_FALSE(std::filesystem::exists("big.png.part"));

    // The continued run repeats the words of the stopped one, so that size and output name agree,
    // and adds only +C.
    std::vector<std::string> more = words;
    more.push_back("+C");
    ASSERT_EQ(run_orvane(more, "continued").status, 0);
    ASSERT_EQ(run_orvane({"+Iscene.orv", "+W600", "+H1500", "+Ofull.png"}, "full").status, 0);
    EXPECT_EQ(read_file("big.png"), read_file("full.png"));
}

}  // namespace
}  // namespace orv
