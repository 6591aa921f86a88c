// Whole runs of a tiny scene with a torus and a blob: the pictures' pixels
// from the geometry, and the statistics lines of the two shapes.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "driver/settings.h"
#include "support/recording_host.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

constexpr int WIDTH = 32;
constexpr int HEIGHT = 24;

struct Rgb {
    int red, green, blue;
    bool operator==(const Rgb&) const = default;
};

// The torus lies around the view axis (its axis along z), the blob to the
// left; both are lit by their ambient term alone, so a pixel shows its
// pigment exactly. Pixel (16, 11) looks straight along +z, through the
// torus' hole; pixel (20, 11) meets the tube at x = 0.83; pixel (4, 11) the
// blob at x = -2.49.
const char* const SCENE =
    "camera { location <0, 0, -5> }\n"
    "torus { 1, 0.4 rotate <90, 0, 0> %s\n"
    "  pigment { colour rgb <0.2, 0.6, 1> } finish { ambient 1 diffuse 0 } }\n"
    "blob { threshold 0.5 component 1, 1, <-2.4, 0, 0> %s\n"
    "  pigment { colour rgb <1, 0.4, 0> } finish { ambient 1 diffuse 0 } }\n";

class PolySceneTest : public ::testing::Test {
protected:

    void render(bool sturm) {
        char scene[1024];
        std::snprintf(scene, sizeof scene, SCENE, sturm ? "sturm" : "", sturm ? "sturm" : "");
        const std::string in = dir.file("scene.orv");
        const std::string out = dir.file("image.tga");
        testing::write_text(in, scene);
        host.clear_records();
        ASSERT_EQ(testing::run_words(host, {"-D", "+FT", "+W32", "+H24", "+I" + in, "+O" + out}), 0) << host.log << host.err;
        bytes = testing::read_bytes(out);
        ASSERT_EQ(bytes.size(), 18u + WIDTH * HEIGHT * 3);
    }

    Rgb pixel(int x, int y) const {
        const size_t at = 18 + (static_cast<size_t>(y) * WIDTH + x) * 3;
        return {bytes[at + 2], bytes[at + 1], bytes[at]};
    }

    int count(const Rgb& colour) const {
        int n = 0;
        for (int y = 0; y < HEIGHT; ++y)
            for (int x = 0; x < WIDTH; ++x) n += pixel(x, y) == colour;
        return n;
    }

    // The statistics line of a shape, or "" when there is none.
    std::string statistics_line(const std::string& label) const {
        std::istringstream lines(host.out);
        std::string line;
        while (std::getline(lines, line))
            if (line.find("  " + label + " ") != std::string::npos) return line.substr(1, line.size() - 2);
        return "";
    }

    testing::RecordingProgram host;
    testing::TempDir dir;
    std::vector<unsigned char> bytes;

private:
};

const Rgb BACKGROUND{0, 0, 0};
const Rgb TORUS{51, 153, 255};
const Rgb BLOB{255, 102, 0};

TEST_F(PolySceneTest, TorusHoleTubeAndSilhouetteAndTheBlob) {
    for (bool sturm : {false, true}) {
        render(sturm);
        EXPECT_EQ(pixel(16, 11), BACKGROUND) << "through the hole, sturm " << sturm;
        EXPECT_EQ(pixel(20, 11), TORUS) << sturm;
        EXPECT_EQ(pixel(12, 11), TORUS) << sturm;
        EXPECT_EQ(pixel(16, 6), TORUS) << sturm;  // the tube above the hole
        EXPECT_EQ(pixel(26, 11), BACKGROUND) << "beyond the outer silhouette, sturm " << sturm;
        EXPECT_EQ(pixel(4, 11), BLOB) << sturm;
        EXPECT_EQ(pixel(4, 2), BACKGROUND) << sturm;
    }
}

// Each of the 768 primary rays tests both shapes once. The torus counts a
// success for every ray whose line meets it (here every ray that shows it),
// the blob for every ray that reached its surface.
TEST_F(PolySceneTest, StatisticsLinesOfBothShapes) {
    render(false);
    const int torus = count(TORUS);
    const int blob = count(BLOB);
    ASSERT_GT(torus, 50);
    ASSERT_GT(blob, 10);
    char want[128];
    std::snprintf(want, sizeof want, "  Quartic\\Poly %10d  %10d  %10.2f", WIDTH * HEIGHT, torus,
                  100.0 * torus / (WIDTH * HEIGHT));
    EXPECT_EQ(statistics_line("Quartic\\Poly").substr(0, std::string(want).size()), want) << host.out;
    std::snprintf(want, sizeof want, "  Blob         %10d  %10d  %10.2f", WIDTH * HEIGHT, blob,
                  100.0 * blob / (WIDTH * HEIGHT));
    EXPECT_EQ(statistics_line("Blob").substr(0, std::string(want).size()), want) << host.out;
    EXPECT_EQ(statistics_line("Sphere"), "");
}

}  // namespace
}  // namespace orv
