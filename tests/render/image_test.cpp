// Whole runs of tiny scenes: chosen pixels of the Targa file against values
// computed here from the geometry and the shading formulas.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "core/colour.h"
#include "core/trace_context.h"
#include "core/vector.h"
#include "driver/settings.h"
#include "support/recording_host.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

constexpr int WIDTH = 32;
constexpr int HEIGHT = 24;
// The default camera moved back: pixel (16, 11) looks straight along +z.
const Vector3 CAMERA{0, 0, -5};
const std::string CAMERA_BLOCK = "camera { location <0, 0, -5> }\n";

struct Rgb {
    int red, green, blue;
};

// The bytes the Targa file holds for a colour.
Rgb bytes_of(const Colour& c) {
    auto byte = [](double v) { return static_cast<int>(std::floor(clip_component(v) * 255.0)); };
    return {byte(c.red), byte(c.green), byte(c.blue)};
}

// The primary ray direction of a pixel with the default camera vectors.
Vector3 pixel_direction(int x, int y) {
    const double u = (x - WIDTH * 0.5) / WIDTH;
    const double v = (HEIGHT - 1 - y - HEIGHT * 0.5) / HEIGHT;
    return normalize(Vector3(0, 1, 0) * v + Vector3(1.33, 0, 0) * u + Vector3(0, 0, 1));
}

// Nearest depth of a ray from outside a sphere, if it hits.
std::optional<double> sphere_depth(const Vector3& origin, const Vector3& d, const Vector3& center, double radius) {
    const Vector3 oc = center - origin;
    const double b = dot(oc, d);
    const double disc = radius * radius - dot(oc, oc) + b * b;
    if (disc < 0) return std::nullopt;
    const double t = b - std::sqrt(disc);
    if (t <= 0) return std::nullopt;
    return t;
}

struct Finish {
    double ambient = 0.1, diffuse = 0.6, brilliance = 1.0;
    double phong = 0.0, phong_size = 40.0, specular = 0.0, inverse_roughness = 20.0;
};

// Ambient plus one white point light, seen along D at P with unit normal N
// facing the viewer; `light_colour` is what arrives after shadows.
Colour lit(const Colour& c, const Finish& f, const Vector3& p, const Vector3& n, const Vector3& d,
           const Vector3& light, const Colour& light_colour = Colour(1, 1, 1)) {
    double surface = f.ambient;
    double white = 0.0;
    const Vector3 l = normalize(light - p);
    Colour r(c.red * surface, c.green * surface, c.blue * surface);
    if (dot(n, l) >= 0) {
        const Vector3 mirror = d + n * (2.0 * std::fabs(dot(d, n)));
        white += f.phong * std::pow(std::max(0.0, dot(mirror, l)), f.phong_size);
        const Vector3 h = normalize(l - d);
        white += f.specular * std::pow(std::max(0.0, dot(h, n)), f.inverse_roughness);
        const double diffuse = f.diffuse * std::pow(dot(n, l), f.brilliance);
        r.red += (white + diffuse * c.red) * light_colour.red;
        r.green += (white + diffuse * c.green) * light_colour.green;
        r.blue += (white + diffuse * c.blue) * light_colour.blue;
    }
    return r;
}

class ImageTest : public ::testing::Test {
protected:

    // Renders the scene at 32 x 24 and keeps the file's bytes.
    void render(const std::string& scene, const std::vector<std::string>& extra = {}) {
        const std::string in = dir.file("scene.orv");
        const std::string out = dir.file("image.tga");
        testing::write_text(in, scene);
        std::vector<std::string> words = {"-D", "+FT", "+W32", "+H24", "+I" + in, "+O" + out};
        words.insert(words.end(), extra.begin(), extra.end());
        ASSERT_EQ(testing::run_words(host, words), 0) << host.log << host.err;
        bytes = testing::read_bytes(out);
        ASSERT_EQ(bytes.size(), 18u + WIDTH * HEIGHT * 3);
    }

    Rgb pixel(int x, int y) const {
        const size_t at = 18 + (static_cast<size_t>(y) * WIDTH + x) * 3;
        return {bytes[at + 2], bytes[at + 1], bytes[at]};
    }

    void expect_pixel(int x, int y, const Colour& expected) const {
        const Rgb got = pixel(x, y);
        const Rgb want = bytes_of(expected);
        EXPECT_NEAR(got.red, want.red, 1) << "red at " << x << "," << y;
        EXPECT_NEAR(got.green, want.green, 1) << "green at " << x << "," << y;
        EXPECT_NEAR(got.blue, want.blue, 1) << "blue at " << x << "," << y;
    }

    testing::RecordingProgram host;
    testing::TempDir dir;
    std::vector<unsigned char> bytes;

private:
};

