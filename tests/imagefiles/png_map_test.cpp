// PNG pictures named in scenes: "png" in image, bump and material maps,
// rendered with ambient light only so that every pixel shows the colour
// the picture gives where its ray hits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imagefiles/picture_fixtures.h"
#include "imagefiles/targa_reader.h"
#include "support/recording_host.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

using namespace testing;

class PngMaps : public ::testing::Test {
protected:
    RecordingProgram rec;
    TempDir dir;
    std::string scene = dir.file("s.orv");
    std::string out = dir.file("o.tga");

    int run(const std::string& text) {
        write_text(scene, text);
        // Pictures are found along the library path: scene strings are short.
        return run_words(rec, {"+W8", "+H8", "+FT", "+I" + scene, "+O" + out, "+L" + fixture("")});
    }
    Image render(const std::string& text) {
        EXPECT_EQ(run(text), 0) << rec.log << rec.err;
        Image image;
        EXPECT_EQ(read_picture(read_targa_image, image, out, rec), -1);
        return image;
    }
    // A large sphere in front of the camera. The rays of pixels 1 and 6
    // (of 8) meet it at x and y = -4.5 and 4.5; the picture spans -6 to 6,
    // so those pixels see its left and right columns, top and bottom rows.
    static std::string sphere_with(const std::string& texture) {
        return "sphere { <0, 0, 30>, 20 texture { " + texture + " } }\n";
    }
    static std::string spread() { return " translate <-0.5, -0.5, 0> scale 12"; }
};

// Where alpha is 0 the filter is 1: the surface itself adds nothing and
// what shows through is the black background; opaque pixels show their own
// colour.
TEST_F(PngMaps, ImageMapAlphaBecomesTheFilter) {
    const Image image = render(sphere_with("pigment { image_map { png \"" + std::string("png_quadrants_rgba.png") +
                                           "\" }" + spread() + " } finish { ambient 1 diffuse 0 }"));
    EXPECT_EQ(pixel_of(image, 1, 1), (RgbValue{0, 0, 0}));
    EXPECT_EQ(pixel_of(image, 6, 1), (RgbValue{0, 255, 0}));
    EXPECT_EQ(pixel_of(image, 1, 6), (RgbValue{0, 0, 0}));
    EXPECT_EQ(pixel_of(image, 6, 6), (RgbValue{255, 255, 255}));
}

// png_palette.png is 3 x 2, indices 0 1 2 / 3 4 5: the corners of the
// render see 0, 2, 3 and 5.
TEST_F(PngMaps, PalettePictureKeepsItsIndicesForMaterialMaps) {
    std::string textures;
    for (const char* c : {"red 1", "green 1", "blue 1", "red 1 green 1", "green 1 blue 1", "red 1 blue 1"})
        textures += std::string(" texture { pigment { colour ") + c + " } finish { ambient 1 diffuse 0 } }";
    const Image image = render(sphere_with("material_map { png \"png_palette.png\"" + textures + " }" + spread()));
    EXPECT_EQ(pixel_of(image, 1, 1), (RgbValue{255, 0, 0}));
    EXPECT_EQ(pixel_of(image, 6, 1), (RgbValue{0, 0, 255}));
    EXPECT_EQ(pixel_of(image, 1, 6), (RgbValue{255, 255, 0}));
    EXPECT_EQ(pixel_of(image, 6, 6), (RgbValue{255, 0, 255}));
}

// "filter" on a palette PNG acts as on the same colour-mapped Targa picture
// (the palette and indices of png_palette.png), and changes the render.
TEST_F(PngMaps, FilterOnAPalettePictureActsAsOnAColourMappedTarga) {
    std::vector<unsigned char> tga = {0, 1, 1, 0, 0, 6, 0, 24, 0, 0, 0, 0, 3, 0, 2, 0, 8, 0x20};
    const unsigned char palette[6][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {10, 20, 30}, {200, 100, 50}, {255, 255, 255}};
    for (const auto& c : palette) tga.insert(tga.end(), {c[2], c[1], c[0]});  // blue, green, red
    for (unsigned char i = 0; i < 6; ++i) tga.push_back(i);
    write_bytes(dir.file("p.tga"), tga);
    auto with = [&](const std::string& file, const std::string& items) {
        return render("background { colour red 1 green 0.5 blue 0.25 }\n" +
                      sphere_with("pigment { image_map { " + file + " " + items + " }" + spread() +
                                  " } finish { ambient 1 diffuse 0 }"));
    };
    const std::vector<RgbValue> filtered = pixels_of(with("png \"png_palette.png\"", "filter 2, 1 filter 4, 0.5"));
    EXPECT_EQ(filtered, pixels_of(with("tga \"" + dir.file("p.tga") + "\"", "filter 2, 1 filter 4, 0.5")));
    EXPECT_NE(filtered, pixels_of(with("png \"png_palette.png\"", "")));
    EXPECT_EQ(pixels_of(with("png \"png_palette.png\"", "")), pixels_of(with("tga \"" + dir.file("p.tga") + "\"", "")));
}

// A grey bump map tilts the shading; a flat grey picture does not.
TEST_F(PngMaps, GreyPictureServesAsABumpMap) {
    const std::string light = "light_source { <0, 0, -20> colour red 1 green 1 blue 1 }\n";
    const std::string white = "pigment { colour red 1 green 1 blue 1 }";
    const Image flat = render(light + sphere_with(white));
    const Image bumped = render(light + sphere_with(white + " normal { bump_map { png \"" + std::string("png_grey16.png") +
                                                    "\" bump_size 2 } scale 5 }"));
    EXPECT_NE(pixels_of(bumped), pixels_of(flat));
}

TEST_F(PngMaps, BadPictureEndsTheRunNamingIt) {
    const std::string tga = "tc_top_down.tga";
    EXPECT_EQ(run(sphere_with("pigment { image_map { png \"" + tga + "\" } }")), 1);
    EXPECT_NE(rec.err.find("Bad PNG file " + tga + ": Not a PNG file\n"), std::string::npos) << rec.err;
    EXPECT_EQ(run(sphere_with("pigment { image_map { png \"missing.png\" } }")), 1);
    EXPECT_NE(rec.log.find("Cannot open PNG file missing.png: No such file or directory\n"), std::string::npos) << rec.log;
}

}  // namespace
}  // namespace orv
