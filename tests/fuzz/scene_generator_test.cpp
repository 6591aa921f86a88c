// The scene generator writes scenes the parser takes: fuzzing it is meant to
// reach the renderer, not the first parse error.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "entries/fuzz_entries.h"

namespace orv::fuzz {
namespace {

std::vector<uint8_t> random_bytes(uint32_t seed, size_t n) {
    std::vector<uint8_t> bytes(n);
    uint32_t state = seed * 2654435761u + 12345u;
    for (uint8_t& b : bytes) {
        state = state * 1103515245u + 12345u;
        b = static_cast<uint8_t>(state >> 23);
    }
    return bytes;
}

TEST(SceneGenerator, SameBytesWriteTheSameScene) {
    const std::vector<uint8_t> bytes = random_bytes(1, 300);
    EXPECT_EQ(generate_scene(bytes.data(), bytes.size()), generate_scene(bytes.data(), bytes.size()));
    EXPECT_NE(generate_scene(bytes.data(), bytes.size()), generate_scene(bytes.data(), 100));
    // With no bytes at all there is still a whole scene.
    const std::string empty = generate_scene(nullptr, 0);
    EXPECT_NE(empty.find("camera {"), std::string::npos);
    EXPECT_EQ(run_generated_scene(nullptr, 0), 0);
}

// Hostile numbers make some scenes errors on purpose (a plane whose normal
// overflows to nothing, an area light of 1e30 lights); most still render.
TEST(SceneGenerator, MostGeneratedScenesRender) {
    int rendered = 0, runs = 0;
    std::string failures;
    for (uint32_t seed = 0; seed < 40; ++seed) {
        const std::vector<uint8_t> bytes = random_bytes(seed, 100 + 20 * seed);
        const int status = run_generated_scene(bytes.data(), bytes.size());
        ++runs;
        if (status == 0 || status == 2)
            ++rendered;
        else
            failures += "\n--- seed " + std::to_string(seed) + "\n" + generate_scene(bytes.data(), bytes.size());
    }
    EXPECT_GE(rendered, runs * 3 / 4) << failures;
}

}  // namespace
}  // namespace orv::fuzz
