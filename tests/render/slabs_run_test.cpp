// Whole runs with and without the bounding slabs: the same pictures, and
// the shape counts each search gives.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "driver/settings.h"
#include "imagefiles/output_file.h"
#include "imagefiles/targa_output.h"
#include "support/recording_host.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

// Twenty spheres in a 5 x 4 grid in front of the camera.
std::string grid_of_spheres() {
    std::string scene;
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 4; ++j)
            scene += "sphere { <" + std::to_string(i * 1.2 - 2.4) + ", " + std::to_string(j * 1.2 - 1.8) +
                     ", 8>, 0.5 pigment { colour red " + std::to_string(i / 5.0) + " green " +
                     std::to_string(j / 4.0) + " blue 0.5 } }\n";
    return scene;
}

// The grid lit from the side and behind the camera, with a transparent
// sphere, one that casts no shadow and a big ground sphere to catch the
// shadows.
std::string lit_scene() {
    return grid_of_spheres() +
           "light_source { <-6, 8, -4> colour rgb <1, 1, 1> }\n"
           "light_source { <5, 2, -6> colour rgb <0.5, 0.4, 0.3> looks_like { sphere { <0, 0, 0>, 0.3 pigment { colour red 1 } } } }\n"
           "sphere { <-1, 0.5, 5>, 0.7 pigment { colour rgbf <0.2, 0.9, 0.4, 0.8> } }\n"
           "sphere { <1.5, -0.5, 5.5>, 0.4 pigment { colour red 1 } no_shadow }\n"
           "sphere { <0, -1003, 8>, 1000 pigment { colour rgb <0.8, 0.8, 0.7> } finish { reflection 0.3 } }\n";
}

class SlabsRun : public ::testing::Test {
protected:

    std::vector<unsigned char> render(const std::string& scene, std::vector<std::string> extra) {
        const std::string in = dir.file("scene.orv");
        const std::string out = dir.file("image.tga");
        testing::write_text(in, scene);
        host.clear_records();
        std::vector<std::string> words = {"-D", "+FT", "+W40", "+H30", "+I" + in, "+O" + out};
        words.insert(words.end(), extra.begin(), extra.end());
        EXPECT_EQ(testing::run_words(host, words), 0) << host.log << host.err;
        return testing::read_bytes(out);
    }

    // The test count of a shape kind's line in the statistics.
    long statistic(const std::string& label) const {
        const size_t at = host.out.find("  " + label + " ");
        if (at == std::string::npos) return -1;
        const size_t digits = host.out.find_first_of("0123456789", at + label.size() + 2);
        return digits == std::string::npos ? -1 : std::stol(host.out.substr(digits));
    }

    testing::RecordingProgram host;
    testing::TempDir dir;

private:
};

TEST_F(SlabsRun, ThresholdDecidesWhetherTheBuiltTreeIsSearched) {
    const std::string scene = grid_of_spheres();
    // Without slabs every primary ray tests all twenty spheres.
    const std::vector<unsigned char> without = render(scene, {"+Q0", "-MB"});
    EXPECT_EQ(statistic("Sphere"), 20 * 40 * 30);
    EXPECT_EQ(host.log.find("Preprocessing..."), std::string::npos);

    // Twenty objects and eleven composites: 31 entries, below 40.
    EXPECT_EQ(render(scene, {"+Q0", "+MB40"}), without);
    EXPECT_NE(host.log.find("Preprocessing...\n"), std::string::npos);
    EXPECT_EQ(statistic("Sphere"), 20 * 40 * 30);

    // The default threshold 25 is reached: far fewer tests, same picture.
    EXPECT_EQ(render(scene, {"+Q0", "+MB25"}), without);
    const long with = statistic("Sphere");
    EXPECT_GT(with, 0);
    EXPECT_LT(with, 20 * 40 * 30 / 4);
}

TEST_F(SlabsRun, ShadowsReflectionsAndTransparencyLookTheSameThroughTheTree) {
    const std::string scene = lit_scene();
    const std::vector<unsigned char> without = render(scene, {"+Q9", "-MB"});
    const long tests_without = statistic("Sphere");
    EXPECT_EQ(render(scene, {"+Q9", "+MB1"}), without);
    EXPECT_LT(statistic("Sphere"), tests_without);
    EXPECT_EQ(render(scene, {"+Q9", "+MB1", "+A0.2"}), render(scene, {"+Q9", "-MB", "+A0.2"}));
}

