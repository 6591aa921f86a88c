// Whole runs of small scenes with mirrors, glass and spotlights: pixels of
// the Targa file against values worked out here from the geometry and the
// shading formulas, the statistics lines and the containing stack's limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "core/colour.h"
#include "core/vector.h"
#include "driver/settings.h"
#include "support/recording_host.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

constexpr double PI = 3.14159265358979323846;
constexpr int WIDTH = 32;
constexpr int HEIGHT = 24;
const Vector3 CAMERA{0, 0, -5};
const std::string CAMERA_BLOCK = "camera { location <0, 0, -5> }\n";

struct Rgb {
    int red, green, blue;
};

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

// A sphere of the reference scenes below, with its plain colour and finish.
struct Ball {
    Vector3 center;
    double radius;
    Colour colour;
    double ambient, diffuse, reflection;
};

struct Hit {
    double depth;
    bool grazing;  // so near the rim that rounding may decide the hit
};

std::optional<Hit> ball_hit(const Ball& b, const Vector3& origin, const Vector3& d) {
    const Vector3 oc = b.center - origin;
    const double along = dot(oc, d);
    const double disc = b.radius * b.radius - dot(oc, oc) + along * along;
    if (disc < 0) return std::nullopt;
    for (double t : {along - std::sqrt(disc), along + std::sqrt(disc)})
        if (t > 1e-6) return Hit{t, disc < 0.03 * b.radius * b.radius};
    return std::nullopt;
}

// A small tracer of opaque balls under one point light: ambient, diffuse
// with shadows, and mirror rays leaving 0.002 off the surface, to the
// default limit of five levels. `uncertain` is set when any ray of the tree
// grazes a ball.
class ReferenceTracer {
public:
    ReferenceTracer(std::vector<Ball> balls, const Vector3& light, const Colour& background)
        : balls_(std::move(balls)), light_(light), background_(background) {}

    Colour trace(const Vector3& origin, const Vector3& d, int level, bool& uncertain) const {
        if (level > 5) return Colour();
        const Ball* nearest = nullptr;
        double best = 1e30;
        for (const Ball& b : balls_) {
            if (auto h = ball_hit(b, origin, d)) {
                uncertain |= h->grazing;
                if (h->depth < best) best = h->depth, nearest = &b;
            }
        }
        if (!nearest) return background_;
        const Ball& b = *nearest;
        const Vector3 p = origin + d * best;
        Vector3 n = (p - b.center) / b.radius;
        if (dot(n, d) > 0) n = -n;

        Colour c = b.colour * b.ambient;
        const Vector3 to_light = light_ - p;
        const double distance = length(to_light);
        const Vector3 l = to_light / distance;
        if (dot(n, l) >= 0 && !shadowed(p, l, distance, uncertain)) c = c + b.colour * (b.diffuse * dot(n, l));
        if (b.reflection != 0) {
            const Vector3 r = normalize(d + n * (2 * std::fabs(dot(d, n))));
            c = c + trace(p + r * 0.002, r, level + 1, uncertain) * b.reflection;
        }
        return c;
    }

private:
    bool shadowed(const Vector3& p, const Vector3& l, double distance, bool& uncertain) const {
        for (const Ball& b : balls_) {
            auto h = ball_hit(b, p, l);
            if (!h || h->depth <= 0.001 || h->depth >= distance - 0.001) continue;
            uncertain |= h->grazing;
            return true;
        }
        return false;
    }

    std::vector<Ball> balls_;
    Vector3 light_;
    Colour background_;
};

class OpticsImageTest : public ::testing::Test {
protected:

