#include "core/ray.h"

#include <gtest/gtest.h>

#include "core/run_exit.h"
#include "driver/run_context.h"
#include "support/recording_host.h"

namespace orv {
namespace {

using testing::RecordingProgram;

TEST(QuadricTerms, HoldTheProductsInTheirFixedOrder) {
    Ray ray;
    ray.origin = {2, 3, 5};
    ray.direction = {7, 11, 13};
    compute_quadric_terms(ray);
    // Squares of origin and direction come first, then the same-axis products (2*7 = 14), the
    // origin pairs, the direction pairs, and last the mixed sums, such as 3*7 + 2*11 = 43.
    const double expected[18] = {4,  9,  25, 49,     121,    169,    14,     33,     65,
                                 6,  10, 15, 77,     91,     143,    3 * 7 + 2 * 11, 5 * 7 + 2 * 13,
                                 5 * 11 + 3 * 13};
    for (int i = 0; i < 18; ++i) EXPECT_EQ(ray.quadric_terms[i], expected[i]) << i;
    EXPECT_EQ(ray.quadric_terms_valid, 1);
}

// The containing stack ends the run with its message (RunFailure), which
// the tests keep.
class ContainingStack : public ::testing::Test {
public:
    std::string message;
    Ray ray;
    // Only the addresses matter, as distinct identities to compare. The extra element gives the
    // push beyond the limit an address of its own.
    int dummy_textures[MAX_CONTAINING + 1] = {};
    const Texture* texture(int i) { return reinterpret_cast<const Texture*>(&dummy_textures[i]); }

    int exit_code_of(void (*action)(ContainingStack&)) {
        try {
            action(*this);
        } catch (const RunFailure& failure) {
            message = failure.text;
            return failure.code;
        } catch (const RunEnded& ended) {
            return ended.code;
        }
        return -1;
    }
};

TEST_F(ContainingStack, HoldsTenNestedObjectsOutermostFirst) {
    EXPECT_EQ(ray.containing_top, -1);
    for (int i = 0; i < MAX_CONTAINING; ++i) push_containing(ray, texture(i), 1.0 + i);
    EXPECT_EQ(ray.containing_top, 9);
    EXPECT_EQ(ray.containing_textures[0], texture(0));
    EXPECT_EQ(ray.containing_iors[9], 10.0);
    EXPECT_TRUE(message.empty());
}

TEST_F(ContainingStack, EleventhNestedObjectEndsTheRun) {
    const int code = exit_code_of([](ContainingStack& t) {
        for (int i = 0; i <= MAX_CONTAINING; ++i) push_containing(t.ray, t.texture(i), 1.5);
    });
    EXPECT_EQ(code, EXIT_RUN_ERROR);
    EXPECT_EQ(message, "Too many nested refracting objects\n");
    EXPECT_EQ(ray.containing_top, 9);
}

TEST_F(ContainingStack, PopOfEmptyStackEndsTheRun) {
    push_containing(ray, texture(0), 1.5);
    pop_containing(ray);
    EXPECT_EQ(ray.containing_top, -1);
    EXPECT_TRUE(message.empty());
    EXPECT_EQ(exit_code_of([](ContainingStack& t) { pop_containing(t.ray); }), EXIT_RUN_ERROR);
    EXPECT_EQ(message, "Too many exits from refractions\n");
}

TEST_F(ContainingStack, CopyTakesTopAndEveryEntry) {
    for (int i = 0; i < 3; ++i) push_containing(ray, texture(i), 1.1 * (i + 1));
    Ray copy;
    copy_containing(copy, ray);
    EXPECT_EQ(copy.containing_top, 2);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(copy.containing_textures[i], texture(i));
        EXPECT_EQ(copy.containing_iors[i], 1.1 * (i + 1));
    }
}

TEST_F(ContainingStack, CopyOfOverfullStackEndsTheRunWithoutCopying) {
    ray.containing_top = MAX_CONTAINING;
    Ray copy;
    EXPECT_EQ(exit_code_of([](ContainingStack& t) {
                  Ray to;
                  copy_containing(to, t.ray);
              }),
              EXIT_RUN_ERROR);
    EXPECT_EQ(message, "ERROR - Containing Index too high\n");
    EXPECT_EQ(copy.containing_top, -1);
}

}  // namespace
}  // namespace orv
