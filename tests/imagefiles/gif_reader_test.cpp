// GIF reader: signatures, colour tables, the LZW decoder and its refusals.
#include "imagefiles/gif_reader.h"

#include <gtest/gtest.h>

#include "imagefiles/picture_fixtures.h"
#include "support/recording_host.h"

namespace orv {
namespace {

using namespace testing;

// A GIF of one image whose LZW data is the given codes, each `code_bits`
// wide (callers keep to codes that do not grow the code size).
Bytes gif_with_codes(int width, int height, int table_bits, int min_code_size, const std::vector<int>& codes,
                     int code_bits, bool global_table = true, unsigned char image_flags = 0) {
    Bytes b = {'G', 'I', 'F', '8', '9', 'a', static_cast<unsigned char>(width), 0, static_cast<unsigned char>(height),
               0, static_cast<unsigned char>((global_table ? 0x80 : 0) | (table_bits - 1)), 0, 0};
    if (global_table)
        for (int i = 0; i < (1 << table_bits); ++i) b.insert(b.end(), {static_cast<unsigned char>(i * 10), 0, 0});
    b.insert(b.end(), {',', 0, 0, 0, 0, static_cast<unsigned char>(width), 0, static_cast<unsigned char>(height), 0,
                       image_flags});
    b.push_back(static_cast<unsigned char>(min_code_size));
    Bytes data;
    unsigned bits = 0, count = 0;
    for (int code : codes) {
        bits |= static_cast<unsigned>(code) << count;
        count += static_cast<unsigned>(code_bits);
        while (count >= 8) {
            data.push_back(static_cast<unsigned char>(bits & 0xFF));
            bits >>= 8;
            count -= 8;
        }
    }
    if (count > 0) data.push_back(static_cast<unsigned char>(bits));
    b.push_back(static_cast<unsigned char>(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    b.insert(b.end(), {0, ';'});
    return b;
}

class GifReader : public ::testing::Test {
protected:
    int read(const Bytes& bytes) {
        write_bytes(name, bytes);
        host.clear_records();
        image = Image();
        return read_picture(read_gif_image, image, name, host);
    }
    RecordingProgram host;
    TempDir dir;
    std::string name = dir.file("p.gif");
    Image image;
};

TEST_F(GifReader, ClearCodeFirstThenLiteralsAndARepeatedString) {
    // 2-bit table (4 colours), minimum code size 2: clear 4, end 5, 3-bit codes.
    // 1, 2, then 6 (= "1 2", defined by the pair) gives 1 2 1 2.
    ASSERT_EQ(read(gif_with_codes(4, 1, 2, 2, {4, 1, 2, 6, 5}, 3)), -1) << host.log;
    EXPECT_EQ(image.colour_map_size, 4);
    const unsigned char* row = image.row(0);
    EXPECT_EQ(std::vector<int>(row, row + 4), (std::vector<int>{1, 2, 1, 2}));
}

TEST_F(GifReader, CodeOfTheNextSlotRepeatsThePreviousString) {
    // 1, then 6 before it is defined: "1 1".
    ASSERT_EQ(read(gif_with_codes(3, 1, 2, 2, {4, 1, 6, 5}, 3)), -1) << host.log;
    const unsigned char* row = image.row(0);
    EXPECT_EQ(std::vector<int>(row, row + 3), (std::vector<int>{1, 1, 1}));
}

TEST_F(GifReader, CodeBeyondTheNextSlotDecodesAsTheRepeatedString) {
    ASSERT_EQ(read(gif_with_codes(2, 1, 2, 2, {4, 1, 7, 5}, 3)), -1) << host.log;
    const unsigned char* row = image.row(0);
    EXPECT_EQ(std::vector<int>(row, row + 2), (std::vector<int>{1, 1}));
}

// A damaged stream can define a code as its own prefix; following it would
// never end, so the run ends with the reader's message.
TEST_F(GifReader, CodesThatReferToThemselvesEndTheRun) {
    EXPECT_EQ(read(gif_with_codes(4, 2, 2, 2, {4, 1, 7, 7, 7, 5}, 3)), 1);
    EXPECT_EQ(host.log, "Invalid GIF file format: " + name + "\n");
}

TEST_F(GifReader, RefusalsNameTheirReason) {
    Bytes bad_signature = gif_with_codes(1, 1, 1, 2, {4, 0, 5}, 3);
    bad_signature[5] = '!';
    Bytes bad_digit = gif_with_codes(1, 1, 1, 2, {4, 0, 5}, 3);
    bad_digit[3] = 'x';
    const Bytes whole = gif_with_codes(2, 1, 1, 2, {4, 0, 1, 5}, 3);
    const struct {
        Bytes bytes;
        std::string log;
        std::string err;
    } cases[] = {
        {bad_signature, "Invalid GIF file format: " + name + "\n", ""},
        {bad_digit, "Invalid GIF file format: " + name + "\n", ""},
        {gif_with_codes(1, 1, 1, 2, {4, 0, 5}, 3, false), "Invalid GIF file format: " + name + "\n", ""},
        // index 2 of a 2-entry table
        {gif_with_codes(1, 1, 1, 2, {4, 2, 5}, 3), "Error - GIF Image Map Colour out of range\n", ""},
        // minimum code size 9: literal 256 is beyond every palette, not index 0
        {gif_with_codes(1, 1, 1, 9, {512, 256, 513}, 10), "Error - GIF Image Map Colour out of range\n", ""},
        {gif_with_codes(2, 1, 1, 9, {512, 1, 256, 513}, 10), "Error - GIF Image Map Colour out of range\n", ""},
        {Bytes(whole.begin(), whole.end() - 4), "Premature End Of File reading GIF image\n", ""},
        {gif_with_codes(1, 1, 1, 2, {4, 0, 5}, 3, true, 0x40), "", "Error!  Can't deal with interlaced GIF files."},
        {gif_with_codes(255, 255, 1, 2, {4, 0, 5}, 3), "", ""},  // ends early: the rest stays index 0
    };
    for (const auto& c : cases) {
        const int code = read(c.bytes);
        EXPECT_EQ(code, c.log.empty() && c.err.empty() ? -1 : 1) << c.log << c.err;
        if (!c.log.empty()) EXPECT_EQ(host.log, c.log);
        if (!c.err.empty()) EXPECT_EQ(host.err, c.err);
    }
}

TEST_F(GifReader, HugeSizesAreRefusedBeforeAllocation) {
    Bytes b = gif_with_codes(1, 1, 1, 2, {4, 0, 5}, 3);
    // The image descriptor's width and height: 65535 x 65535.
    const size_t descriptor = 13 + 6;
    b[descriptor + 5] = b[descriptor + 6] = b[descriptor + 7] = b[descriptor + 8] = 0xFF;
    EXPECT_EQ(read(b), 1);
    EXPECT_EQ(host.log, "Cannot allocate memory for picture\n");
}

// 4096 x 4096 pixels would need at least 4096 codes of 3 bits or more.
TEST_F(GifReader, SizesTheFileCannotHoldAreRefusedBeforeAllocation) {
    Bytes b = gif_with_codes(1, 1, 1, 2, {4, 0, 5}, 3);
    const size_t descriptor = 13 + 6;
    b[descriptor + 5] = 0x00, b[descriptor + 6] = 0x10, b[descriptor + 7] = 0x00, b[descriptor + 8] = 0x10;
    EXPECT_EQ(read(b), 1);
    EXPECT_EQ(host.log, "Invalid GIF file format: " + name + "\n");
    EXPECT_EQ(image.pixels, nullptr);
    // Twice as long a side, with enough data for it, reads.
    b[descriptor + 6] = b[descriptor + 8] = 0x01;
    Bytes padded(b.begin(), b.end() - 2);
    padded.insert(padded.end(), 200, 0);  // bytes the reader never reaches
    padded.insert(padded.end(), {0, ';'});
    EXPECT_EQ(read(padded), -1) << host.log;
}

TEST_F(GifReader, InterlacedFixtureIsRefused) {
    EXPECT_EQ(read_picture(read_gif_image, image, fixture("interlaced.gif"), host), 1);
    EXPECT_NE(host.err.find("Error!  Can't deal with interlaced GIF files."), std::string::npos);
}

}  // namespace
}  // namespace orv