TEST_F(SlabsRun, EveryKindOfShapeLooksTheSameThroughTheTree) {
    // Unbounded planes and quadrics sit in the tree with their huge boxes;
    // everything else by the box its object gives. (No two surfaces meet
    // where a ray hits both at exactly the same depth: such a tie goes to
    // the earlier object in the list without slabs, to the first found with
    // them.)
    const std::string scene =
        "light_source { <-6, 8, -6> colour rgb <1, 1, 1> }\n"
        "plane { y, -2 pigment { checker colour red 1 colour blue 1 } }\n"
        "plane { z, 31.7 pigment { colour rgb <0.3, 0.3, 0.4> } }\n"
        "quadric { <1, 0, 1>, <0, 0, 0>, <0, 0, 0>, -0.04 translate <3.5, 0, 12> pigment { colour green 1 } }\n"
        "box { <-3, -1.5, 6>, <-2, -0.5, 7> rotate <0, 30, 0> pigment { colour rgb <1, 0.5, 0> } }\n"
        "cone { <-1, -1.5, 7>, 0.6, <-1, 0, 7>, 0.1 pigment { colour rgb <0.5, 1, 0.5> } }\n"
        "cylinder { <1, -1.5, 7>, <1, 0, 7.5>, 0.4 pigment { colour rgb <0.5, 0.5, 1> } }\n"
        "disc { <0, 1.5, 8>, <0, 0, -1>, 0.7, 0.3 pigment { colour rgb <1, 1, 0> } }\n"
        "triangle { <-2, 1, 8>, <-1, 2, 8>, <-1.5, 1, 7> pigment { colour rgb <1, 0, 1> } }\n"
        "smooth_triangle { <1, 1, 8>, <0, 0, -1>, <2, 1, 8>, <0.5, 0, -1>, <1.5, 2, 8>, <0, 0.5, -1> "
        "pigment { colour rgb <0, 1, 1> } }\n"
        "union { sphere { <-2.5, 2, 9>, 0.5 } sphere { <-2, 2, 9>, 0.5 } pigment { colour rgb <0.8, 0.2, 0.2> } }\n"
        "intersection { box { <2, -0.5, 6>, <3, 0.5, 7> } sphere { <2.5, 0, 6.5>, 0.65 } "
        "pigment { colour rgb <0.2, 0.8, 0.2> } }\n"
        "difference { sphere { <0, -1, 5>, 0.6 } sphere { <0, -0.8, 4.6>, 0.4 } pigment { colour rgb <0.9, 0.9, 0.9> } }\n"
        "torus { 0.5, 0.15 rotate <90, 0, 0> translate <0, 0.3, 6> pigment { colour rgb <1, 0.7, 0.7> } }\n"
        "blob { threshold 0.5 component 1, 0.6, <2.2, 1.6, 6> component 1, 0.6, <2.6, 1.9, 6> "
        "pigment { colour rgb <0.7, 0.7, 1> } }\n"
        "sphere { <0, 0, 0>, 1 scale <1, 0.5, 1> translate <-3, 2.5, 10> pigment { colour rgb <0.6, 0.4, 0.2> } }\n"
        "sphere { <3, 2.5, 10>, 0.8 clipped_by { plane { x, 3 } } pigment { colour rgb <0.2, 0.4, 0.6> } }\n"
        "sphere { <0, 2.6, 10>, 0.5 bounded_by { box { <-0.6, 2, 9.4>, <0.6, 3.2, 10.6> } } pigment { colour red 1 } }\n";
    const std::vector<unsigned char> without = render(scene, {"+Q9", "-MB"});
    EXPECT_EQ(host.err, "");
    EXPECT_EQ(render(scene, {"+Q9", "+MB1"}), without);
    EXPECT_NE(host.log.find("Preprocessing..."), std::string::npos);
    // Some pixels hit each kind, so the picture has many colours.
    std::set<std::vector<unsigned char>> colours;
    for (size_t i = 18; i + 3 <= without.size(); i += 3) colours.insert({without[i], without[i + 1], without[i + 2]});
    EXPECT_GT(colours.size(), 40u);
}

TEST_F(SlabsRun, OpticsAreaLightsPatchesAndHeightFieldsLookTheSameThroughTheTree) {
    // A 16 x 16 height picture: a ridge across the field.
    const std::string heights = dir.file("heights.tga");
    {
        TargaOutput targa;
        int w = 16, h = 16;
        ASSERT_EQ(targa.open(heights, w, h, 0, OUTPUT_WRITE), 1);
        for (int row = 0; row < 16; ++row) {
            std::vector<Colour> line;
            for (int x = 0; x < 16; ++x) line.push_back(Colour((8 - std::abs(x - 8)) / 9.0, row / 16.0, 0));
            targa.write_line(line.data(), row);
        }
        targa.close();
    }
    std::string patch = "bicubic_patch { type 1 flatness 0.05 u_steps 3 v_steps 3";
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            patch += " <" + std::to_string(i * 0.5 - 0.75) + ", " + std::to_string(((i + j) % 2) * 0.4) + ", " +
                     std::to_string(j * 0.5 - 0.75) + ">";
    patch += " rotate <-60, 0, 0> translate <-1.8, 0.8, 6> pigment { colour rgb <1, 0.6, 0.2> } }\n";
    const std::string scene =
        "light_source { <-5, 8, -5> colour rgb <1, 1, 1> area_light <2, 0, 0>, <0, 0, 2>, 3, 3 adaptive 1 }\n"
        "light_source { <4, 3, -2> colour rgb <0.4, 0.4, 0.5> }\n"
        "plane { y, -1.5 pigment { colour rgb <0.6, 0.7, 0.6> } finish { reflection 0.3 } }\n"
        "height_field { tga \"" + heights + "\" scale <3, 1, 3> translate <0.5, -1.5, 5> "
        "pigment { colour rgb <0.7, 0.5, 0.3> } }\n"
        "sphere { <0, 0, 5>, 0.8 pigment { colour rgbf <0.9, 0.9, 1, 0.9> } finish { refraction 1 ior 1.4 } }\n"
        "sphere { <1.8, 0.5, 7>, 0.7 pigment { colour rgb <0.3, 0.3, 0.3> } finish { reflection 0.6 } }\n" +
        patch + grid_of_spheres();
    const std::vector<unsigned char> without = render(scene, {"+Q9", "-MB"});
    EXPECT_EQ(host.err, "");
    EXPECT_GT(statistic("Bezier Patch"), 0);
    EXPECT_GT(statistic("Height Fld"), 0);
    EXPECT_EQ(render(scene, {"+Q9", "+MB1"}), without);
}

}  // namespace
}  // namespace orv
