// The image_map, bump_map and material_map syntax and the picture
// clause, with pictures from the committed fixtures.
#include "scene/map_parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "imagefiles/picture_fixtures.h"
#include "support/language_session.h"

namespace orv {
namespace {

class MapSyntax : public testing::LanguageSession {
protected:
    // The scene names pictures by short names in the session's directory.
    std::string picture(const char* fixture_name, const char* as) {
        const std::string to = dir.file(as);
        std::filesystem::copy_file(testing::fixture(fixture_name), to,
                                   std::filesystem::copy_options::overwrite_existing);
        return to;
    }
    TexturePtr texture_of(const std::string& text, double version = 2.0) {
        open(text, version);
        next_id();
        return reader->parse_texture();
    }
    void SetUp() override {
        gif = picture("gif89.gif", "m.gif");  // 4 x 3, a 16-entry palette
        tga = picture("tc_top_down.tga", "m.tga");
    }
    std::string gif, tga;
};

TEST_F(MapSyntax, ImageMapReadsThePictureAndItsOptions) {
    TexturePtr t = texture_of("texture { pigment { image_map { gif \"" + gif +
                              "\" map_type 1 interpolate 2 once } } }");
    const Pigment& p = *t->pigment;
    EXPECT_EQ(p.type, PigmentType::image_map);
    ASSERT_TRUE(p.image);
    EXPECT_EQ(p.image->file_type, PictureType::gif);
    EXPECT_EQ(p.image->width, 4);
    EXPECT_EQ(p.image->colour_map_size, 16);
    EXPECT_EQ(p.image->map_type, 1);
    EXPECT_EQ(p.image->interpolate, 2);
    EXPECT_EQ(p.image->once, 1);
    EXPECT_EQ(p.image->use_colour, 1);
    EXPECT_EQ(p.image->gradient, Vector3(1, -1, 0));
}

// A copy of a fixture cut to its first bytes, by a short name.
std::string cut_picture(testing::TempDir& dir, const char* fixture_name, const char* as, size_t keep) {
    testing::Bytes bytes = testing::read_bytes(testing::fixture(fixture_name));
    bytes.resize(std::min(bytes.size(), keep));
    const std::string to = dir.file(as);
    testing::write_bytes(to, bytes);
    return to;
}

TEST_F(MapSyntax, PictureFailuresNameTheSceneLineThatAskedAndThePicture) {
    const std::string tga_cut = cut_picture(dir, "tc_top_down.tga", "cut.tga", 30);
    const std::string gif_cut = cut_picture(dir, "gif89.gif", "cut.gif", 20);
    const std::string iff_cut = cut_picture(dir, "palette.iff", "cut.iff", 40);
    const std::string interlaced = picture("interlaced.gif", "i.gif");
    const std::string missing = dir.file("missing.tga");
    const struct {
        std::string clause;  // on the scene's third line, its name from column 6
        std::string picture;
        std::string log;  // after the position
        std::string err;
    } cases[] = {
        {"tga", tga_cut, "", "Premature EOF in image file: " + tga_cut + "\n"},
        {"gif", gif_cut, "Premature End Of File reading GIF image\n", ""},
        {"iff", iff_cut, "Invalid IFF file\n", ""},
        {"gif", interlaced, "", "Error!  Can't deal with interlaced GIF files."},
        {"tga", missing, "Cannot open Targa file " + missing + ": No such file or directory\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.picture);
        open("texture {\n pigment { image_map {\n " + c.clause + " \"" + c.picture + "\"\n } } }");
        next_id();
        EXPECT_EQ(exit_code_of([&] { reader->parse_texture(); }), 1);
        EXPECT_EQ(host.log, error_at(3, 6) + "Picture file: " + c.picture + "\n" + c.log);
        EXPECT_EQ(host.err, c.err);
    }
    // A height field's picture likewise.
    open("height_field {\n\n\n gif \"" + gif_cut + "\" }");
    EXPECT_EQ(exit_code_of([&] { reader->parse_object(); }), 1);
    EXPECT_EQ(host.log, error_at(4, 6) + "Picture file: " + gif_cut + "\nPremature End Of File reading GIF image\n");
}

// Amounts from 0 to 1 are stored as bytes with the fraction dropped: 0.2 * 255 = 51, and 0.5 * 255
// = 127.5 gives 127. The options apply in the order written, so entries 3 and 4 replace what
// "filter all" gave them while entry 0 keeps 51. The old word "alpha" still works but is reported.
TEST_F(MapSyntax, FilterSetsPaletteEntries) {
    TexturePtr t = texture_of("texture { pigment { image_map { gif \"" + gif +
                              "\" filter all 0.2 filter 3, 0.5 alpha 4 1 } } }");
    const Image& image = *t->pigment->image;
    EXPECT_EQ(image.colour_map[0].filter, 51);
    EXPECT_EQ(image.colour_map[3].filter, 127);
    EXPECT_EQ(image.colour_map[4].filter, 255);
    EXPECT_NE(host.out.find("Keyword ALPHA discontinued.  Use FILTER instead."), std::string::npos);
}

TEST_F(MapSyntax, FilterErrors) {
    // The GIF has 16 palette entries, numbered 0 to 15, so 16 is the first index past the end. The
    // messages are compared whole, including whether they end in a newline.
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {"texture { pigment { image_map { gif \"" + gif + "\" filter 16, 0.5 } } }",
         "FILTER colour register value out of range.\n"},
        {"texture { pigment { image_map { gif \"" + gif + "\" filter -1.5, 0.5 } } }",
         "FILTER colour register value out of range.\n"},
        {"texture { pigment { image_map { tga \"" + tga + "\" filter 0, 0.5 } } }",
         "Can't apply FILTER to a non colour-mapped image\n"},
        {"texture { pigment { image_map { pot \"" + gif + "\" } } }", "File type not supported here"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(exit_code_of([&] { texture_of(c.text); }), 1) << c.text;
        EXPECT_EQ(host.err, c.message) << c.text;
    }
    // Wrong tokens are checked in the log rather than in host.err, and by their ending, so
    // whatever the log says before the message does not matter.
    EXPECT_EQ(exit_code_of([&] { texture_of("texture { pigment { image_map { jpeg \"x\" } } }"); }), 1);
    EXPECT_TRUE(host.log.ends_with("map file spec expected but undeclared identifier 'jpeg' found instead.\n"))
        << host.log;
    EXPECT_EQ(exit_code_of([&] { texture_of("texture { pigment { image_map { gif 3 } } }"); }), 1);
    EXPECT_TRUE(host.log.ends_with("string expected but float constant found instead.\n")) << host.log;
}

// In the old form the vector before the file type becomes the gradient and the bare number after
// it becomes map_type.
TEST_F(MapSyntax, OrientationBeforeTheFileTypeIsWarnedAndKept) {
    TexturePtr t = texture_of("texture { pigment { image_map { <1, 0, -1> 2 tga \"" + tga + "\" } } }");
    EXPECT_EQ(t->pigment->image->gradient, Vector3(1, 0, -1));
    EXPECT_EQ(t->pigment->image->map_type, 2);
    EXPECT_NE(host.out.find("Should use map_type keyword and/or eliminate orientation."), std::string::npos);
}

TEST_F(MapSyntax, BumpMapSetsItsSizeAndColourChoice) {
    TexturePtr t = texture_of("texture { pigment { colour red 1 } normal { bump_map { gif \"" + gif +
                              "\" bump_size 3 use_index interpolate 4 } } }");
    const NormalModifier& n = *t->normal;
    EXPECT_EQ(n.type, NormalType::bump_map);
    EXPECT_EQ(n.amount, 3.0);
    EXPECT_EQ(n.image->use_colour, 0);
    EXPECT_EQ(n.image->interpolate, 4);
}

// The older flat syntax reads the picture maps like the other patterns,
// warning from version 1.5 on.
TEST_F(MapSyntax, FlatImageAndBumpMapsInATextureBlock) {
    TexturePtr t = texture_of("texture { image_map { gif \"" + gif + "\" once } bump_map { tga \"" + tga +
                              "\" bump_size 2 } }");
    EXPECT_EQ(t->pigment->type, PigmentType::image_map);
    ASSERT_TRUE(t->pigment->image);
    EXPECT_EQ(t->pigment->image->once, 1);
    ASSERT_TRUE(t->normal);
    EXPECT_EQ(t->normal->type, NormalType::bump_map);
    EXPECT_EQ(t->normal->amount, 2.0);
    ASSERT_TRUE(t->normal->image);
    EXPECT_EQ(t->normal->image->file_type, PictureType::tga);
    EXPECT_NE(host.log.find("Found image_map that should be in pigment statement"), std::string::npos) << host.log;
    EXPECT_NE(host.log.find("Found bump_map that should be in normal statement"), std::string::npos) << host.log;
}

TEST_F(MapSyntax, MaterialMapChainsItsTextures) {
    TexturePtr t = texture_of("texture { material_map { gif \"" + gif +
                              "\" once map_type 2\n texture { pigment { colour red 1 } }\n"
                              " texture { pigment { colour green 1 } }\n texture { pigment { colour blue 1 } } }"
                              " translate <1, 0, 0> }");
    ASSERT_EQ(t->kind, TextureKind::material);
    EXPECT_EQ(t->material_count, 3);
    EXPECT_EQ(t->material_image->use_colour, 0);
    EXPECT_EQ(t->material_image->once, 1);
    EXPECT_EQ(t->material_image->map_type, 2);
    ASSERT_TRUE(t->materials && t->materials->next_material && t->materials->next_material->next_material);
    EXPECT_EQ(*t->materials->next_material->pigment->colour, Colour(0, 1, 0));
    ASSERT_TRUE(t->transform);

    EXPECT_EQ(exit_code_of([&] { texture_of("texture { material_map { gif \"" + gif + "\" } }"); }), 1);
    EXPECT_TRUE(host.log.ends_with("texture expected but } found instead.\n")) << host.log;
}

TEST_F(MapSyntax, DeclaredImageMapsShareTheirPicture) {
    open("#declare P = pigment { image_map { gif \"" + gif + "\" } }\n| texture { pigment { P } }");
    declare_all();
    next_id();
    TexturePtr a = reader->parse_texture();
    ASSERT_TRUE(a->pigment->image);
    EXPECT_EQ(a->pigment->type, PigmentType::image_map);
}

}  // namespace
}  // namespace orv
