// The area-light shadow test: which sample lights of the grid are tested at
// each adaptive level, where jitter puts them, and the light they average to.
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "render/light_source.h"
#include "trace_fixture.h"

namespace orv {
namespace {

using testing::expect_colour;
using Samples = std::set<std::pair<int, int>>;

// A 5 × 5 grid of side 4 centred 10 above the lit point at the origin:
// sample (i, j) sits at (i - 2, j - 2, 10).
class AreaLightTest : public testing::TraceFixture {
protected:
    LightSource& add_area_light(int size1, int size2, int adaptive) {
        LightSource& light = add_light({0, 0, 10});
        light.area_light = 1;
        light.axis1 = {4, 0, 0};
        light.axis2 = {0, 4, 0};
        light.area_size1 = size1;
        light.area_size2 = size2;
        light.adaptive_level = adaptive;
        return light;
    }

    // One top-level test of the light (the first of the list) at the origin.
    Colour shadow_test(const LightSource& light) {
        double distance;
        Ray light_ray;
        Colour colour;
        light_ray_and_colour(light, distance, light_ray, {0, 0, 0}, colour);
        area_light_shadow(light, 0, distance, light_ray, {0, 0, 0}, colour, traced());
        return colour;
    }

    // The grid entries the last test computed.
    Samples sampled(const LightSource& light) const {
        Samples s;
        for (int i = 0; i < light.area_size1; ++i)
            for (int j = 0; j < light.area_size2; ++j)
                if (ctx.area_light_samples[static_cast<size_t>(i * light.area_size2 + j)].computed) s.insert({i, j});
        return s;
    }

