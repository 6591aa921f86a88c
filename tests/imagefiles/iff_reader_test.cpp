// IFF ILBM reader: chunks, ByteRun1, plane rows, hold-and-modify and the
// 24-plane colour order, with hand-made files.
#include "imagefiles/iff_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "imagefiles/picture_fixtures.h"
#include "support/recording_host.h"

namespace orv {
namespace {

using namespace testing;

void put_u32(Bytes& b, uint32_t v) {
    b.insert(b.end(), {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
                       static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)});
}

Bytes chunk(const std::string& id, const Bytes& data) {
    Bytes b(id.begin(), id.end());
    put_u32(b, static_cast<uint32_t>(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    if (data.size() & 1) b.push_back(0);
    return b;
}

Bytes bmhd(int width, int height, int planes, int compression) {
    Bytes b = {static_cast<unsigned char>(width >> 8), static_cast<unsigned char>(width), static_cast<unsigned char>(height >> 8),
               static_cast<unsigned char>(height), 0, 0, 0, 0, static_cast<unsigned char>(planes), 0,
               static_cast<unsigned char>(compression), 0, 0, 0, 10, 10, 0, 0, 0, 0};
    return chunk("BMHD", b);
}

Bytes form(const std::vector<Bytes>& chunks, const std::string& type = "ILBM") {
    Bytes inside(type.begin(), type.end());
    for (const Bytes& c : chunks) inside.insert(inside.end(), c.begin(), c.end());
    return chunk("FORM", inside);
}

class IffReader : public ::testing::Test {
protected:
    int read(const Bytes& bytes) {
        write_bytes(name, bytes);
        host.clear_records();
        image = Image();
        return read_picture(read_iff_image, image, name, host);
    }
    RecordingProgram host;
    TempDir dir;
    std::string name = dir.file("p.iff");
    Image image;
};

TEST_F(IffReader, PlaneRowsAreWholeWordsAndPixelBitsComeFromEachPlane) {
    // 321 pixels: plane rows of 42 bytes. Two planes; pixel 0 has value 3,
    // pixel 320 value 2 (plane 1 only).
    Bytes plane0(42, 0), plane1(42, 0);
    plane0[0] = plane1[0] = 0x80;
    plane1[40] = 0x80;
    Bytes body = plane0;
    body.insert(body.end(), plane1.begin(), plane1.end());
    const Bytes cmap = chunk("CMAP", {0, 0, 0, 10, 10, 10, 20, 20, 20, 30, 30, 30});
    ASSERT_EQ(read(form({bmhd(321, 1, 2, 0), cmap, chunk("BODY", body)})), -1) << host.log;
    EXPECT_EQ(image.colour_map_size, 4);
    EXPECT_EQ(image.row(0)[0], 3);
    EXPECT_EQ(image.row(0)[1], 0);
    EXPECT_EQ(image.row(0)[320], 2);
}

TEST_F(IffReader, ByteRunRepeatsAndCopiesAndSkips128) {
    // One plane, 32 pixels (4 bytes): 0xFE repeats 0xF0 three times, 0x80 is
    // nothing, 0x00 copies one byte.
    const Bytes body = {0xFE, 0xF0, 0x80, 0x00, 0x0F};
    const Bytes cmap = chunk("CMAP", {0, 0, 0, 255, 255, 255});
    ASSERT_EQ(read(form({bmhd(32, 1, 1, 1), cmap, chunk("BODY", body)})), -1) << host.log;
    std::vector<int> row(image.row(0), image.row(0) + 32);
    std::vector<int> expected;
    for (int i = 0; i < 3; ++i) expected.insert(expected.end(), {1, 1, 1, 1, 0, 0, 0, 0});
    expected.insert(expected.end(), {0, 0, 0, 0, 1, 1, 1, 1});
    EXPECT_EQ(row, expected);
}

TEST_F(IffReader, RunsLongerThanThePlaneRowStopAtItsEnd) {
    // 16 pixels (2 bytes a row): a run of 128 fills row 0 only; row 1 reads
    // its own packet.
    const Bytes body = {0x81, 0xFF, 0x01, 0x0F, 0xF0};
    const Bytes cmap = chunk("CMAP", {0, 0, 0, 255, 255, 255});
    ASSERT_EQ(read(form({bmhd(16, 2, 1, 1), cmap, chunk("BODY", body)})), -1) << host.log;
    EXPECT_EQ(std::vector<int>(image.row(0), image.row(0) + 16), std::vector<int>(16, 1));
    EXPECT_EQ(std::vector<int>(image.row(1), image.row(1) + 16),
              (std::vector<int>{0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0}));
}

TEST_F(IffReader, HoldAndModifyReplacesOneComponent) {
    // 6 planes, one pixel of value 0x1F (blue := 15 x 17) after palette
    // colour 0 = (10, 20, 30).
    Bytes body;
    for (int p = 0; p < 6; ++p) body.insert(body.end(), {static_cast<unsigned char>((0x1F >> p) & 1 ? 0x80 : 0), 0});
    Bytes camg;
    put_u32(camg, 0x800);
    const Bytes cmap = chunk("CMAP", {10, 20, 30});
    ASSERT_EQ(read(form({bmhd(1, 1, 6, 0), chunk("CAMG", camg), cmap, chunk("BODY", body)})), -1) << host.log;
    EXPECT_FALSE(image.has_palette());
    EXPECT_EQ(pixel_of(image, 0, 0), (RgbValue{10, 20, 255}));
}

// Red lives in planes 0-7 and blue in 16-23, as ILBM writers store them
// (netpbm's ppmtoilbm among them: the rgb24 fixtures read correctly too).
TEST_F(IffReader, TwentyFourPlanesTakeRedFromTheLowPlanes) {
    Bytes body;
    const uint32_t value = 0x0A1432;  // planes 0-7: 0x32, 8-15: 0x14, 16-23: 0x0A
    for (int p = 0; p < 24; ++p) body.insert(body.end(), {static_cast<unsigned char>((value >> p) & 1 ? 0x80 : 0), 0});
    ASSERT_EQ(read(form({bmhd(1, 1, 24, 0), chunk("BODY", body)})), -1) << host.log;
    EXPECT_EQ(pixel_of(image, 0, 0), (RgbValue{0x32, 0x14, 0x0A}));
}

// A palette chunk beside 24 planes (some writers add one) leaves the picture
// true colour: the pixels carry their colours, not indices.
TEST_F(IffReader, TwentyFourPlanesStayTrueColourBesideAPalette) {
    Bytes body;
    const uint32_t values[] = {0x0A1432, 0x332211};
    for (uint32_t value : values)
        for (int p = 0; p < 24; ++p) body.insert(body.end(), {static_cast<unsigned char>((value >> p) & 1 ? 0x80 : 0), 0});
    const Bytes cmap = chunk("CMAP", {1, 2, 3, 4, 5, 6});
    ASSERT_EQ(read(form({bmhd(1, 2, 24, 0), cmap, chunk("BODY", body)})), -1) << host.log;
    EXPECT_FALSE(image.has_palette());
    EXPECT_EQ(pixels_of(image), (std::vector<RgbValue>{{0x32, 0x14, 0x0A}, {0x11, 0x22, 0x33}}));
}

TEST_F(IffReader, UnknownOddChunksAreSkippedWithTheirPadByte) {
    const Bytes cmap = chunk("CMAP", {0, 0, 0, 255, 255, 255});
    const Bytes annotation = chunk("ANNO", {'h', 'e', 'l', 'l', 'o'});
    ASSERT_EQ(read(form({annotation, bmhd(8, 1, 1, 0), cmap, chunk("BODY", {0x81, 0})})), -1) << host.log;
    EXPECT_EQ(image.row(0)[0], 1);
    EXPECT_EQ(image.row(0)[7], 1);
    EXPECT_EQ(image.row(0)[1], 0);
}

TEST_F(IffReader, RefusalsNameTheirReason) {
    const Bytes cmap = chunk("CMAP", {0, 0, 0, 255, 255, 255});
    const Bytes whole = form({bmhd(16, 2, 1, 0), cmap, chunk("BODY", {1, 2, 3, 4})});
    Bytes too_big = form({bmhd(65535, 65535, 8, 1), cmap, chunk("BODY", {0x81, 0})});
    const struct {
        Bytes bytes;
        std::string message;
    } cases[] = {
        {form({bmhd(1, 1, 1, 0)}, "8SVX"), "Invalid IFF file\n"},
        {Bytes(whole.begin(), whole.end() - 1), "Invalid IFF file\n"},
        {form({bmhd(1, 1, 2, 0), cmap, chunk("BODY", {0x80, 0, 0x80, 0})}), "Error - IFF Image Map Colour out of range\n"},
        {form({bmhd(1, 1, 30, 0), chunk("BODY", {})}), "Invalid IFF file\n"},
        {form({chunk("BODY", {0})}), "Invalid IFF file\n"},  // no header
        {too_big, "Invalid IFF file\n"},                     // more than the file can hold
        // No planes: nothing in the file backs the 1027 x 64259 pixels.
        {form({bmhd(1027, 64259, 0, 1), chunk("BODY", {})}), "Invalid IFF file\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read(c.bytes), 1);
        EXPECT_EQ(host.log, c.message);
    }
}

}  // namespace
}  // namespace orv
