#include "core/object_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace orv {
namespace {

struct Block {
    unsigned char* at;
    std::size_t size;
    unsigned char mark;
};

// Blocks enough for several chunks, each filled with its own mark; none
// overlaps another and each keeps its bytes until released in a shuffled
// order. Then the same again on the released memory.
void exercise(std::size_t size, int count, unsigned seed) {
    std::vector<Block> blocks;
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < count; ++i) {
            auto* at = static_cast<unsigned char*>(allocate_object_block(size));
            ASSERT_EQ(reinterpret_cast<std::uintptr_t>(at) % 8, 0u);
            const auto mark = static_cast<unsigned char>(i * 7 + round);
            std::memset(at, mark, size);
            blocks.push_back({at, size, mark});
        }
        std::vector<Block> sorted = blocks;
        std::sort(sorted.begin(), sorted.end(), [](const Block& a, const Block& b) { return a.at < b.at; });
        for (size_t i = 1; i < sorted.size(); ++i) ASSERT_GE(sorted[i].at, sorted[i - 1].at + size);
        std::shuffle(blocks.begin(), blocks.end(), std::mt19937(seed));
        for (const Block& b : blocks) {
            ASSERT_TRUE(std::all_of(b.at, b.at + b.size, [&b](unsigned char c) { return c == b.mark; }));
            release_object_block(b.at, b.size);
        }
        blocks.clear();
    }
}

class ObjectPoolSizes : public ::testing::TestWithParam<std::size_t> {};

TEST_P(ObjectPoolSizes, BlocksAreDistinctAlignedAndKeepTheirBytes) {
    // 5000 blocks of the largest pooled size fill several chunks.
    exercise(GetParam(), 5000, static_cast<unsigned>(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Sizes, ObjectPoolSizes,
                         ::testing::Values(1, 8, 13, 120, 128, 192, 296, POOLED_OBJECT_MAX, POOLED_OBJECT_MAX + 1,
                                           4000));

TEST(ObjectPool, ThreadsAllocateAndReleaseAtOnce) {
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 4; ++t) threads.emplace_back([t] { exercise(128 + 8 * (t % 2), 3000, t); });
    for (std::thread& t : threads) t.join();
}

}  // namespace
}  // namespace orv