    static Samples grid(std::initializer_list<int> is, std::initializer_list<int> js) {
        Samples s;
        for (int i : is)
            for (int j : js) s.insert({i, j});
        return s;
    }
};

TEST_F(AreaLightTest, UnshadowedGridSamplesDownToTheAdaptiveLevel) {
    struct Case {
        int size1, size2, adaptive;
        Samples expected;
    };
    const Case cases[] = {
        {5, 5, 0, grid({0, 4}, {0, 4})},
        {5, 5, 1, grid({0, 2, 4}, {0, 2, 4})},
        {5, 5, 100, grid({0, 1, 2, 3, 4}, {0, 1, 2, 3, 4})},
        {1, 1, 100, grid({0}, {0})},
        {3, 1, 100, grid({0, 1, 2}, {0})},
    };
    for (const Case& c : cases) {
        reset();
        // Beside every light ray, never in the way.
        add_sphere({20, 0, 5}, 1.0, Colour(0, 1, 0));
        const LightSource& light = add_area_light(c.size1, c.size2, c.adaptive);
        expect_colour(shadow_test(light), Colour(1, 1, 1));
        EXPECT_EQ(sampled(light), c.expected) << c.size1 << "x" << c.size2 << " adaptive " << c.adaptive;
        // Each sample tests both objects of the scene: the ball and the light.
        EXPECT_EQ(ctx.stats.shadow_ray_tests, 2 * static_cast<long>(c.expected.size()));
    }
}

// A small ball halfway to sample (0, 0) blocks that one sample only. Its
// corner differs from the others, so the quarter holding it is subdivided
// whatever the adaptive level; the other quarters only down to that level.
TEST_F(AreaLightTest, PenumbraIsSubdividedWhereCornersDiffer) {
    Samples around_the_shadow = grid({0, 2, 4}, {0, 2, 4});
    around_the_shadow.merge(grid({0, 1, 2}, {0, 1, 2}));
    struct Case {
        int adaptive;
        Samples expected;
    };
    const Case cases[] = {
        {0, around_the_shadow},
        {1, around_the_shadow},
        {2, grid({0, 1, 2, 3, 4}, {0, 1, 2, 3, 4})},
    };
    for (const Case& c : cases) {
        reset();
        add_sphere({-1, -1, 5}, 0.3, Colour(0, 1, 0));
        const LightSource& light = add_area_light(5, 5, c.adaptive);
        // The shadowed quarter of the shadowed quarter averages 3/4.
        const double lit = ((0.75 + 3) / 4 + 3) / 4;
        expect_colour(shadow_test(light), Colour(lit, lit, lit), "", 1e-12);
        EXPECT_EQ(sampled(light), c.expected) << "adaptive " << c.adaptive;
        EXPECT_EQ(ctx.stats.shadow_ray_tests, 2 * static_cast<long>(c.expected.size())) << "adaptive " << c.adaptive;
        EXPECT_EQ(ctx.stats.blocking_objects_found, 1) << "adaptive " << c.adaptive;
    }
}

// A light of two samples along x: with jitter each sample moves by its own
// pair of draws from the run's generator, (r1, r2) for sample 0 and (r3, r4)
// for sample 1, each draw masked to 12 bits. A small ball halfway to where
// sample 0 lands blocks it: half the light arrives.
TEST_F(AreaLightTest, JitterMovesEachSampleByItsOwnDraws) {
    ctx.random_state = 4242;
    TraceContext twin;
    twin.random_state = ctx.random_state;
    const double r1 = twin.random_draw() & 0xFFF;
    twin.random_draw();
    twin.random_draw();
    twin.random_draw();
    const double shift = r1 / 4096.0 - 0.5;
    const Vector3 sample0(4 * (shift - 0.5), 0, 10);
    // The draw moves the sample well beyond the ball's reach.
    ASSERT_GT(std::fabs(shift) * 4 * 0.5, 0.2);

    add_sphere(sample0 * 0.5, 0.1, Colour(0, 1, 0));
    LightSource& light = add_area_light(2, 1, 100);
    light.jitter = 1;
    expect_colour(shadow_test(light), Colour(0.5, 0.5, 0.5));
    EXPECT_EQ(ctx.random_state, twin.random_state);

    light.jitter = 0;
    ctx.random_state = 4242;
    expect_colour(shadow_test(light), Colour(1, 1, 1));
    EXPECT_EQ(ctx.random_state, 4242u);
}

// A sample light at the lit point itself: nothing can lie between them, so
// it is unshadowed without a shadow ray, whose direction would not be a
// number. Samples 1 and 2 are tested against the probe and the light.
TEST_F(AreaLightTest, SampleAtTheLitPointIsUnshadowedWithoutATest) {
    testing::RayProbe& probe = add_probe();
    const LightSource& light = add_area_light(3, 1, 100);
    const Vector3 sample0(-2, 0, 10);
    double distance;
    Ray light_ray;
    Colour colour;
    light_ray_and_colour(light, distance, light_ray, sample0, colour);
    area_light_shadow(light, 0, distance, light_ray, sample0, colour, traced());
    expect_colour(colour, Colour(1, 1, 1));
    EXPECT_EQ(sampled(light), grid({0, 1, 2}, {0}));
    EXPECT_EQ(ctx.stats.shadow_ray_tests, 4);
    ASSERT_EQ(probe.seen.size(), 2u);
    for (const testing::SeenRay& r : probe.seen) EXPECT_NEAR(length(r.direction), 1.0, 1e-12);
}

// Shading tests an area light over its grid only at the qualities with area
// lights; below them, and for a light sampled with shadows off, it is a point
// light at its centre.
TEST_F(AreaLightTest, QualityDecidesBetweenTheGridAndTheCentre) {
    struct Case {
        int quality;
        long shadow_tests;
    };
    // Each sample tests both objects of the scene: the sphere and the light.
    for (const Case& c : {Case{2, 0}, Case{4, 2}, Case{5, 8}, Case{9, 8}}) {
        reset();
        options.quality_flags = quality_flags_for(c.quality);
        add_sphere({0, 0, -1}, 1.0, Colour(1, 1, 1));  // lit at the origin, normal (0, 0, 1)
        add_area_light(5, 5, 0);
        const Colour seen = trace({0, 0, 5}, {0, 0, -1});
        EXPECT_EQ(ctx.stats.shadow_ray_tests, c.shadow_tests) << "quality " << c.quality;
        EXPECT_NEAR(seen.red, 0.7, 1e-12) << "quality " << c.quality;
    }
}

}  // namespace
}  // namespace orv
