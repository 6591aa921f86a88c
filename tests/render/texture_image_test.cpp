// Whole runs of tiny textured scenes: chosen pixels of the Targa file
// against values worked out from the pattern, the normal perturbation and
// the shading formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/colour.h"
#include "core/trace_context.h"
#include "driver/settings.h"
#include "support/recording_host.h"
#include "support/temp_dir.h"
#include "texture/noise.h"

namespace orv {
namespace {

constexpr int WIDTH = 32;
constexpr int HEIGHT = 24;
// Pixel (16, 11) looks straight along +z from the camera at (0, 0, -5) and
// meets the unit sphere at the origin at P = (0, 0, -1), normal (0, 0, -1).
// The light at the camera shines straight back along the normal.
const std::string SCENE_HEAD =
    "camera { location <0, 0, -5> }\n"
    "light_source { <0, 0, -5> colour rgb <1, 1, 1> }\n";
constexpr int CX = 16, CY = 11;

class TextureImage : public ::testing::Test {
protected:

    void render(const std::string& scene, const std::vector<std::string>& extra = {}) {
        const std::string in = dir.file("scene.orv");
        const std::string out = dir.file("image.tga");
        testing::write_text(in, SCENE_HEAD + scene);
        std::vector<std::string> words = {"-D", "+FT", "+W32", "+H24", "+I" + in, "+O" + out};
        words.insert(words.end(), extra.begin(), extra.end());
        ASSERT_EQ(testing::run_words(host, words), 0) << host.log << host.err;
        bytes = testing::read_bytes(out);
        ASSERT_EQ(bytes.size(), 18u + WIDTH * HEIGHT * 3);
    }

    void expect_centre(const Colour& expected, const char* what = "") const {
        const size_t at = 18 + (static_cast<size_t>(CY) * WIDTH + CX) * 3;
        auto byte = [](double v) { return static_cast<int>(std::floor(clip_component(v) * 255.0)); };
        EXPECT_NEAR(bytes[at + 2], byte(expected.red), 1) << "red " << what;
        EXPECT_NEAR(bytes[at + 1], byte(expected.green), 1) << "green " << what;
        EXPECT_NEAR(bytes[at], byte(expected.blue), 1) << "blue " << what;
    }

    testing::RecordingProgram host;
    testing::TempDir dir;
    std::vector<unsigned char> bytes;

private:
};

TEST_F(TextureImage, BumpsTiltTheLitNormalAtTheHighestQualities) {
    const std::string scene = "sphere { <0, 0, 0>, 1 pigment { colour rgb <1, 1, 1> } normal { bumps 4 } }\n";
    // The tables are the same in every run: the tilted normal can be worked
    // out here.
    TraceContext ctx;
    auto tables = initialise_noise(ctx);
    ctx.noise = tables.get();
    const Vector3 p(0, 0, -1);
    const Vector3 n = normalize(Vector3(0, 0, -1) + dnoise(p, ctx) * 4.0);
    const double lit = 0.1 + 0.6 * dot(n, Vector3(0, 0, -1));
    ASSERT_LT(lit, 0.68);  // visibly darker than the untilted 0.7

    render(scene, {"+Q9"});
    expect_centre(Colour(lit, lit, lit), "quality 9");
    render(scene, {"+Q7"});
    expect_centre(Colour(0.7, 0.7, 0.7), "quality 7");
}

TEST_F(TextureImage, CheckerFollowsItsTransform) {
    // At P the cells are (0, 0, 1): the second colour. Moved by half a unit
    // along z, P lies in cell (0, 0, 0): the first.
    render("sphere { <0, 0, 0>, 1 pigment { checker colour red 1 colour blue 1 } }\n");
    expect_centre(Colour(0, 0, 0.7));
    render("sphere { <0, 0, 0>, 1 pigment { checker colour red 1 colour blue 1 translate <0, 0, 0.5> } }\n");
    expect_centre(Colour(0.7, 0, 0));
    // Transforming the texture moves its pattern the same way.
    render("sphere { <0, 0, 0>, 1 texture { pigment { checker colour red 1 colour blue 1 } translate <0, 0, 0.5> } }\n");
    expect_centre(Colour(0.7, 0, 0));
}

TEST_F(TextureImage, AFilteringPatternLayerLetsTheLayerBelowShow) {
    // The top layer is blue with filter 0.5 from its colour map: half its
    // weight, and half of the red layer below shows through.
    render("sphere { <0, 0, 0>, 1\n"
           "  texture { pigment { colour red 1 } }\n"
           "  texture { pigment { onion colour_map { [0 colour rgbf <0, 0, 1, 0.5>] [1 colour rgbf <0, 0, 1, 0.5>] } } }\n"
           "}\n");
    expect_centre(Colour(0.35, 0, 0.35));
}

TEST_F(TextureImage, TilesPickTheTextureOfTheCell) {
    const std::string tiles =
        "texture { tiles { texture { pigment { colour red 1 } } tile2 texture { pigment { colour blue 1 } } }";
    // P = (0, 0, -1) lies in cell (0, 0, -1): odd, tile1.
    render("sphere { <0, 0, 0>, 1 " + tiles + " } }\n");
    expect_centre(Colour(0.7, 0, 0));
    render("sphere { <0, 0, 0>, 1 " + tiles + " translate <0, 0, 0.5> } }\n");
    expect_centre(Colour(0, 0, 0.7));
}

TEST_F(TextureImage, EveryRunBuildsTheSameTables) {
    // Noise patterns, noise normals, wave sources and crand after them: a
    // second run in the same process gives the same picture.
    const std::string scene =
        "sphere { <0, 0, 0>, 1 pigment { granite turbulence 0.3 } normal { waves 0.5 frequency 3 }\n"
        "  finish { crand 0.1 } }\n";
    render(scene);
    const std::vector<unsigned char> first = bytes;
    render(scene);
    EXPECT_EQ(bytes, first);
}

TEST_F(TextureImage, StatisticsCountNoiseCalls) {
    // Aiming the wave sources takes ten dnoise calls in every run.
    render("sphere { <0, 0, 0>, 1 pigment { colour rgb <1, 1, 1> } }\n");
    EXPECT_NE(host.out.find("  Calls to DNoise Routine :          10"), std::string::npos) << host.out;
    EXPECT_EQ(host.out.find("Calls to Noise Routine"), std::string::npos) << host.out;

    // Bozo takes one noise call per pixel that sees the sphere.
    host.clear_records();
    render("sphere { <0, 0, 0>, 1 pigment { bozo } }\n");
    long hits = 0;
    for (int y = 0; y < HEIGHT; ++y) {
        for (int x = 0; x < WIDTH; ++x) {
            const double u = (x - WIDTH * 0.5) / WIDTH;
            const double v = (HEIGHT - 1 - y - HEIGHT * 0.5) / HEIGHT;
            const Vector3 d = normalize(Vector3(1.33 * u, v, 1));
            const Vector3 o(0, 0, -5);
            const double b = dot(-o, d);
            if (1.0 - dot(o, o) + b * b >= 0) ++hits;
        }
    }
    ASSERT_GT(hits, 0);
    char line[64];
    std::snprintf(line, sizeof line, "  Calls to Noise Routine  :  %10ld", hits);
    EXPECT_NE(host.out.find(line), std::string::npos) << host.out;
}

}  // namespace
}  // namespace orv
