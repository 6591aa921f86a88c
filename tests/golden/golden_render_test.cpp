// Every example scene rendered small by the built program and compared,
// pixel byte by pixel byte, with the committed reference picture in
// tests/golden/. Each scene renders on one thread and on three (the same
// picture unless the scene takes random draws: optics.orv's jittered area
// light has one reference per kind of run), without antialiasing and, where
// it is cheap enough for the sanitizer builds, with it.
//
// On a difference the test fails with the number of pixels that differ and
// leaves, in golden-out/ of the test's working directory (build/tests), the
// new picture <case>.png and <case>.diff.png: the reference dimmed to grey
// with every differing pixel in red.
//
// A reference changes only deliberately, in a commit that says why:
//
//     ORVANE_GOLDEN_UPDATE=1 build/tests/orvane_tests --gtest_filter='Golden*'
//
// writes the new pictures over the references in tests/golden/ (the test
// then passes and names each file it wrote).
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "driver/process_runner.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

constexpr int WIDTH = 160, HEIGHT = 120;

struct GoldenCase {
    const char* scene;      // examples/<scene>.orv
    bool antialias;         // +A0.3 (3 x 3 rays, the default jitter)
    int threads;            // +MT
    const char* reference;  // tests/golden/<reference>.png
};

void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.reference << " +MT" << c.threads; }

std::string case_name(const GoldenCase& c) {
    return std::string(c.reference) + "_mt" + std::to_string(c.threads);
}

struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;  // rows top first, 3 bytes a pixel
};

bool read_png(const std::string& path, Picture& picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.rgb.assign(PNG_IMAGE_SIZE(image), 0);
    if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    return true;
}

bool write_png(const std::string& path, const Picture& picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width);
    image.height = static_cast<png_uint_32>(picture.height);
    image.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&image, path.c_str(), 0, picture.rgb.data(), 0, nullptr) != 0;
}

// The reference dimmed to grey, every pixel that differs in red; and the
// number of such pixels.
long difference(const Picture& reference, const Picture& actual, Picture& diff) {
    diff = reference;
    long count = 0;
    for (size_t p = 0; p + 2 < reference.rgb.size(); p += 3) {
        const unsigned char* r = &reference.rgb[p];
        const unsigned char* a = &actual.rgb[p];
        unsigned char* d = &diff.rgb[p];
        if (r[0] != a[0] || r[1] != a[1] || r[2] != a[2]) {
            ++count;
            d[0] = 255, d[1] = 0, d[2] = 0;
        } else {
            const auto grey = static_cast<unsigned char>((r[0] + r[1] + r[2]) / 12 + 32);
            d[0] = d[1] = d[2] = grey;
        }
    }
    return count;
}

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class GoldenRender : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenRender, MatchesTheCommittedReference) {
    const GoldenCase& c = GetParam();
    const fs::path out_dir = fs::absolute("golden-out");
    fs::create_directories(out_dir);
    const std::string name = case_name(c);
    const std::string rendered = (out_dir / (name + ".png")).string();
    const std::string diff_path = (out_dir / (name + ".diff.png")).string();
    fs::remove(diff_path);

    // The map pictures of maps.orv are written into the build tree at build
    // time (tests/CMakeLists.txt); the landscape's height map is committed.
    std::vector<std::string> words{std::string("+I") + ORVANE_SOURCE_DIR + "/examples/" + c.scene + ".orv",
                                   "+O" + rendered,
                                   "+FP",
                                   "+W" + std::to_string(WIDTH),
                                   "+H" + std::to_string(HEIGHT),
                                   std::string("+L") + ORVANE_SOURCE_DIR + "/examples",
                                   "+L" ORVANE_MAP_PICTURES_DIR,
                                   "+MT" + std::to_string(c.threads),
                                   "-V"};
    if (c.antialias) words.push_back("+A0.3");
    const testing::ChildProcess child = testing::start_orvane(words, (out_dir / name).string());
    ASSERT_EQ(testing::wait_for(child), 0) << slurp(child.err_path) << slurp(child.out_path);

    const std::string reference_path = std::string(ORVANE_SOURCE_DIR "/tests/golden/") + c.reference + ".png";
    if (std::getenv("ORVANE_GOLDEN_UPDATE")) {
        fs::copy_file(rendered, reference_path, fs::copy_options::overwrite_existing);
        std::cout << "wrote " << reference_path << "\n";
        return;
    }

    Picture actual, reference;
    ASSERT_TRUE(read_png(rendered, actual)) << rendered;
    ASSERT_TRUE(read_png(reference_path, reference))
        << "no reference " << reference_path << " (make it with ORVANE_GOLDEN_UPDATE=1)";
    ASSERT_EQ(actual.width, reference.width);
    ASSERT_EQ(actual.height, reference.height);
    Picture diff;
    const long differing = difference(reference, actual, diff);
    if (differing != 0) write_png(diff_path, diff);
    EXPECT_EQ(differing, 0) << differing << " of " << long{WIDTH} * HEIGHT << " pixels differ from " << reference_path
                            << "; the new picture is " << rendered << ", the difference " << diff_path;
}

