// Whole runs with a bicubic patch and a height field: chosen pixels of the
// Targa file against values computed here from the geometry and the
// ambient-plus-diffuse shading of the default finish.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <utility>
#include <string>
#include <vector>

#include "core/colour.h"
#include "core/vector.h"
#include "driver/settings.h"
#include "support/recording_host.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

constexpr int WIDTH = 32;
constexpr int HEIGHT = 24;

struct Rgb {
    int red, green, blue;
};

Rgb bytes_of(const Colour& c) {
    auto byte = [](double v) { return static_cast<int>(std::floor(clip_component(v) * 255.0)); };
    return {byte(c.red), byte(c.green), byte(c.blue)};
}

// The primary ray of a pixel for a camera looking along `forward` with the
// default up (0, 1, 0) and right (1.33, 0, 0) turned with it.
Vector3 pixel_direction(int x, int y, const Vector3& forward, const Vector3& up, const Vector3& right) {
    const double u = (x - WIDTH * 0.5) / WIDTH;
    const double v = (HEIGHT - 1 - y - HEIGHT * 0.5) / HEIGHT;
    return normalize(up * v + right * u + forward);
}

// Default finish: ambient 0.1, diffuse 0.6, one white light.
Colour lit(const Colour& c, const Vector3& p, const Vector3& n, const Vector3& light) {
    const double diffuse = std::max(0.0, dot(n, normalize(light - p))) * 0.6;
    return Colour(c.red * (0.1 + diffuse), c.green * (0.1 + diffuse), c.blue * (0.1 + diffuse));
}

class PatchFieldImageTest : public ::testing::Test {
protected:

    void render(const std::string& scene) {
        const std::string in = dir.file("scene.orv");
        const std::string out = dir.file("image.tga");
        testing::write_text(in, scene);
        ASSERT_EQ(testing::run_words(host, {"-D", "+FT", "+W32", "+H24", "+L" + dir.file(""), "+I" + in, "+O" + out}), 0)
            << host.log << host.err;
        bytes = testing::read_bytes(out);
        ASSERT_EQ(bytes.size(), 18u + WIDTH * HEIGHT * 3);
    }

    void expect_pixel(int x, int y, const Colour& expected) const {
        const size_t at = 18 + (static_cast<size_t>(y) * WIDTH + x) * 3;
        const Rgb want = bytes_of(expected);
        EXPECT_NEAR(bytes[at + 2], want.red, 1) << "red at " << x << "," << y;
        EXPECT_NEAR(bytes[at + 1], want.green, 1) << "green at " << x << "," << y;
        EXPECT_NEAR(bytes[at], want.blue, 1) << "blue at " << x << "," << y;
    }

    // Tests and successes of a statistics line of the run's report, or
    // {-1, -1} when the report has no such line.
    std::pair<long, long> statistics_line(const std::string& name) const {
        const size_t at = host.out.rfind("  " + name + " ");
        if (at == std::string::npos) return {-1, -1};
        long tests = -1, successes = -1;
        std::sscanf(host.out.c_str() + at + 2 + name.size(), "%ld %ld", &tests, &successes);
        return {tests, successes};
    }

    testing::RecordingProgram host;
    testing::TempDir dir;
    std::vector<unsigned char> bytes;

private:
};

