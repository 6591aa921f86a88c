// The picture readers on pictures written by ImageMagick and netpbm (the
// committed fixtures), on hand-made edge cases, and on damaged copies.
#include <gtest/gtest.h>

#include "imagefiles/dump_reader.h"
#include "imagefiles/gif_reader.h"
#include "imagefiles/iff_reader.h"
#include "imagefiles/picture_fixtures.h"
#include "imagefiles/targa_reader.h"
#include "driver/run_context.h"
#include "support/recording_host.h"

namespace orv {
namespace {

using namespace testing;

struct FixtureCase {
    const char* file;
    Reader reader;
    bool palette;
    const char* expected;  // the PPM the tools decode it to
};

const FixtureCase FIXTURES[] = {
    {"ham6.iff", read_iff_image, false, nullptr},  // hold-and-modify (checked below)
    {"tc_bottom_up.tga", read_targa_image, false, "source.ppm"},  // ImageMagick, bottom row first
    {"tc_top_down.tga", read_targa_image, false, "source.ppm"},   // top-left origin
    {"tc_rle.tga", read_targa_image, false, "source.ppm"},        // run-length true colour
    {"cmap.tga", read_targa_image, true, "source.ppm"},           // colour-mapped
    {"grey.tga", read_targa_image, false, "grey_expected.ppm"},   // grey
    {"nb_rgb.tga", read_targa_image, false, "source.ppm"},        // netpbm, identification field
    {"nb_rle.tga", read_targa_image, false, "source.ppm"},
    {"nb_cmap.tga", read_targa_image, true, "source.ppm"},        // run-length colour-mapped
    {"gif89.gif", read_gif_image, true, "source.ppm"},
    {"gif87.gif", read_gif_image, true, "source.ppm"},
    {"nb.gif", read_gif_image, true, "source.ppm"},
    {"two_colour.gif", read_gif_image, true, "two_colour_expected.ppm"},
    {"wide.gif", read_gif_image, true, "wide_expected.ppm"},  // lines longer than 2049 pixels
    {"palette.iff", read_iff_image, true, "source.ppm"},  // ByteRun1
    {"palette_raw.iff", read_iff_image, true, "source.ppm"},
    {"rgb24.iff", read_iff_image, false, "source.ppm"},  // red in planes 0-7
    {"rgb24_raw.iff", read_iff_image, false, "source.ppm"},
};

class PictureReaders : public ::testing::Test {
protected:
    RecordingProgram host;
    ScratchDir dir;
};

TEST_F(PictureReaders, FixturesReadAsTheToolsDecodeThem) {
    for (const FixtureCase& c : FIXTURES) {
        if (!c.expected) continue;
        Image image;
        ASSERT_EQ(read_picture(c.reader, image, fixture(c.file), host), -1) << c.file << "\n" << host.log << host.err;
        const Ppm expected = read_ppm(fixture(c.expected));
        EXPECT_EQ(image.width, expected.width) << c.file;
        EXPECT_EQ(image.height, expected.height) << c.file;
        EXPECT_EQ(image.width_real, expected.width) << c.file;
        EXPECT_EQ(image.has_palette(), c.palette) << c.file;
        EXPECT_EQ(pixels_of(image), expected.pixels) << c.file;
    }
}

// netpbm's ilbmtoppm keeps the low four bits of a held component where
// this reader repeats the new four bits (d x 17), so only the high four bits
// are compared with what it decodes.
TEST_F(PictureReaders, HoldAndModifyPictureFollowsItsControlBits) {
    Image image;
    ASSERT_EQ(read_picture(read_iff_image, image, fixture("ham6.iff"), host), -1);
    EXPECT_FALSE(image.has_palette());
    const Ppm expected = read_ppm(fixture("ham6_expected.ppm"));
    ASSERT_EQ(image.width * image.height, static_cast<int>(expected.pixels.size()));
    const std::vector<RgbValue> got = pixels_of(image);
    for (size_t i = 0; i < got.size(); ++i)
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(got[i][k] >> 4, expected.pixels[i][k] >> 4) << "pixel " << i;
            EXPECT_EQ(got[i][k] % 17, 0) << "pixel " << i;  // every component is a 4-bit value
        }
}

// Every shorter copy of a fixture either ends the run with the reader's
// message or reads the very same picture (a file whose cut part the reader
// never needed).
TEST_F(PictureReaders, TruncatedCopiesEndTheRunOrReadTheSamePicture) {
    for (const FixtureCase& c : FIXTURES) {
        Image whole;
        ASSERT_EQ(read_picture(c.reader, whole, fixture(c.file), host), -1);
        const Bytes bytes = read_bytes(fixture(c.file));
        int failures = 0;
        for (size_t n = 0; n < bytes.size(); ++n) {
            const std::string name = dir.file("cut");
            write_bytes(name, Bytes(bytes.begin(), bytes.begin() + static_cast<long>(n)));
            host.clear_records();
            Image image;
            const int code = read_picture(c.reader, image, name, host);
            if (code == 1) {
                ++failures;
                EXPECT_FALSE(host.log.empty() && host.err.empty()) << c.file << " cut at " << n;
                continue;
            }
            ASSERT_EQ(code, -1);
            EXPECT_EQ(pixels_of(image), pixels_of(whole)) << c.file << " cut at " << n;
        }
        EXPECT_GT(failures, static_cast<int>(bytes.size()) / 2) << c.file;
    }
}

// Damaged copies (bytes overwritten anywhere) never crash, hang or read out
// of bounds; under the sanitizers this is the check that matters.
TEST_F(PictureReaders, CorruptedCopiesEndCleanly) {
    for (const FixtureCase& c : FIXTURES) {
        const Bytes bytes = read_bytes(fixture(c.file));
        for (uint32_t seed = 0; seed < 150; ++seed) {
            const std::string name = dir.file("bad");
            write_bytes(name, corrupted(bytes, seed, 1 + static_cast<int>(seed % 4)));
            Image image;
            const int code = read_picture(c.reader, image, name, host);
            EXPECT_TRUE(code == -1 || code == 1) << c.file << " seed " << seed;
            if (code == -1 && image.width > 0 && image.height > 0 && image.has_palette())
                EXPECT_EQ(image.colour_map.size(), static_cast<size_t>(image.colour_map_size));
        }
    }
}

// A user stop asked for while a large picture is read ends the run as a stop,
// from every reader: each reads through the same buffered input, which
// polls for a stop with every buffer.
TEST_F(PictureReaders, UserStopEndsTheReadOfALargePicture) {
    // An uncompressed 256 x 256 true-colour Targa picture: 192 KiB of pixels.
    Bytes targa(18, 0);
    targa[2] = 2, targa[12] = 0, targa[13] = 1, targa[14] = 0, targa[15] = 1, targa[16] = 24;
    targa.resize(18 + 256 * 256 * 3, 0x40);
    Bytes dump = {0, 1, 0, 1};  // 256 x 256, every row
    for (int row = 0; row < 256; ++row) {
        dump.push_back(static_cast<unsigned char>(row)), dump.push_back(0);
        dump.insert(dump.end(), 256 * 3, 0x40);
    }
    const struct {
        Reader reader;
        const Bytes* bytes;
    } cases[] = {{read_targa_image, &targa}, {read_dump_image, &dump}};
    for (const auto& c : cases) {
        const std::string name = dir.file("large.pic");
        write_bytes(name, *c.bytes);
        {
            RunContext run(host, host.settings);
            Image image;
            EXPECT_EQ(read_picture(c.reader, image, name, host, run.picture_access()), -1);
        }
        host.request_interrupt(0);
        RunContext run(host, host.settings);
        Image image;
        EXPECT_EQ(read_picture(c.reader, image, name, host, run.picture_access()), EXIT_USER_STOP);
        host.clear_records();
        host.request_interrupt(1 << 30);
    }
}

TEST_F(PictureReaders, MissingFilesAreNamed) {
    const struct {
        Reader reader;
        const char* message;
    } cases[] = {
        {read_targa_image, "Cannot open Targa file nowhere.pic: No such file or directory\n"},
        {read_gif_image, "Cannot open GIF file nowhere.pic: No such file or directory\n"},
        {read_iff_image, "Cannot open IFF file nowhere.pic: No such file or directory\n"},
        {read_dump_image, "Cannot open dump file nowhere.pic: No such file or directory\n"},
    };
    for (const auto& c : cases) {
        host.clear_records();
        Image image;
        EXPECT_EQ(read_picture(c.reader, image, "nowhere.pic", host), 1);
        EXPECT_EQ(host.log, c.message);
    }
    // A dump shorter than its header is said as such.
    Image image;
    const std::string short_dump = dir.file("short.dis");
    write_bytes(short_dump, Bytes{2, 0, 1});
    host.clear_records();
    EXPECT_EQ(read_picture(read_dump_image, image, short_dump, host), 1);
    EXPECT_EQ(host.log, "Cannot open dump file " + short_dump + ": it ends inside its header\n");
}

}  // namespace
}  // namespace orv
