// Whole runs: each shape's silhouette at chosen pixels, a shaded smooth
// triangle, and the statistics lines of a small scene. The default camera
// sits at the origin looking along +z; pixel (x, y) of a 40 x 30 image looks
// along ((x - 20) / 30, (14 - y) / 30, 1).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/settings.h"
#include "support/recording_host.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

struct Picture {
    std::vector<unsigned char> bytes;
    int width = 40;
    // Red, green, blue of one pixel.
    std::vector<int> at(int x, int y) const {
        const size_t i = 18 + (static_cast<size_t>(y) * width + x) * 3;
        return {bytes[i + 2], bytes[i + 1], bytes[i]};
    }
};

class ShapeRuns : public ::testing::Test {
protected:

    // Renders the scene 40 x 30 and returns the picture.
    Picture render(const std::string& scene, const std::vector<std::string>& extra = {}) {
        testing::write_text(dir_.file("scene.orv"), scene);
        std::vector<std::string> words{"-D", "+FT", "+W40", "+H30", "+I" + dir_.file("scene.orv"),
                                       "+O" + dir_.file("image.tga")};
        words.insert(words.end(), extra.begin(), extra.end());
        host_.clear_records();
        status_ = testing::run_words(host_, words);
        Picture p;
        p.bytes = testing::read_bytes(dir_.file("image.tga"));
        return p;
    }

    testing::RecordingProgram host_;
    testing::TempDir dir_;
    int status_ = -1;

private:
};

// Ambient light only: every surface shows its pigment exactly.
const std::string FLAT = "background { colour blue 1 }\ndefault { finish { ambient 1 diffuse 0 } }\n";
const std::vector<int> RED{255, 0, 0}, BLUE{0, 0, 255};

struct SilhouetteCase {
    const char* shape;
    std::vector<std::pair<int, int>> red, blue;  // pixels
};

TEST_F(ShapeRuns, SilhouettesFollowTheGeometry) {
    const SilhouetteCase cases[] = {
        // y = -1: rows below the horizon; the horizon row itself is parallel.
        {"plane { y, -1 }", {{20, 24}, {20, 15}, {0, 29}}, {{20, 4}, {20, 14}}},
        // Front face z = 4 of half-width 1: slopes up to 0.25.
        {"box { <-1, -1, 4>, <1, 1, 6> }", {{20, 14}, {27, 14}, {13, 14}}, {{28, 14}, {20, 2}}},
        // Ring between radius 1 and 2 at z = 5: slopes 0.2 to 0.4.
        {"disc { <0, 0, 5>, z, 2, 1 }", {{30, 14}, {10, 14}, {20, 5}}, {{20, 14}, {25, 14}, {34, 14}}},
        // Upright cylinder at z = 5, radius 1: tangent at slope 0.204.
        {"cylinder { <0, -1, 5>, <0, 1, 5>, 1 }", {{20, 14}, {26, 14}, {20, 8}}, {{27, 14}, {20, 2}}},
        // Base cap of radius 1 at z = 5 facing the camera.
        {"cone { <0, 0, 5>, 1, <0, 0, 8>, 0 }", {{20, 14}, {25, 14}}, {{27, 14}, {20, 6}}},
        // x² + y² + (z - 5)² = 1.
        {"quadric { <1, 1, 1>, <0, 0, 0>, <0, 0, -10>, 24 }", {{20, 14}, {26, 14}}, {{27, 14}}},
        {"triangle { <-1, -1, 5>, <1, -1, 5>, <0, 1, 5> }", {{20, 14}, {22, 14}, {20, 19}}, {{24, 14}, {20, 6}}},
    };
    for (const SilhouetteCase& c : cases) {
        const Picture p = render(FLAT + "object { " + c.shape + " pigment { colour red 1 } }\n");
        ASSERT_EQ(status_, 0) << c.shape << host_.log << host_.err;
        ASSERT_EQ(p.bytes.size(), 18u + 40 * 30 * 3) << c.shape;
        for (auto [x, y] : c.red) EXPECT_EQ(p.at(x, y), RED) << c.shape << " at " << x << ", " << y;
        for (auto [x, y] : c.blue) EXPECT_EQ(p.at(x, y), BLUE) << c.shape << " at " << x << ", " << y;
    }
}

// A die's face: a cube with rounded edges minus a drilled pip, seen face on.
// The pip's floor (the cylinder's cap at z = 4.5) shows the cylinder's own
// pigment; the rounded corner lets the background through.
TEST_F(ShapeRuns, DrilledPipShowsItsFloorInItsOwnColour) {
    const Picture p = render(FLAT +
                             "difference {\n"
                             "  intersection { box { <-1, -1, 4>, <1, 1, 6> } sphere { <0, 0, 5>, 1.35 } }\n"
                             "  cylinder { <0, 0, 3>, <0, 0, 4.5>, 0.3 pigment { colour green 1 } }\n"
                             "  pigment { colour red 1 }\n"
                             "}\n");
    ASSERT_EQ(status_, 0) << host_.log << host_.err;
    EXPECT_EQ(p.at(20, 14), (std::vector<int>{0, 255, 0}));
    EXPECT_EQ(p.at(25, 14), RED);  // slope 1/6: x = 0.67 on the face
    EXPECT_EQ(p.at(20, 19), RED);
    // Slope 0.23 both ways: the face's corner (0.93, 0.93) lies outside the
    // sphere of radius 1.35 (and so does the box edge behind it).
    EXPECT_EQ(p.at(27, 7), BLUE);
    EXPECT_EQ(p.at(28, 14), BLUE);
}

