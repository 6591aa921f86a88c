// The "height_field" block: pictures of every allowed kind read through the
// map picture clause, the grid space the field gets, water_level and
// smooth, and bad or tiny pictures.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/trace_context.h"
#include "imagefiles/gif_reader.h"
#include "imagefiles/picture_fixtures.h"
#include "scene/parser_fixture.h"
#include "shapes/csg.h"
#include "shapes/height_field.h"
#include "texture/image.h"

namespace orv {
namespace {

// An uncompressed true-colour Targa picture stored top row first; the
// height of each pixel goes into red (high byte) and green (low byte).
std::vector<unsigned char> targa_picture(int w, int h, const std::function<uint16_t(int x, int y)>& height) {
    std::vector<unsigned char> b(18, 0);
    b[2] = 2;
    b[12] = static_cast<unsigned char>(w & 0xFF);
    b[13] = static_cast<unsigned char>(w >> 8);
    b[14] = static_cast<unsigned char>(h & 0xFF);
    b[15] = static_cast<unsigned char>(h >> 8);
    b[16] = 24;
    b[17] = 0x20;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint16_t v = height(x, y);
            b.push_back(0x55);  // blue plays no part
            b.push_back(static_cast<unsigned char>(v & 0xFF));
            b.push_back(static_cast<unsigned char>(v >> 8));
        }
    return b;
}

class HeightFieldSyntax : public testing::ParserFixture {
protected:
    std::string picture(const std::string& name, const std::vector<unsigned char>& bytes) {
        const std::string path = dir_.file(name);
        testing::write_bytes(path, bytes);
        return path;
    }
    int parse_field(const std::string& file_spec, const std::string& modifiers = "") {
        return parse("height_field { " + file_spec + " " + modifiers + " }");
    }
    // A committed fixture under a short name (scene strings are short).
    std::string copy_of(const std::string& fixture_name, const std::string& as) {
        return picture(as, testing::read_bytes(testing::fixture(fixture_name)));
    }
    const HeightField& field() { return object_as<HeightField>(0); }
};

TEST_F(HeightFieldSyntax, TrueColourTargaHeightIsRedTimes256PlusGreen) {
    // Pixel (0, 0), the top left, is red 1, green 2.
    auto height = [](int x, int y) { return static_cast<uint16_t>(x == 0 && y == 0 ? 258 : 1000 * x + 100 * y); };
    const std::string tga = picture("t.tga", targa_picture(5, 4, height));
    ASSERT_EQ(parse_field("tga \"" + tga + "\""), 0) << host_.err;
    const HeightFieldGrid& g = *field().grid;
    ASSERT_EQ(g.width, 5);
    ASSERT_EQ(g.height, 4);
    EXPECT_EQ(g.at(3, 0), 258);  // grid row 3 is the picture's top row
    for (int z = 0; z <= 4; ++z)
        for (int x = 0; x <= 5; ++x)  // the last row and column repeat the ones before them
            EXPECT_EQ(g.at(z, x), height(std::min(x, 4), 3 - std::min(z, 3))) << x << "," << z;
    EXPECT_TRUE(g.vertex_normals.empty());
    // Grid box (1, 0, 1) .. (3, 65536, 2); grid space scaled into the unit cube.
    EXPECT_EQ(field().box_lower, Vector3(1, 0, 1));
    EXPECT_EQ(field().box_upper, Vector3(3, 65536, 2));
    const Vector3 corner = transform_point(Vector3(5, 65536, 4), *field().trans);
    EXPECT_NEAR(corner.x, 1.0, 1e-12);
    EXPECT_NEAR(corner.y, 1.0, 1e-12);
    EXPECT_NEAR(corner.z, 1.0, 1e-12);
}

TEST_F(HeightFieldSyntax, GifAndPotTakePaletteIndices) {
    const std::string gif = copy_of("gif89.gif", "f.gif");  // 4 x 3, 16 colours
    Image direct;
    read_gif_image(direct, gif);
    ASSERT_EQ(direct.width, 4);
    ASSERT_EQ(direct.height, 3);

    ASSERT_EQ(parse_field("gif \"" + gif + "\""), 0) << host_.err;
    for (int z = 0; z < 3; ++z)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(field().grid->at(z, x), direct.row(2 - z)[x] * 256) << x << "," << z;

    // A pot picture: the left half holds the high bytes, the right half the
    // low bytes, so the grid is half as wide and x is scaled by 2 / 4.
    ASSERT_EQ(parse_field("pot \"" + gif + "\""), 0) << host_.err;
    const HeightFieldGrid& g = *field().grid;
    ASSERT_EQ(g.width, 2);
    for (int z = 0; z < 3; ++z)
        for (int x = 0; x < 2; ++x)
            EXPECT_EQ(g.at(z, x), direct.row(2 - z)[x] * 256 + direct.row(2 - z)[x + 2]) << x << "," << z;
    EXPECT_EQ(field().box_upper.x, 0.0);
    EXPECT_NEAR(transform_point(Vector3(2, 0, 0), *field().trans).x, 1.0, 1e-12);
}

// The fixtures' values are stated in tests/imagefiles/fixtures/make_png_fixtures.py.
TEST_F(HeightFieldSyntax, PngHeightsKeepGreyAndSixteenBitPrecision) {
    const struct {
        const char* fixture;
        int width;
        std::vector<int> heights;  // top row first
    } cases[] = {
        {"png_grey16.png", 3, {0, 258, 4660, 32768, 65280, 65535}},
        {"png_grey.png", 3, {0, 17 * 257, 128 * 257, 200 * 257, 254 * 257, 65535}},
        {"png_rgb16.png", 2, {0x1234, 0x00FF}},                                  // the 16-bit red
        {"png_rgb.png", 3, {255 * 256, 255, 0, 10 * 256 + 20, 200 * 256 + 100, 65535}},  // red x 256 + green
        {"png_palette4.png", 3, {5 * 256, 4 * 256, 3 * 256, 2 * 256, 256, 0}},      // palette index x 256
    };
    for (const auto& c : cases) {
        ASSERT_EQ(parse_field("png \"" + copy_of(c.fixture, "h.png") + "\""), 0) << c.fixture << host_.err;
        const HeightFieldGrid& g = *field().grid;
        const int rows = static_cast<int>(c.heights.size()) / c.width;
        ASSERT_EQ(g.width, c.width) << c.fixture;
        ASSERT_EQ(g.height, rows) << c.fixture;
        for (int z = 0; z < rows; ++z)
            for (int x = 0; x < c.width; ++x)
                EXPECT_EQ(g.at(z, x), c.heights[static_cast<size_t>((rows - 1 - z) * c.width + x)])
                    << c.fixture << " " << x << "," << z;
    }
}

TEST_F(HeightFieldSyntax, WaterLevelAndSmoothAreKnownWhenTheGridIsBuilt) {
    const std::string tga = picture("t.tga", targa_picture(6, 6, [](int x, int y) { return uint16_t(x * 3000 + y * 500); }));
    ASSERT_EQ(parse_field("tga \"" + tga + "\"", "water_level 0.5 smooth translate <1, 0, 0>"), 0) << host_.err;
    EXPECT_EQ(field().box_lower.y, 32768.0);
    EXPECT_EQ(field().smooth, 1);
    EXPECT_EQ(field().grid->vertex_normals.size(), 3u * 7 * 7);
    EXPECT_EQ(host_.err, "...");  // a progress dot every block row (block size 3): rows 0, 3 and 6
    EXPECT_NEAR(transform_point(Vector3(0, 0, 0), *field().trans).x, 1.0, 1e-12);
}

// "bounded_by" gives the field the box of its bounding object, like any
// other object; building the grid afterwards keeps it.
TEST_F(HeightFieldSyntax, BoundedByGivesTheBoundingObjectsBox) {
    auto flat = [](int, int) { return static_cast<uint16_t>(1000); };
    const std::string tga = picture("b.tga", targa_picture(6, 6, flat));
    ASSERT_EQ(parse_field("tga \"" + tga + "\"", "bounded_by { box { <-2, -3, -4>, <5, 6, 7> } }"), 0) << host_.err;
    EXPECT_EQ(field().bbox_lower, Vector3(-2, -3, -4));
    EXPECT_EQ(field().bbox_lengths, Vector3(7, 9, 11));
}

TEST_F(HeightFieldSyntax, OnlyGifPotTgaAndPngPicturesAreAllowed) {
    EXPECT_EQ(parse_field("iff \"" + copy_of("palette.iff", "p.iff") + "\""), EXIT_RUN_ERROR);
    EXPECT_TRUE(contains(host_.err, "File type not supported here")) << host_.err;
    // An orientation vector may not come first.
    EXPECT_EQ(parse_field("<1, 0, 0> gif \"" + copy_of("gif89.gif", "f.gif") + "\""), EXIT_RUN_ERROR);
    EXPECT_TRUE(contains(host_.log + host_.err, "map file spec expected")) << host_.log << host_.err;
}

TEST_F(HeightFieldSyntax, DamagedPicturesEndTheRunCleanly) {
    std::vector<unsigned char> tga = targa_picture(8, 8, [](int x, int y) { return uint16_t(x * y * 99); });
    tga.resize(tga.size() / 2);  // cut off half way through the pixels
    EXPECT_NE(parse_field("tga \"" + picture("cut.tga", tga) + "\""), 0);
    EXPECT_NE(parse_field("tga \"" + picture("header.tga", {0, 0, 2, 0}) + "\""), 0);
    EXPECT_NE(parse_field("gif \"" + dir_.file("missing.gif") + "\""), 0);
    EXPECT_NE(parse_field("tga"), 0);
}

// Pictures too small for a single cell inside the grid box give a field
// that parses, is never hit and reads nothing outside its grid.
TEST_F(HeightFieldSyntax, TinyPicturesAreNeverHit) {
    for (int size : {1, 2, 3}) {
        const std::string tga =
            picture("tiny.tga", targa_picture(size, size, [](int x, int y) { return uint16_t(30000 + x * 7 + y); }));
        ASSERT_EQ(parse_field("tga \"" + tga + "\"", "smooth"), 0) << size << host_.err;
        const HeightField& f = field();
        TraceContext ctx;
        PooledIStack stack(ctx.istacks);
        for (double x : {0.1, 0.5, 0.9}) {
            Ray down;
            down.origin = Vector3(x, 2, x);
            down.direction = Vector3(0, -1, 0);
            EXPECT_FALSE(f.all_intersections(down, *stack, ctx)) << size;
            EXPECT_TRUE(std::isfinite(f.normal(Vector3(x, 0.4, x), ctx).y)) << size;
            f.inside(Vector3(x, 0.1, x), ctx);
        }
    }
}

// A declared field used twice shares its grid; as a CSG child it reports
// every crossing of its surface (its in-CSG bit is set).
TEST_F(HeightFieldSyntax, DeclaredFieldsShareTheGridAndJoinCsg) {
    const std::string tga = picture("t.tga", targa_picture(12, 12, [](int x, int y) { return uint16_t(x * 4000 + y); }));
    ASSERT_EQ(parse("#declare Land = height_field { tga \"" + tga + "\" smooth }\n"
                    "object { Land translate <2, 0, 0> }\n"
                    "intersection { object { Land } sphere { <0.5, 0.5, 0.5>, 0.4 } }"),
              0)
        << host_.err;
    ASSERT_EQ(frame().objects.size(), 2u);
    const CSGObject* csg = nullptr;
    const HeightField* moved = nullptr;
    for (const auto& o : frame().objects) {
        if (auto* c = dynamic_cast<const CSGObject*>(o.get())) csg = c;
        if (auto* f = dynamic_cast<const HeightField*>(o.get())) moved = f;
    }
    ASSERT_TRUE(csg && moved);
    const HeightField* child = nullptr;
    for (const auto& c : csg->children)
        if (auto* f = dynamic_cast<const HeightField*>(c.get())) child = f;
    ASSERT_TRUE(child);
    EXPECT_EQ(child->grid.get(), moved->grid.get());
    EXPECT_TRUE(child->type & ObjectFlag::in_csg);
    EXPECT_FALSE(moved->type & ObjectFlag::in_csg);
    EXPECT_NEAR(transform_point(Vector3(0, 0, 0), *moved->trans).x, 2.0, 1e-12);
}

}  // namespace
}  // namespace orv
