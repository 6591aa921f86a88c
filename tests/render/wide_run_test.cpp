// Whole runs through the wide tree ("+MA", the default) and through the slab
// tree ("-MA"): the same picture bytes, on one thread and on several, for
// every kind of scene; the option words and what the statistics count.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "driver/settings.h"
#include "support/recording_host.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

std::string spheres_grid() {
    std::string scene;
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 5; ++j)
            scene += "sphere { <" + std::to_string(i * 1.1 - 2.75) + ", " + std::to_string(j * 1.1 - 2.2) +
                     ", 8>, 0.5 pigment { colour red " + std::to_string(i / 6.0) + " green " +
                     std::to_string(j / 5.0) + " blue 0.5 } }\n";
    return scene;
}

// A bumpy closed mesh of flat triangles.
std::string bumpy_mesh(double cx, double cy, double cz, double r, int m) {
    std::string scene = "#declare Skin = texture { pigment { colour rgb <0.9, 0.7, 0.5> } finish { phong 0.5 } }\n";
    auto point = [&](int i, int j) {
        const double pi = 3.14159265358979323846;
        const double th = pi * i / m, ph = 2 * pi * j / m;
        const double rr = r * (1 + 0.1 * std::sin(5 * th) * std::cos(7 * ph));
        return "<" + std::to_string(cx + rr * std::sin(th) * std::cos(ph)) + ", " +
               std::to_string(cy + rr * std::cos(th)) + ", " + std::to_string(cz + rr * std::sin(th) * std::sin(ph)) +
               ">";
    };
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < m; ++j) {
            if (i > 0) scene += "triangle { " + point(i, j) + ", " + point(i + 1, j) + ", " + point(i, j + 1) + " texture { Skin } }\n";
            if (i < m - 1)
                scene += "triangle { " + point(i + 1, j) + ", " + point(i + 1, j + 1) + ", " + point(i, j + 1) +
                         " texture { Skin } }\n";
        }
    return scene;
}

// A concave outline as a fan from its first corner: long thin triangles
// that overlap, in the plane z = `z` turned by `tilt` about x.
std::string gear_face(double z, double tilt, const std::string& colour) {
    std::string scene;
    const int corners = 48;
    auto corner = [&](int k) {
        const double pi = 3.14159265358979323846;
        const double a = 2 * pi * k / corners, r = (k % 4 < 2) ? 1.6 : 1.2;
        const double x = r * std::cos(a), y = r * std::sin(a);
        return "<" + std::to_string(x) + ", " + std::to_string(y * std::cos(tilt)) + ", " +
               std::to_string(z + y * std::sin(tilt)) + ">";
    };
    for (int k = 1; k + 1 < corners; ++k)
        scene += "triangle { " + corner(0) + ", " + corner(k) + ", " + corner(k + 1) + " pigment { colour " + colour +
                 " } }\n";
    return scene;
}

// The same outline face on at (cx, cy, z), each triangle with the texture
// clause given.
std::string fan_face(double cx, double cy, double z, const std::string& texture) {
    std::string scene;
    const int corners = 40;
    auto corner = [&](int k) {
        const double pi = 3.14159265358979323846;
        const double a = 2 * pi * k / corners, r = (k % 4 < 2) ? 1.0 : 0.7;
        return "<" + std::to_string(cx + r * std::cos(a)) + ", " + std::to_string(cy + r * std::sin(a)) + ", " +
               std::to_string(z) + ">";
    };
    for (int k = 1; k + 1 < corners; ++k)
        scene += "triangle { " + corner(0) + ", " + corner(k) + ", " + corner(k + 1) + " " + texture + " }\n";
    return scene;
}

struct SceneCase {
    const char* name;
    std::string text;
};