    int run(const std::string& scene, const std::vector<std::string>& size = {"+W32", "+H24"}) {
        testing::write_text(in, scene);
        std::vector<std::string> words = {"-D", "+FT", "+I" + in, "+O" + out};
        words.insert(words.end(), size.begin(), size.end());
        const int code = testing::run_words(host, words);
        bytes = testing::read_bytes(out);
        return code;
    }
    void render(const std::string& scene) {
        ASSERT_EQ(run(scene), 0) << host.log << host.err;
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

    bool has_line(const std::string& line) const {
        return host.out.find(line + " ") != std::string::npos || host.log.find(line + " ") != std::string::npos;
    }

    testing::RecordingProgram host;
    testing::TempDir dir;
    std::string in = dir.file("scene.orv");
    std::string out = dir.file("image.tga");
    std::vector<unsigned char> bytes;

private:
};

// A grey half-mirror ball with a red ball beside it, in front of the camera:
// every pixel away from the rims is ambient + diffuse + half of what the
// mirror ray meets, the red ball included.
TEST_F(OpticsImageTest, MirrorPixelsShowWhatTheReflectedRayMeets) {
    const Colour background(0.2, 0.4, 0.6);
    const Vector3 light(5, 5, -5);
    const ReferenceTracer reference(
        {
            {{0, 0, 0}, 1.5, Colour(0.3, 0.3, 0.3), 0.1, 0.6, 0.5},
            {{-2.2, 0.5, -2.5}, 1.0, Colour(1, 0.2, 0.2), 0.2, 0.7, 0.0},
        },
        light, background);
    render(CAMERA_BLOCK +
           "background { colour rgb <0.2, 0.4, 0.6> }\n"
           "light_source { <5, 5, -5> colour rgb <1, 1, 1> }\n"
           "sphere { <0, 0, 0>, 1.5 pigment { colour rgb <0.3, 0.3, 0.3> }\n"
           "  finish { ambient 0.1 diffuse 0.6 reflection 0.5 } }\n"
           "sphere { <-2.2, 0.5, -2.5>, 1 pigment { colour rgb <1, 0.2, 0.2> }\n"
           "  finish { ambient 0.2 diffuse 0.7 } }\n");

    int compared = 0, red_in_the_mirror = 0;
    for (int y = 0; y < HEIGHT; ++y) {
        for (int x = 0; x < WIDTH; ++x) {
            const Vector3 d = pixel_direction(x, y);
            bool uncertain = false;
            const Colour expected = reference.trace(CAMERA, d, 0, uncertain);
            if (uncertain) continue;
            expect_pixel(x, y, expected);
            ++compared;
            // The mirror's own light is grey; red beyond it comes from the
            // reflected ball.
            const auto mirror = ball_hit({{0, 0, 0}, 1.5, {}, 0, 0, 0}, CAMERA, d);
            if (mirror && expected.red > expected.green + 0.05) ++red_in_the_mirror;
        }
    }
    EXPECT_GT(compared, WIDTH * HEIGHT * 3 / 4);
    EXPECT_GE(red_in_the_mirror, 3);
}

// A spotlight at the eye aimed straight ahead at a white wall (the near side
// of a large ball): full c^tightness within the radius, a smooth step down to
// 0 at the falloff, nothing beyond, on top of the ambient light everywhere.
TEST_F(OpticsImageTest, SpotlightAttenuatesInsideBetweenAndOutsideItsCone) {
    const double radius = 5, falloff = 12, tightness = 10;
    render(CAMERA_BLOCK +
           "light_source { <0, 0, -5> colour rgb <1, 1, 1>\n"
           "  spotlight point_at <0, 0, 0> radius 5 falloff 12 tightness 10 }\n"
           "sphere { <0, 0, 30>, 28 pigment { colour rgb <1, 1, 1> } }\n");
    const double cos_radius = std::cos(radius * PI / 180), cos_falloff = std::cos(falloff * PI / 180);
    int inside = 0, between = 0, outside = 0;
    for (int x = 16; x < WIDTH; ++x) {
        const int y = 11;
        const Vector3 d = pixel_direction(x, y);
        const double t = ball_hit({{0, 0, 30}, 28, {}, 0, 0, 0}, CAMERA, d)->depth;
        const Vector3 n = ((CAMERA + d * t) - Vector3(0, 0, 30)) / 28.0;  // towards the eye
        const double c = d.z;  // cosine between the spot axis and the light's direction to the point
        double att = 0;
        if (c > cos_radius) {
            att = std::pow(c, tightness);
            ++inside;
        } else if (c >= cos_falloff) {
            const double s = (c - cos_falloff) / (cos_radius - cos_falloff);
            att = std::pow(c, tightness) * s * s * (3 - 2 * s);
            ++between;
        } else {
            ++outside;
        }
        const double k = 0.1 + 0.6 * dot(n, -d) * att;
        expect_pixel(x, y, Colour(k, k, k));
    }
    EXPECT_GE(inside, 2);
    EXPECT_GE(between, 2);
    EXPECT_GE(outside, 2);
}

// A light inside its own looks-like ball: the ball is drawn in its own
// colour, and the wall behind is lit as if the ball were not there.
TEST_F(OpticsImageTest, LooksLikeBallIsSeenButCastsNoShadow) {
    render(CAMERA_BLOCK +
           "light_source { <0, 0, -1> colour rgb <1, 1, 1>\n"
           "  looks_like { sphere { <0, 0, 0>, 0.5 pigment { colour rgb <1, 1, 0> }\n"
           "                        finish { ambient 1 diffuse 0 } } } }\n"
           "sphere { <0, 0, 30>, 28 pigment { colour rgb <1, 1, 1> } }\n");
    expect_pixel(16, 11, Colour(1, 1, 0));
    for (auto [x, y] : {std::pair{24, 11}, {16, 2}, {4, 20}}) {
        const Vector3 d = pixel_direction(x, y);
        const Vector3 p = CAMERA + d * ball_hit({{0, 0, 30}, 28, {}, 0, 0, 0}, CAMERA, d)->depth;
        const Vector3 n = (p - Vector3(0, 0, 30)) / 28.0;
        const double k = 0.1 + 0.6 * dot(n, normalize(Vector3(0, 0, -1) - p));
        expect_pixel(x, y, Colour(k, k, k));
    }
}

// From the centre of nested balls every ray meets each surface head on:
// out through a filtering ball (transmitted), a glass shell (refracted), onto
// a mirror and back, until the trace-level limit of 6.
TEST_F(OpticsImageTest, StatisticsCountReflectedRefractedAndTransmittedRays) {
    ASSERT_EQ(run("max_trace_level 6\n"
                  "camera { location <0, 0, 0> }\n"
                  "sphere { <0, 0, 0>, 2 pigment { colour rgbf <1, 1, 1, 1> } finish { ambient 0 diffuse 0 } }\n"
                  "sphere { <0, 0, 0>, 3 pigment { colour rgbf <1, 1, 1, 1> }\n"
                  "  finish { ambient 0 diffuse 0 refraction 1 ior 1.5 } }\n"
                  "sphere { <0, 0, 0>, 4 pigment { colour rgb <1, 1, 1> } finish { reflection 1 } }\n",
                  {"+W1", "+H1"}),
              0)
        << host.log << host.err;
    // Levels 0 to 6: filter, glass, mirror, glass, filter, filter, glass;
    // the ray of level 7 is counted and black.
    EXPECT_TRUE(has_line(" # Rays Calculated     :           8")) << host.out;
    EXPECT_TRUE(has_line("  Reflected Rays          :           1")) << host.out;
    EXPECT_TRUE(has_line("  Refracted Rays          :           3")) << host.out;
    EXPECT_TRUE(has_line("  Transmitted Rays        :           3")) << host.out;
}

TEST_F(OpticsImageTest, EleventhNestedRefractingBallEndsTheRunWithTheOutputClosed) {
    std::string scene = "max_trace_level 20\ncamera { location <0, 0, 0> }\n";
    for (int r = 1; r <= 11; ++r)
        scene += "sphere { <0, 0, 0>, " + std::to_string(r) +
                 " pigment { colour rgbf <1, 1, 1, 1> } finish { refraction 1 ior 1.1 } }\n";
    EXPECT_NE(run(scene, {"+W4", "+H3"}), 0);
    EXPECT_NE(host.log.find("Too many nested refracting objects\n"), std::string::npos) << host.log;
    // The file was closed with its header in place.
    ASSERT_GE(bytes.size(), 18u);
    EXPECT_EQ(bytes[12], 4);
    EXPECT_EQ(bytes[14], 3);
}

TEST_F(OpticsImageTest, ExampleSceneOfGlassAndMirrorsRenders) {
    const std::string scene = ORVANE_SOURCE_DIR "/examples/optics.orv";
    ASSERT_EQ(testing::run_words(host, {"-D", "+FT", "+W32", "+H24", "+I" + scene, "+O" + out}), 0) << host.log << host.err;
    for (const char* line : {"Reflected Rays", "Refracted Rays", "Shadow Ray Tests"})
        EXPECT_NE(host.out.find(line), std::string::npos) << line << host.out;
}

}  // namespace
}  // namespace orv