// 80 spheres one behind the other, the nearest (red) written first, in a
// union with slabs off: its 160 hits all reach the nearest-hit search, so
// the near sphere hides the far green ones.
TEST_F(ShapeRuns, UnionOfEightySpheresShowsTheNearestOne) {
    std::string scene = FLAT + "union {\n  sphere { <0, 0, 5>, 1 pigment { colour red 1 } }\n";
    for (int i = 1; i < 80; ++i) scene += "  sphere { <0, 0, " + std::to_string(5 + 3 * i) + ">, 1 }\n";
    scene += "  pigment { colour green 1 }\n}\n";
    const Picture p = render(scene, {"-MB"});
    ASSERT_EQ(status_, 0) << host_.log << host_.err;
    EXPECT_EQ(p.at(20, 14), RED);
    EXPECT_EQ(host_.out.find("I-Stack overflows"), std::string::npos) << host_.out;
}

// A light at the camera and pure diffuse light: a flat triangle facing the
// camera shows cos 0 = 1, a smooth one whose vertex normals lean by
// acos 0.6 shows 0.6 of its pigment.
TEST_F(ShapeRuns, SmoothTriangleIsShadedWithItsVertexNormals) {
    const std::string lit = "background { colour blue 1 }\nlight_source { <0, 0, 0> colour red 1 green 1 blue 1 }\n"
                            "default { finish { ambient 0 diffuse 1 } }\n";
    Picture p = render(lit + "triangle { <-1, -1, 5>, <1, -1, 5>, <0, 1, 5> pigment { colour red 1 } }\n");
    ASSERT_EQ(status_, 0) << host_.log << host_.err;
    EXPECT_EQ(p.at(20, 14), RED);
    p = render(lit + "smooth_triangle { <-1, -1, 5>, <0, 0.8, -0.6>, <1, -1, 5>, <0, 0.8, -0.6>, <0, 1, 5>, "
                     "<0, 0.8, -0.6> pigment { colour red 1 } }\n");
    ASSERT_EQ(status_, 0) << host_.log << host_.err;
    EXPECT_NEAR(p.at(20, 14)[0], 153, 1);
    EXPECT_EQ(p.at(20, 14)[1], 0);
}

// 40 x 30 = 1200 primary rays, no light: each object is tested once per ray.
TEST_F(ShapeRuns, StatisticsCountEveryShapeBoundsAndClips) {
    render(FLAT +
           "plane { z, 10 pigment { colour red 1 } }\n"
           "box { <100, 100, 100>, <101, 101, 101> pigment { colour red 1 } }\n"
           "disc { <0, 0, 5>, z, 100 clipped_by { plane { z, 6 } } pigment { colour red 1 } }\n"
           "cylinder { <50, 50, 0>, <50, 50, 1>, 1 bounded_by { box { <49, 49, -1>, <51, 51, 2> } }\n"
           "  pigment { colour red 1 } }\n"
           "triangle { <-100, -100, 20>, <100, -100, 20>, <0, 100, 20> pigment { colour red 1 } }\n"
           "quadric { <1, 1, 1>, <0, 0, 0>, <0, 0, 0>, -2500 pigment { colour red 1 } }\n",
           {"-MB"});
    ASSERT_EQ(status_, 0) << host_.log << host_.err;
    const std::string& out = host_.out;
    size_t previous = 0;
    for (const char* line : {
             "  Plane              1200        1200      100.00",
             "  Triangle           1200        1200      100.00",
             "  Quadric            1200        1200      100.00",
             "  Box                2400           0        0.00",  // the box and the cylinder's bound
             "  Disc               1200        1200      100.00",
             "  Bounds             1200           0        0.00",
             "  Clips              1200        1200      100.00",
         }) {
        // Each line is there, and below the one before it.
        const size_t at = out.find(line);
        EXPECT_NE(at, std::string::npos) << line << "\n" << out;
        if (at == std::string::npos) continue;
        EXPECT_GT(at, previous) << line << "\n" << out;
        previous = at;
    }
    EXPECT_EQ(out.find("Cone\\Cyl."), std::string::npos) << out;  // never tested
    EXPECT_EQ(out.find("Sphere  "), std::string::npos) << out;
    EXPECT_EQ(out.find("I-Stack overflows"), std::string::npos) << out;
}

}  // namespace
}  // namespace orv
