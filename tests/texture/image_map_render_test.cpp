// Image maps, material maps and bump maps in whole renders: with ambient
// light only, every pixel shows the picture's colour where its ray hits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imagefiles/picture_fixtures.h"
#include "imagefiles/targa_output.h"
#include "imagefiles/targa_reader.h"
#include "support/recording_host.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

using namespace testing;

class MapRender : public ::testing::Test {
protected:
    RecordingProgram rec;
    TempDir dir;
    std::string scene = dir.file("s.orv");
    std::string out = dir.file("o.tga");
    std::string quadrants = dir.file("q.tga");

    // A 2 x 2 picture: red top left, green top right, blue bottom left,
    // white bottom right.
    void SetUp() override {
        TargaOutput targa;
        int w = 2, h = 2;
        ASSERT_EQ(targa.open(quadrants, w, h, 0, OUTPUT_WRITE), 1);
        const Colour top[2] = {Colour(1, 0, 0), Colour(0, 1, 0)};
        const Colour bottom[2] = {Colour(0, 0, 1), Colour(1, 1, 1)};
        targa.write_line(top, 0);
        targa.write_line(bottom, 1);
        targa.close();
    }

    Image render(const std::string& text, int size = 8) {
        write_text(scene, text);
        EXPECT_EQ(run_words(rec, {"+W" + std::to_string(size), "+H" + std::to_string(size), "+FT", "+I" + scene, "+O" + out}), 0)
            << rec.log << rec.err;
        Image image;
        EXPECT_EQ(read_picture(read_targa_image, image, out, rec), -1);
        return image;
    }

    // A large sphere in front of the camera whose texture is given; the
    // picture spans x and y from -50 to 50.
    static std::string sphere_with(const std::string& texture) {
        return "sphere { <0, 0, 30>, 20 texture { " + texture + " } }\n";
    }
};

TEST_F(MapRender, ImageMapShowsEachQuadrantWhereItsRaysHit) {
    const Image image = render(sphere_with("pigment { image_map { tga \"" + quadrants +
                                           "\" } translate <-0.5, -0.5, 0> scale 100 }"
                                           " finish { ambient 1 diffuse 0 }"));
    // Rays through the left half hit x < 0, through the top half y > 0.
    EXPECT_EQ(pixel_of(image, 1, 1), (RgbValue{255, 0, 0}));
    EXPECT_EQ(pixel_of(image, 6, 1), (RgbValue{0, 255, 0}));
    EXPECT_EQ(pixel_of(image, 1, 6), (RgbValue{0, 0, 255}));
    EXPECT_EQ(pixel_of(image, 6, 6), (RgbValue{255, 255, 255}));
}

TEST_F(MapRender, MaterialMapChoosesATextureByPaletteIndex) {
    // A colour-mapped 2 x 2 Targa, top row first: indices 0 1 / 2 3. With
    // three textures, index 3 is the last one.
    const std::string indices = dir.file("i.tga");
    write_bytes(indices, {0, 1, 1, 0, 0, 4, 0, 24, 0, 0, 0, 0, 2, 0, 2, 0, 8, 0x20,
                          0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // the map's colours play no part
                          0, 1, 2, 3});
    auto flat = [](const char* colour) {
        return std::string(" texture { pigment { colour ") + colour + " 1 } finish { ambient 1 diffuse 0 } }";
    };
    const Image image = render(sphere_with("material_map { tga \"" + indices + "\"" + flat("red") + flat("green") +
                                           flat("blue") + " } translate <-0.5, -0.5, 0> scale 100"));
    EXPECT_EQ(pixel_of(image, 1, 1), (RgbValue{255, 0, 0}));
    EXPECT_EQ(pixel_of(image, 6, 1), (RgbValue{0, 255, 0}));
    EXPECT_EQ(pixel_of(image, 1, 6), (RgbValue{0, 0, 255}));
    EXPECT_EQ(pixel_of(image, 6, 6), (RgbValue{0, 0, 255}));
}

TEST_F(MapRender, BumpMapTiltsTheShadingAndAmountZeroDoesNot) {
    const std::string light = "light_source { <0, 0, -20> colour red 1 green 1 blue 1 }\n";
    const Image flat = render(light + sphere_with("pigment { colour red 1 green 1 blue 1 }"));
    const Image zero = render(light + sphere_with("pigment { colour red 1 green 1 blue 1 } normal { bump_map { tga \"" +
                                                  quadrants + "\" bump_size 0 } scale 5 }"));
    const Image bumped = render(light + sphere_with("pigment { colour red 1 green 1 blue 1 } normal { bump_map { tga \"" +
                                                    quadrants + "\" bump_size 2 interpolate 2 } scale 5 }"));
    EXPECT_EQ(pixels_of(zero), pixels_of(flat));
    EXPECT_NE(pixels_of(bumped), pixels_of(flat));
}

}  // namespace
}  // namespace orv
