// Whole runs with "+A": supersampled pixels against the average of their
// samples worked out from the geometry, the counts the statistics and the
// verbose lines give, jitter from run to run and a window of the picture.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "driver/settings.h"
#include "support/recording_host.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

constexpr int WIDTH = 32;
constexpr int HEIGHT = 24;

// A red sphere on black in front of the default camera, shown flat in its
// quick colour at quality 0.
const std::string SPHERE_SCENE = "sphere { <0, 0, 5>, 1.5 pigment { colour red 1 } }\n";
// The camera inside a big red sphere: every ray sees red.
const std::string RED_ALL_OVER = "sphere { <0, 0, 0>, 100 pigment { colour red 1 } }\n";

struct Rgb {
    int red, green, blue;
};

bool sample_hits_sphere(double x, double y) {
    const double u = (x - WIDTH * 0.5) / WIDTH;
    const double v = (HEIGHT - 1 - y - HEIGHT * 0.5) / HEIGHT;
    const double dx = 1.33 * u, dy = v, dz = 1.0;
    const double l = std::sqrt(dx * dx + dy * dy + dz * dz);
    const double b = 5.0 * dz / l;  // centre (0, 0, 5) along the direction
    return 1.5 * 1.5 - 25.0 + b * b >= 0.0;
}

class AntialiasRun : public ::testing::Test {
protected:

    void render(const std::string& scene, std::vector<std::string> extra) {
        const std::string in = dir.file("scene.orv");
        const std::string out = dir.file("image.tga");
        testing::write_text(in, scene);
        host.clear_records();
        std::vector<std::string> words = {"+FT", "+Q0", "+W32", "+H24", "+I" + in, "+O" + out};
        words.insert(words.end(), extra.begin(), extra.end());
        ASSERT_EQ(testing::run_words(host, words), 0) << host.log << host.err;
        bytes = testing::read_bytes(out);
    }

    Rgb pixel(int x, int y) const {
        const size_t at = 18 + (static_cast<size_t>(y) * WIDTH + x) * 3;
        return {bytes[at + 2], bytes[at + 1], bytes[at]};
    }

    // The number after the label (and its colon) in the statistics.
    long statistic(const std::string& label) const {
        const size_t at = host.out.find(label);
        if (at == std::string::npos) return -1;
        const size_t digits = host.out.find_first_of("0123456789", at + label.size());
        return digits == std::string::npos ? -1 : std::stol(host.out.substr(digits));
    }

    testing::RecordingProgram host;
    testing::TempDir dir;
    std::vector<unsigned char> bytes;

private:
};

TEST_F(AntialiasRun, ThresholdZeroMakesEveryPixelTheAverageOfItsNineSamples) {
    render(SPHERE_SCENE, {"-D", "+A0.0", "+R3", "-J"});
    ASSERT_EQ(bytes.size(), 18u + WIDTH * HEIGHT * 3);
    int edge_pixels = 0;
    for (int y = 0; y < HEIGHT; ++y)
        for (int x = 0; x < WIDTH; ++x) {
            int hits = 0;
            for (int i = -1; i <= 1; ++i)
                for (int j = -1; j <= 1; ++j) hits += sample_hits_sphere(x + i / 3.0, y + j / 3.0);
            if (hits != 0 && hits != 9) ++edge_pixels;
            EXPECT_NEAR(pixel(x, y).red, std::floor(hits / 9.0 * 255.0), 1) << x << "," << y;
            EXPECT_EQ(pixel(x, y).green, 0);
        }
    EXPECT_GT(edge_pixels, 20);
    // Every pixel, the extra row above the picture included, once.
    EXPECT_EQ(statistic("# Pixels Supersampled"), WIDTH * (HEIGHT + 1));
}

TEST_F(AntialiasRun, EachDepthTracesItsGridOfRaysPerSupersampledPixel) {
    const long traced = WIDTH * (HEIGHT + 1);
    for (int depth = 1; depth <= 3; ++depth) {
        render(SPHERE_SCENE, {"-D", "+A0.0", "+R" + std::to_string(depth)});
        EXPECT_EQ(statistic("# Pixels Calculated"), traced) << depth;
        EXPECT_EQ(statistic("# Pixels Supersampled"), traced) << depth;
        EXPECT_EQ(statistic("# Rays Calculated"), traced + traced * depth * depth) << depth;
    }
    // One ray through exactly the pixel's own position, jitter or not: the
    // picture is the one without antialiasing.
    render(SPHERE_SCENE, {"-D", "+A0.0", "+R1", "+J"});
    const std::vector<unsigned char> depth_one = bytes;
    render(SPHERE_SCENE, {"-D", "-A"});
    EXPECT_EQ(depth_one, bytes);
}

TEST_F(AntialiasRun, JitterRepeatsExactlyFromRunToRun) {
    render(SPHERE_SCENE, {"-D", "+A0.1", "+J1.0"});
    const std::vector<unsigned char> first = bytes;
    render(SPHERE_SCENE, {"-D", "+A0.1", "+J1.0"});
    EXPECT_EQ(first, bytes);
    render(SPHERE_SCENE, {"-D", "+A0.1", "-J"});
    EXPECT_NE(first, bytes);
}

TEST_F(AntialiasRun, UniformPictureSaysEveryRowSupersampledNothing) {
    render(RED_ALL_OVER, {"-D", "+A0.3", "+V"});
    const std::string said = host.log + host.out;
    size_t lines = 0;
    for (size_t at = said.find(" supersampled 0 times."); at != std::string::npos;
         at = said.find(" supersampled 0 times.", at + 1))
        ++lines;
    EXPECT_EQ(lines, HEIGHT + 1u);
    EXPECT_EQ(said.find(" supersampled 1"), std::string::npos);
    EXPECT_EQ(statistic("# Pixels Supersampled"), 0);
}

TEST_F(AntialiasRun, WindowComparesItsFirstColumnWithTheBlackLeftOfIt) {
    // Columns 10..19 of rows 4..9; row 3 is traced above the window.
    render(RED_ALL_OVER, {"+D", "+A0.3", "-J", "+SC11", "+EC20", "+SR5", "+ER10"});
    // The file holds the window's rows, black outside its columns.
    ASSERT_EQ(bytes.size(), 18u + WIDTH * 6 * 3);
    for (int row = 0; row < 6; ++row)
        for (int x = 0; x < WIDTH; ++x) EXPECT_EQ(pixel(x, row).red, x >= 10 && x < 20 ? 255 : 0) << x << "," << row;
    // Column 9 and the window's first column, in the row above the window
    // and in its first row; from then on column 9 keeps the red it got two
    // rows before and nothing differs any more.
    EXPECT_EQ(statistic("# Pixels Supersampled"), 4);
    ASSERT_TRUE(host.pixel(9, 4));
    EXPECT_EQ((*host.pixel(9, 4))[0], 255);
    EXPECT_FALSE(host.pixel(9, 3));
    EXPECT_FALSE(host.pixel(9, 5));
    EXPECT_FALSE(host.pixel(10, 3));
}

}  // namespace
}  // namespace orv