TEST_F(ImageTest, LitSphereFollowsAmbientDiffuseBrillianceAndHighlights) {
    const Colour c(1.0, 0.5, 0.25);
    Finish f;
    f.ambient = 0.2;
    f.diffuse = 0.7;
    f.brilliance = 1.5;
    f.phong = 0.4;
    f.phong_size = 10;
    f.specular = 0.3;
    f.inverse_roughness = 1 / 0.1;
    const Vector3 light(5, 5, -5);
    render(CAMERA_BLOCK +
           "background { colour rgb <0.2, 0.4, 0.6> }\n"
           "light_source { <5, 5, -5> colour rgb <1, 1, 1> }\n"
           "sphere { <0, 0, 0>, 1.5\n"
           "  pigment { colour rgb <1, 0.5, 0.25> }\n"
           "  finish { ambient 0.2 diffuse 0.7 brilliance 1.5 phong 0.4 phong_size 10\n"
           "           specular 0.3 roughness 0.1 }\n"
           "}\n");

    expect_pixel(0, 0, Colour(0.2, 0.4, 0.6));
    int hits = 0;
    for (auto [x, y] : {std::pair{16, 11}, {20, 8}, {12, 14}, {19, 10}, {14, 8}, {11, 12}}) {
        const Vector3 d = pixel_direction(x, y);
        const auto t = sphere_depth(CAMERA, d, {0, 0, 0}, 1.5);
        ASSERT_TRUE(t) << x << "," << y;
        const Vector3 p = CAMERA + d * *t;
        const Vector3 n = p / 1.5;
        expect_pixel(x, y, lit(c, f, p, n, d, light));
        ++hits;
    }
    EXPECT_EQ(hits, 6);
}

TEST_F(ImageTest, MetallicHighlightTakesTheSurfaceColour) {
    render(CAMERA_BLOCK +
           "light_source { <0, 0, -5> colour rgb <1, 1, 1> }\n"
           "sphere { <0, 0, 0>, 1 pigment { colour rgb <0.2, 0.6, 0.4> }\n"
           "  finish { phong 0.5 metallic } }\n");
    // Centre pixel: N·L = 1, mirror·L = 1.
    const double k = 0.1 + 0.6 + 0.5;
    expect_pixel(16, 11, Colour(0.2 * k, 0.6 * k, 0.4 * k));
}

// The backdrop faces the camera at (0, 0, 10) with normal (0, 0, -1); the
// light at (10, 0, 0) reaches it at 45 degrees past the small sphere at
// (5, 0, 5), which lies on that light ray but off every camera ray near the
// centre.
const std::string SHADOW_SCENE_HEAD =
    CAMERA_BLOCK +
    "light_source { <10, 0, 0> colour rgb <1, 1, 1> }\n"
    "sphere { <0, 0, 1000>, 990 pigment { colour rgb <0.8, 0.8, 0.8> } }\n";

TEST_F(ImageTest, OpaqueBlockerLeavesOnlyAmbientLight) {
    render(SHADOW_SCENE_HEAD + "sphere { <5, 0, 5>, 0.5 pigment { colour rgb <0, 1, 0> } }\n");
    const Colour backdrop(0.8, 0.8, 0.8);
    expect_pixel(16, 11, Colour(0.08, 0.08, 0.08));

    // A pixel whose light ray passes far from the blocker.
    const Vector3 d = pixel_direction(2, 2);
    const auto t = sphere_depth(CAMERA, d, {0, 0, 1000}, 990);
    ASSERT_TRUE(t);
    const Vector3 p = CAMERA + d * *t;
    const Vector3 n = normalize(p - Vector3(0, 0, 1000));
    ASSERT_FALSE(sphere_depth(p, normalize(Vector3(10, 0, 0) - p), {5, 0, 5}, 0.5));
    expect_pixel(2, 2, lit(backdrop, Finish(), p, n, d, {10, 0, 0}));
}

TEST_F(ImageTest, FilteringBlockerTintsTheShadowOnceForEachSurface) {
    render(SHADOW_SCENE_HEAD + "sphere { <5, 0, 5>, 0.5 pigment { colour rgbf <1, 0.5, 0.2, 0.6> } }\n");
    const Colour light(std::pow(1.0 * 0.6, 2), std::pow(0.5 * 0.6, 2), std::pow(0.2 * 0.6, 2));
    const Vector3 p(0, 0, 10);
    expect_pixel(16, 11, lit(Colour(0.8, 0.8, 0.8), Finish(), p, {0, 0, -1}, {0, 0, 1}, {10, 0, 0}, light));
}