std::vector<SceneCase> scenes() {
    return {
        {"spheres with shadows, reflection and transparency",
         spheres_grid() +
             "light_source { <-6, 8, -4> colour rgb <1, 1, 1> }\n"
             "light_source { <5, 2, -6> colour rgb <0.5, 0.4, 0.3> }\n"
             "sphere { <-1, 0.5, 5>, 0.7 pigment { colour rgbf <0.2, 0.9, 0.4, 0.8> } }\n"
             "sphere { <1.5, -0.5, 5.5>, 0.4 pigment { colour red 1 } no_shadow }\n"
             "sphere { <0, -1003, 8>, 1000 pigment { colour rgb <0.8, 0.8, 0.7> } finish { reflection 0.3 } }\n"},
        {"opaque spheres on a plane",
         spheres_grid() +
             "light_source { <-6, 8, -4> colour rgb <1, 1, 1> }\n"
             "light_source { <6, 3, -8> colour rgb <0.4, 0.4, 0.4> }\n"
             "plane { y, -2.8 pigment { colour rgb <0.7, 0.7, 0.7> } }\n"},
        {"a mesh, and gear faces face on and tilted",
         bumpy_mesh(-1.2, 0.3, 7, 1.3, 24) + gear_face(6.0, 0.0, "rgb <0.8, 0.6, 0.2>") +
             gear_face(5.0, 0.5, "rgb <0.3, 0.6, 0.9>") +
             "light_source { <-10, 10, -10> colour rgb <1, 1, 1> }\n"
             "light_source { <4, 6, -3> colour rgb <0.5, 0.5, 0.5> area_light <1, 0, 0>, <0, 0, 1>, 3, 3 adaptive 1 }\n"
             "plane { y, -2 pigment { checker colour rgb <1, 1, 1> colour rgb <0.2, 0.2, 0.3> } }\n"},
        {"every kind of shape, bounded and clipped",
         "light_source { <-6, 8, -6> colour rgb <1, 1, 1> }\n"
         "plane { y, -2 pigment { checker colour red 1 colour blue 1 } }\n"
         "plane { z, 31.7 pigment { colour rgb <0.3, 0.3, 0.4> } }\n"
         "quadric { <1, 0, 1>, <0, 0, 0>, <0, 0, 0>, -0.04 translate <3.5, 0, 12> pigment { colour green 1 } }\n"
         "box { <-3, -1.5, 6>, <-2, -0.5, 7> rotate <0, 30, 0> pigment { colour rgb <1, 0.5, 0> } }\n"
         "box { <-1, -2, 9>, <1, -1, 10> pigment { colour rgb <0.5, 0.5, 0> } }\n"
         "cone { <-1, -1.5, 7>, 0.6, <-1, 0, 7>, 0.1 pigment { colour rgb <0.5, 1, 0.5> } }\n"
         "cylinder { <1, -1.5, 7>, <1, 0, 7.5>, 0.4 pigment { colour rgb <0.5, 0.5, 1> } }\n"
         "disc { <0, 1.5, 8>, <0, 0, -1>, 0.7, 0.3 pigment { colour rgb <1, 1, 0> } }\n"
         "triangle { <-2, 1, 8>, <-1, 2, 8>, <-1.5, 1, 7> pigment { colour rgb <1, 0, 1> } }\n"
         "smooth_triangle { <1, 1, 8>, <0, 0, -1>, <2, 1, 8>, <0.5, 0, -1>, <1.5, 2, 8>, <0, 0.5, -1> "
         "pigment { colour rgb <0, 1, 1> } }\n"
         "union { sphere { <-2.5, 2, 9>, 0.5 } sphere { <-2, 2, 9>, 0.5 } pigment { colour rgb <0.8, 0.2, 0.2> } }\n"
         "merge { sphere { <-3.5, 0.5, 9>, 0.5 } sphere { <-3, 0.5, 9>, 0.5 } pigment { colour rgbf <0.8, 0.8, 1, 0.7> } }\n"
         "intersection { box { <2, -0.5, 6>, <3, 0.5, 7> } sphere { <2.5, 0, 6.5>, 0.65 } "
         "pigment { colour rgb <0.2, 0.8, 0.2> } }\n"
         "difference { sphere { <0, -1, 5>, 0.6 } sphere { <0, -0.8, 4.6>, 0.4 } pigment { colour rgb <0.9, 0.9, 0.9> } }\n"
         "torus { 0.5, 0.15 rotate <90, 0, 0> translate <0, 0.3, 6> pigment { colour rgb <1, 0.7, 0.7> } }\n"
         "blob { threshold 0.5 component 1, 0.6, <2.2, 1.6, 6> component 1, 0.6, <2.6, 1.9, 6> "
         "pigment { colour rgb <0.7, 0.7, 1> } }\n"
         "sphere { <0, 0, 0>, 1 scale <1, 0.5, 1> translate <-3, 2.5, 10> pigment { colour rgb <0.6, 0.4, 0.2> } }\n"
         "sphere { <3, 2.5, 10>, 0.8 clipped_by { plane { x, 3 } } pigment { colour rgb <0.2, 0.4, 0.6> } }\n"
         "sphere { <0, 2.6, 10>, 0.5 bounded_by { box { <-0.6, 2, 9.4>, <0.6, 3.2, 10.6> } } pigment { colour red 1 } }\n"},
        {"a light inside a glass sphere, filtering shadows",
         spheres_grid() +
             "light_source { <0, 0, 6> colour rgb <1, 1, 1> looks_like { sphere { <0, 0, 0>, 0.2 pigment { colour rgb <1, 1, 0.8> } } } }\n"
             "sphere { <0, 0, 6>, 0.6 pigment { colour rgbf <0.9, 0.6, 0.6, 0.9> } finish { refraction 1 ior 1.3 } }\n"
             "sphere { <1.2, 1, 4>, 0.5 pigment { colour rgbf <0.3, 0.3, 1, 0.7> } }\n"
             "light_source { <-5, 5, -5> colour rgb <0.6, 0.6, 0.6> }\n"
             "plane { z, 12 pigment { colour rgb <0.9, 0.9, 0.9> } }\n"},
        {"coincident surfaces",
         "light_source { <-5, 8, -5> colour rgb <1, 1, 1> }\n"
         "sphere { <-1, 0, 6>, 1 pigment { colour red 1 } }\n"
         "sphere { <-1, 0, 6>, 1 pigment { colour blue 1 } }\n"
         "plane { y, -1 pigment { colour rgb <0.3, 0.9, 0.3> } }\n"
         "triangle { <0, -1, 4>, <3, -1, 4>, <1.5, -1, 9> pigment { colour rgb <0.9, 0.2, 0.9> } }\n"
         "box { <1, 0, 5>, <2, 1, 6> pigment { colour rgb <0.2, 0.2, 0.9> } }\n"
         "box { <1, 0, 5>, <2, 1, 6> pigment { colour rgb <0.9, 0.9, 0.2> } }\n" +
             spheres_grid()},
        {"coincident surfaces that shade alike and that do not",
         "light_source { <-5, 8, -5> colour rgb <1, 1, 1> }\n"
         "light_source { <6, -2, -4> colour rgb <0.4, 0.4, 0.4> }\n"
         "#declare Matt = texture { pigment { colour rgb <0.8, 0.6, 0.2> } }\n"
         "#declare Shiny = texture { pigment { colour rgb <0.3, 0.6, 0.9> } finish { phong 0.8 specular 0.5 } }\n"
         "#declare Bumpy = texture { pigment { colour rgb <0.6, 0.9, 0.6> } normal { bumps 0.5 } }\n"
         "#declare Mirror = texture { pigment { colour rgb <0.9, 0.9, 0.9> } finish { reflection 0.5 } }\n" +
             fan_face(-1.1, 1.1, 6, "texture { Matt }") + fan_face(1.1, 1.1, 6, "texture { Shiny }") +
             fan_face(-1.1, -1.1, 6, "texture { Bumpy }") + fan_face(1.1, -1.1, 6, "texture { Mirror }") +
             // Two outlines overlapping in one plane, each of its own colour.
             fan_face(0, 0, 5, "pigment { colour red 1 }") + fan_face(0.5, 0.3, 5, "pigment { colour blue 1 }") +
             "sphere { <-2.5, 0, 4>, 0.5 texture { Shiny } }\n"
             "sphere { <-2.5, 0, 4>, 0.5 texture { Shiny } }\n"
             "box { <2, -0.5, 4>, <3, 0.5, 5> texture { Matt } }\n"
             "box { <2, -0.5, 4>, <3, 0.5, 5> texture { Matt } }\n" +
             spheres_grid()},
    };
}

