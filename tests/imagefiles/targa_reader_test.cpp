// Targa picture reader: pixel conversion, row order, run packets, refusals.
#include "imagefiles/targa_reader.h"

#include <gtest/gtest.h>

#include "imagefiles/picture_fixtures.h"
#include "support/recording_host.h"

namespace orv {
namespace {

using namespace testing;

// The map flag at offset 1 follows from map_length, so a length of 0 describes a picture without a
// map. Map length, width and height are split low byte first. Descriptor 0x20 stores rows from the
// top down, 0 from the bottom up.
Bytes targa_header(int type, int width, int height, int depth, int descriptor, int map_length = 0,
                   int map_bits = 0) {
    return {0, static_cast<unsigned char>(map_length ? 1 : 0), static_cast<unsigned char>(type), 0, 0,
            static_cast<unsigned char>(map_length & 0xFF), static_cast<unsigned char>(map_length >> 8),
            static_cast<unsigned char>(map_bits), 0, 0, 0, 0, static_cast<unsigned char>(width & 0xFF),
            static_cast<unsigned char>(width >> 8), static_cast<unsigned char>(height & 0xFF),
            static_cast<unsigned char>(height >> 8), static_cast<unsigned char>(depth),
            static_cast<unsigned char>(descriptor)};
}

// The filler keeps a file from running out of data, so that a refusal comes from the header's
// values and not from a premature end.
Bytes with_bytes(Bytes b, size_t more) {
    b.insert(b.end(), more, 0x11);
    return b;
}

class TargaReader : public ::testing::Test {
protected:
    int read(const Bytes& bytes) {
        write_bytes(name, bytes);
        host.clear_records();
        return read_picture(read_targa_image, image, name, host);
    }
    RecordingProgram host;
    TempDir dir;
    std::string name = dir.file("p.tga");
    Image image;
};

TEST(TargaPixel, ConvertsEachPixelSize) {
    const unsigned char grey[] = {77};
    const unsigned char sixteen[] = {0xFF, 0xFF};
    // Read low byte first this is 0x7C1F: five bits each of red 31, green 0 and blue 31. Shifting
    // 31 left by three gives 248, not 255.
    const unsigned char sixteen_plain[] = {0x1F, 0x7C};  // blue 31, red 31, attribute bit clear
    const unsigned char bgr[] = {1, 2, 3};
    const unsigned char bgra[] = {1, 2, 3, 4};
    const struct {
        const unsigned char* bytes;
        int count;
        int r, g, b, f;
    } cases[] = {
        {grey, 1, 77, 77, 77, 0},     {sixteen, 2, 248, 248, 248, 255}, {sixteen_plain, 2, 248, 0, 248, 0},
        {bgr, 3, 3, 2, 1, 0},         {bgra, 4, 3, 2, 1, 4},
    };
    // The filter value comes from the fourth byte of a 32-bit pixel, and from the attribute bit of
    // a 16-bit one, where a set bit means 255. Sizes without such data give 0.
    for (const auto& c : cases) {
        const ImageColour p = convert_targa_pixel(c.bytes, c.count);
        EXPECT_EQ((RgbValue{p.red, p.green, p.blue}), (RgbValue{c.r, c.g, c.b})) << c.count;
        EXPECT_EQ(p.filter, c.f) << c.count;
    }
}

// Descriptor 0 puts the bottom row first in the file, so the first three bytes land in row 1 of
// the image, with blue and red swapped into place.
TEST_F(TargaReader, BottomUpPictureStoresTheFirstFileRowLast) {
    Bytes b = targa_header(2, 1, 2, 24, 0);
    b.insert(b.end(), {10, 20, 30, 40, 50, 60});
    ASSERT_EQ(read(b), -1);
    EXPECT_EQ(pixel_of(image, 0, 1), (RgbValue{30, 20, 10}));
    EXPECT_EQ(pixel_of(image, 0, 0), (RgbValue{60, 50, 40}));
}

TEST_F(TargaReader, RunPacketsRepeatTheirPixelAcrossRowEnds) {
    Bytes b = targa_header(10, 3, 2, 24, 0x20);
    // 0x83 has the high bit set: a run of 3 + 1 = 4 copies, which fills the first row of three and
    // spills into the second. 0x01 is a literal packet of 1 + 1 = 2 pixels, completing the six.
    b.insert(b.end(), {0x83, 1, 2, 3, 0x01, 4, 5, 6, 7, 8, 9});
    ASSERT_EQ(read(b), -1);
    const std::vector<RgbValue> expected = {{3, 2, 1}, {3, 2, 1}, {3, 2, 1}, {3, 2, 1}, {6, 5, 4}, {9, 8, 7}};
    EXPECT_EQ(pixels_of(image), expected);
}

TEST_F(TargaReader, ColourMappedPictureKeepsIndicesAndItsMap) {
    Bytes b = targa_header(1, 2, 1, 8, 0x20, 3, 24);
    // Nine map bytes hold three entries in blue, green, red order, then come the indices 2 and 7.
    // Entry 2 is 255, 0, 0, which reads as pure blue.
    b.insert(b.end(), {0, 0, 255, 0, 255, 0, 255, 0, 0, 2, 7});
    ASSERT_EQ(read(b), -1);
    EXPECT_EQ(image.colour_map_size, 3);
    EXPECT_EQ(pixel_of(image, 0, 0), (RgbValue{0, 0, 255}));
    EXPECT_EQ(image.row(0)[1], 7);  // beyond the map: the lookup adds nothing for it
}

// The files end right after the header. A reader that asked for even one pixel or run packet would
// meet the end of the file and refuse them.
TEST_F(TargaReader, EmptyPicturesReadNoPixels) {
    for (int type : {2, 10}) {
        EXPECT_EQ(read(targa_header(type, 0, 3, 24, 0)), -1) << type;
        EXPECT_EQ(image.width, 0);
        EXPECT_EQ(image.height, 3);
        EXPECT_EQ(read(targa_header(type, 5, 0, 24, 0)), -1) << type;
    }
}

TEST_F(TargaReader, RefusalsNameTheirReason) {
    // Each message is compared in full. The map widths 192, 40 and 0 bits stand for 24, 5 and 0
    // bytes an entry, and enough filler follows to hold two such entries.
    const struct {
        Bytes bytes;
        std::string message;
    } cases[] = {
        {targa_header(11, 1, 1, 8, 0), "Image file " + name + " is an unsupported Targa type: 11\n"},
        {Bytes{0, 0, 2, 0}, "Error reading header of Targa image: " + name + "\n"},
        {targa_header(1, 1, 1, 16, 0, 2, 24), "Can't support 16 bits in a color map index\n"},
        // Colour map entries wider than a Targa colour, or of no bytes.
        {with_bytes(targa_header(1, 1, 1, 8, 0, 2, 192), 60), "Bad pixelsize in Targa color\n"},
        {with_bytes(targa_header(1, 1, 1, 8, 0, 2, 40), 20), "Bad pixelsize in Targa color\n"},
        {with_bytes(targa_header(1, 1, 1, 8, 0, 2, 0), 20), "Bad pixelsize in Targa color\n"},
        // Map entries wider than four bytes are no Targa colour; they are
        // refused before an entry is read.
        {[] {
             // One entry of 255 bits takes at most 32 bytes, so the 40 that follow would be enough
             // to read it.
             Bytes b = targa_header(1, 1, 1, 8, 0, 1, 255);
             b.insert(b.end(), 40, 0xAB);
             return b;
         }(),
         "Bad pixelsize in Targa color\n"},
        // Sizes far beyond what the file holds end the run before anything
        // is allocated.
        {targa_header(2, 65535, 65535, 24, 0), "Premature EOF in image file: " + name + "\n"},
        {targa_header(10, 65535, 65535, 32, 0), "Premature EOF in image file: " + name + "\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read(c.bytes), 1);
        EXPECT_EQ(host.err, c.message);
    }
    Bytes with_id = targa_header(2, 1, 1, 24, 0);
    // Announces 200 identification bytes, yet the file ends with the header.
    with_id[0] = 200;
    EXPECT_EQ(read(with_id), 1);
    EXPECT_EQ(host.err, "reading identification field of " + name + "\n");
}

}  // namespace
}  // namespace orv