TEST_F(ImageTest, NoShadowBlockerLetsTheLightPass) {
    render(SHADOW_SCENE_HEAD + "sphere { <5, 0, 5>, 0.5 pigment { colour rgb <0, 1, 0> } no_shadow }\n");
    expect_pixel(16, 11, lit(Colour(0.8, 0.8, 0.8), Finish(), {0, 0, 10}, {0, 0, -1}, {0, 0, 1}, {10, 0, 0}));
}

TEST_F(ImageTest, QualityLevelsChangeTheShadowedPixel) {
    const std::string scene = SHADOW_SCENE_HEAD + "sphere { <5, 0, 5>, 0.5 pigment { colour rgb <0, 1, 0> } }\n";
    const Colour unshadowed = lit(Colour(0.8, 0.8, 0.8), Finish(), {0, 0, 10}, {0, 0, -1}, {0, 0, 1}, {10, 0, 0});
    struct Case {
        const char* quality;
        Colour expected;
    };
    const Case cases[] = {
        {"+Q0", Colour(0.8, 0.8, 0.8)},  // the colour, no lighting
        {"+Q1", Colour(0.8, 0.8, 0.8)},
        {"+Q2", unshadowed},  // lit without shadows
        {"+Q3", unshadowed},
        {"+Q4", Colour(0.08, 0.08, 0.08)},  // shadows
        {"+Q9", Colour(0.08, 0.08, 0.08)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quality);
        render(scene, {c.quality});
        expect_pixel(16, 11, c.expected);
    }
}

TEST_F(ImageTest, FogBlendsHitsByDistanceAndMissesShowTheFogColour) {
    render(CAMERA_BLOCK +
           "background { colour rgb <1, 0, 0> }\n"
           "fog { distance 5 colour rgb <0, 0, 1> }\n"
           "light_source { <0, 0, -5> colour rgb <1, 1, 1> }\n"
           "sphere { <0, 0, 0>, 1 pigment { colour rgb <1, 1, 0> } }\n");
    const double k = std::exp(-4.0 / 5.0);  // centre hit at depth 4
    expect_pixel(16, 11, Colour(0.7 * k, 0.7 * k, 1 - k));
    expect_pixel(0, 0, Colour(0, 0, 1));
}

TEST_F(ImageTest, ShadowsAreTheSameWithSlabsOnAndOff) {
    const std::string scene = SHADOW_SCENE_HEAD + "sphere { <5, 0, 5>, 0.5 pigment { colour rgb <0, 1, 0> } }\n";
    render(scene, {"+MB"});
    const std::vector<unsigned char> with_slabs = bytes;
    render(scene, {"-MB"});
    EXPECT_EQ(bytes, with_slabs);
}

// Every pixel sees the inside of a big sphere lit from the camera with
// "crand 0.5": each pixel takes exactly one draw, so a pixel's intensity
// tells the draw it took.
const std::string CRAND_SCENE =
    "light_source { <0, 0, 0> colour rgb <1, 1, 1> }\n"
    "sphere { <0, 0, 10>, 9 pigment { colour rgb <1, 1, 1> }\n"
    "  finish { ambient 0 diffuse 1 crand 0.5 } }\n";

Colour crand_pixel(int x, int y, int draw) {
    const Vector3 center(0, 0, 10);
    const Vector3 d = pixel_direction(x, y);
    const std::optional<double> t = sphere_depth(Vector3(), d, center, 9);
    const Vector3 p = d * t.value();
    const Vector3 n = normalize(p - center);
    const double i = std::fabs(dot(n, normalize(-p))) - 0.5 * draw / 32767.0;
    return Colour(i, i, i);
}

int next_draw(uint32_t& state) {
    state = state * 22695477u + 1u;
    return static_cast<int>((state >> 16) & 0x7FFF);
}

TEST_F(ImageTest, CrandContinuesTheRunsGeneratorAfterTheNoiseTableDraws) {
    // One thread: the draws continue one sequence in raster order.
    render(CRAND_SCENE, {"+MT1"});
    uint32_t state = 0;
    for (int i = 0; i < 4106; ++i) next_draw(state);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < WIDTH; ++x) expect_pixel(x, y, crand_pixel(x, y, next_draw(state)));
}

TEST_F(ImageTest, CrandOnSeveralThreadsDrawsFromThePixelsOwnSeed) {
    for (const char* threads : {"+MT2", "+MT3"}) {
        SCOPED_TRACE(threads);
        render(CRAND_SCENE, {threads});
        for (auto [x, y] : {std::pair{0, 0}, {31, 0}, {5, 7}, {16, 11}, {31, 23}}) {
            TraceContext ctx;
            ctx.seed_random_for_pixel(x, y);
            uint32_t state = ctx.random_state;
            expect_pixel(x, y, crand_pixel(x, y, next_draw(state)));
        }
    }
}

}  // namespace
}  // namespace orv