class WideRun : public ::testing::Test {
protected:
    std::vector<unsigned char> render(const std::string& scene, std::vector<std::string> extra) {
        const std::string in = dir.file("scene.orv");
        const std::string out = dir.file("image.tga");
        testing::write_text(in, scene);
        host.clear_records();
        std::vector<std::string> words = {"-D", "+FT", "+W48", "+H36", "+I" + in, "+O" + out};
        words.insert(words.end(), extra.begin(), extra.end());
        EXPECT_EQ(testing::run_words(host, words), 0) << host.log << host.err;
        return testing::read_bytes(out);
    }

    long statistic(const std::string& label) const {
        const size_t at = host.out.find(label);
        if (at == std::string::npos) return -1;
        const size_t digits = host.out.find_first_of("0123456789", at + label.size());
        return digits == std::string::npos ? -1 : std::stol(host.out.substr(digits));
    }

    testing::RecordingProgram host;
    testing::TempDir dir;
};

TEST_F(WideRun, EveryKindOfSceneLooksTheSameThroughBothTrees) {
    for (const SceneCase& scene : scenes()) {
        for (const char* quality : {"+Q0", "+Q9"}) {
            const std::vector<unsigned char> slabs = render(scene.text, {quality, "-MA", "+MB1", "+MT1"});
            ASSERT_GT(slabs.size(), 18u) << scene.name;
            for (const char* threads : {"+MT1", "+MT4"})
                EXPECT_EQ(render(scene.text, {quality, "+MA", "+MB1", threads}), slabs)
                    << scene.name << " " << quality << " " << threads;
            EXPECT_EQ(render(scene.text, {quality, "-MA", "+MB1", "+MT4"}), slabs) << scene.name << " " << quality;
        }
    }
}