// The optics scene with antialiasing takes seconds under the sanitizers and
// is left out; its plain renders already cover reflection, refraction and
// the area light. Mesh with antialiasing runs on three threads only.
const std::vector<GoldenCase> CASES{
    {"csg", false, 1, "csg"},
    {"csg", false, 3, "csg"},
    {"csg", true, 1, "csg_aa"},
    {"csg", true, 3, "csg_aa"},
    {"landscape", false, 1, "landscape"},
    {"landscape", false, 3, "landscape"},
    {"landscape", true, 1, "landscape_aa"},
    {"landscape", true, 3, "landscape_aa"},
    {"maps", false, 1, "maps"},
    {"maps", false, 3, "maps"},
    {"maps", true, 1, "maps_aa"},
    {"maps", true, 3, "maps_aa"},
    {"mesh", false, 1, "mesh"},
    {"mesh", false, 3, "mesh"},
    {"mesh", true, 3, "mesh_aa"},
    // The animation at the clock's default, its first frame.
    {"orbit", false, 1, "orbit"},
    {"orbit", false, 3, "orbit"},
    {"orbit", true, 3, "orbit_aa"},
    // One thread draws the area light's jitter in one sequence, several
    // threads per pixel: two pictures, each the same on every run.
    {"optics", false, 1, "optics_one_thread"},
    {"optics", false, 3, "optics_threads"},
    {"poly", false, 1, "poly"},
    {"poly", false, 3, "poly"},
    {"poly", true, 1, "poly_aa"},
    {"poly", true, 3, "poly_aa"},
    {"spheres", false, 1, "spheres"},
    {"spheres", false, 3, "spheres"},
    {"spheres", true, 1, "spheres_aa"},
    {"spheres", true, 3, "spheres_aa"},
    {"teapot", false, 1, "teapot"},
    {"teapot", false, 3, "teapot"},
    {"teapot", true, 1, "teapot_aa"},
    {"teapot", true, 3, "teapot_aa"},
    {"textures", false, 1, "textures"},
    {"textures", false, 3, "textures"},
    {"textures", true, 1, "textures_aa"},
    {"textures", true, 3, "textures_aa"},
};

INSTANTIATE_TEST_SUITE_P(Golden, GoldenRender, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<GoldenCase>& info) { return case_name(info.param); });

// Every example scene has its references, so a new scene cannot be left out.
TEST(GoldenScenes, EveryExampleSceneHasACase) {
    for (const auto& entry : fs::directory_iterator(ORVANE_SOURCE_DIR "/examples")) {
        if (entry.path().extension() != ".orv") continue;
        const std::string scene = entry.path().stem().string();
        const bool covered =
            std::any_of(CASES.begin(), CASES.end(), [&](const GoldenCase& c) { return scene == c.scene; });
        EXPECT_TRUE(covered) << "examples/" << scene << ".orv has no golden case";
    }
}

}  // namespace
}  // namespace orv