// A planar patch across the view at z = 1, both types: lit by its plane's
// normal, with the background beside it.
TEST_F(PatchFieldImageTest, PlanarPatchShadesWithItsPlaneNormal) {
    for (const char* type : {"0", "1"}) {
        std::string points;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                points += " <" + std::to_string(-1.5 + i) + ", " + std::to_string(-1.5 + j) + ", 1>";
        render(std::string("camera { location <0, 0, -4> }\n") +
               "background { colour rgb <0.2, 0.4, 0.6> }\n"
               "light_source { <3, 2, -4> colour rgb <1, 1, 1> }\n"
               "bicubic_patch { type " + type + " flatness 0.1 u_steps 2 v_steps 2" + points +
               "\n  pigment { colour rgb <1, 0.5, 0.25> } }\n");
        const Vector3 camera(0, 0, -4), light(3, 2, -4);
        for (auto [x, y] : {std::pair{16, 11}, {20, 8}, {10, 15}, {22, 4}}) {
            const Vector3 d = pixel_direction(x, y, {0, 0, 1}, {0, 1, 0}, {1.33, 0, 0});
            const Vector3 p = camera + d * (5.0 / d.z);
            ASSERT_LT(std::fabs(p.x), 3.0);
            expect_pixel(x, y, lit(Colour(1, 0.5, 0.25), p, {0, 0, -1}, light));
        }
        expect_pixel(0, 0, Colour(0.2, 0.4, 0.6));  // beside the patch: (-2.6, 2.1) at the plane
        // Every primary ray tests the patch; some of them hit it.
        const auto [tests, successes] = statistics_line("Bezier Patch");
        EXPECT_GE(tests, WIDTH * HEIGHT) << host.out;
        EXPECT_GT(successes, 0);
        EXPECT_LT(successes, tests);
    }
}

// A height field from an 8 x 8 Targa picture of one height (red 128: half
// the unit cube), spread into a floor at y = -1 under the camera. Its flat
// triangles shade with the up normal; a water level above the floor cuts
// all of it off.
TEST_F(PatchFieldImageTest, FlatHeightFieldShadesWithTheUpNormalUnlessUnderWater) {
    std::vector<unsigned char> tga(18, 0);
    tga[2] = 2;
    tga[12] = tga[14] = 8;
    tga[16] = 24;
    for (int k = 0; k < 64; ++k) tga.insert(tga.end(), {0, 0, 128});  // blue, green, red
    testing::write_bytes(dir.file("flat.tga"), tga);
    const std::string scene_head =
        "camera { location <0, 0, 0> }\n"
        "background { colour rgb <0.2, 0.4, 0.6> }\n"
        "light_source { <2, 6, 4> colour rgb <1, 1, 1> }\n"
        "height_field { tga \"flat.tga\" ";
    const std::string scene_tail =
        " scale <20, 1, 20> translate <-10, -1.5, 0> pigment { colour rgb <0.8, 0.6, 0.3> } }\n";
    render(scene_head + scene_tail);
    const Vector3 light(2, 6, 4);
    // The grid box covers x -7.5 .. 5 and z 2.5 .. 15 of the floor.
    for (auto [x, y] : {std::pair{16, 15}, {10, 14}, {22, 16}, {13, 17}}) {
        const Vector3 d = pixel_direction(x, y, {0, 0, 1}, {0, 1, 0}, {1.33, 0, 0});
        const Vector3 p = d * (-1.0 / d.y);
        ASSERT_TRUE(p.x > -7 && p.x < 4.5 && p.z > 3 && p.z < 14.5) << x << "," << y;
        expect_pixel(x, y, lit(Colour(0.8, 0.6, 0.3), p, {0, 1, 0}, light));
    }
    expect_pixel(16, 5, Colour(0.2, 0.4, 0.6));  // above the horizon
    // The field's report lines: its tests, the hits pushed, and the grid-box
    // tests (one per field test) of which the rays into the box succeed.
    const auto [tests, hits] = statistics_line("Height Fld");
    const auto [box_tests, box_hits] = statistics_line("Hght Fld Box");
    EXPECT_GE(tests, WIDTH * HEIGHT) << host.out;
    EXPECT_GT(hits, 0);
    EXPECT_EQ(box_tests, tests);
    EXPECT_GE(box_hits, hits);
    EXPECT_LT(box_hits, box_tests);

    render(scene_head + "water_level 0.6" + scene_tail);
    for (auto [x, y] : {std::pair{16, 15}, {10, 14}}) expect_pixel(x, y, Colour(0.2, 0.4, 0.6));
}

}  // namespace
}  // namespace orv