TEST_F(WideRun, AntialiasingLooksTheSameThroughBothTrees) {
    const std::string scene = scenes()[2].text;
    const std::vector<unsigned char> slabs = render(scene, {"+Q9", "-MA", "+A0.1", "+MT1"});
    EXPECT_EQ(render(scene, {"+Q9", "+MA", "+A0.1", "+MT1"}), slabs);
    EXPECT_EQ(render(scene, {"+Q9", "+A0.1", "+MT3"}), slabs);
}

TEST_F(WideRun, SlabThresholdAndMbKeepTheirMeaningForTheWideTree) {
    const std::string scene = spheres_grid();
    // Thirty objects and the eleven composites a slab tree would build (8,
    // then 2, then the root): 41 entries. Below the threshold, or with -MB, the object list is
    // searched: every primary ray tests every sphere.
    for (const std::vector<std::string>& words :
         std::vector<std::vector<std::string>>{{"+MA", "+MB42"}, {"+MA", "-MB"}, {"-MA", "+MB42"}}) {
        std::vector<std::string> all = {"+Q0", "+MT1"};
        all.insert(all.end(), words.begin(), words.end());
        render(scene, all);
        EXPECT_EQ(statistic("  Sphere "), 30L * 48 * 36) << words[0] << " " << words[1];
    }
    const std::vector<unsigned char> list = render(scene, {"+Q0", "-MB"});
    // At the threshold either tree is searched.
    EXPECT_EQ(render(scene, {"+Q0", "+MA", "+MB41", "+MT1"}), list);
    const long wide_tests = statistic("  Sphere ");
    EXPECT_EQ(render(scene, {"+Q0", "-MA", "+MB41", "+MT1"}), list);
    const long slab_tests = statistic("  Sphere ");
    EXPECT_GT(wide_tests, 0);
    EXPECT_LT(wide_tests, 30L * 48 * 36 / 4);
    EXPECT_GT(slab_tests, 0);
    EXPECT_LT(slab_tests, 30L * 48 * 36 / 4);
}

TEST_F(WideRun, StatisticsCountTheTestsOfTheSearchInUse) {
    // Every opaque: each shadow ray is one query, counted once, and every
    // blocked one counts its blocker.
    const std::string scene = scenes()[1].text;
    render(scene, {"+Q9", "+MA", "+MT1"});
    const long wide_shadow_tests = statistic("Shadow Ray Tests");
    const long wide_blocking = statistic("Blocking Objects Found");
    const long wide_spheres = statistic("  Sphere ");
    render(scene, {"+Q9", "-MA", "+MT1"});
    const long slab_shadow_tests = statistic("Shadow Ray Tests");
    const long slab_spheres = statistic("  Sphere ");
    EXPECT_GT(wide_blocking, 0);
    EXPECT_GT(wide_shadow_tests, wide_blocking);
    EXPECT_GT(slab_shadow_tests, 0);
    EXPECT_GT(wide_spheres, 0);
    EXPECT_NE(wide_spheres, slab_spheres);
    // The same rays either way.
    const long rays = statistic("# Rays Calculated");
    render(scene, {"+Q9", "+MA", "+MT1"});
    EXPECT_EQ(statistic("# Rays Calculated"), rays);
}

}  // namespace
}  // namespace orv
