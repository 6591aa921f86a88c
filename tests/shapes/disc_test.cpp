#include "shapes/disc.h"

#include <gtest/gtest.h>

#include <cmath>

#include "shape_test_support.h"

namespace orv {
namespace {

using testing::all_hits;
using testing::depths_of;
using testing::make_ray;

// A disc at the origin facing +y, radius r, hole h.
std::unique_ptr<Disc> disc_of(double r, double hole = 0.0) {
    auto d = create_disc();
    d->outer_radius_squared = r * r;
    d->inner_radius_squared = hole * hole;
    // create_disc leaves a box for radius 1, so the box has to be recomputed once the radii
    // change.
    d->compute_disc_bbox();
    return d;
}

class DiscTest : public ::testing::Test {
protected:
    TraceContext ctx;
};

TEST_F(DiscTest, CreationDefaultsAreTheUnitDiscFacingUp) {
    auto d = create_disc();
    EXPECT_EQ(d->normal_vector, Vector3(0, 1, 0));
    EXPECT_EQ(d->outer_radius_squared, 1.0);
    EXPECT_EQ(d->inner_radius_squared, 0.0);
    // The box reaches 1e-5 to either side of the plane, which gives the flat disc's box some
    // thickness.
    EXPECT_EQ(d->bbox_lower, Vector3(-1, -1e-5, -1));
    EXPECT_EQ(d->bbox_lengths, Vector3(2, 2e-5, 2));
}

TEST_F(DiscTest, HitsInsideTheRingOnlyRimsIncluded) {
    auto d = disc_of(2, 1);
    struct Case {
        double x;
        bool hit;
    } cases[] = {{0, false}, {0.99, false}, {1, true}, {1.5, true}, {2, true}, {2.01, false}};
    for (const Case& c : cases) {
        auto h = all_hits(*d, make_ray({c.x, 3, 0}, {0, -1, 0}), ctx);
        EXPECT_EQ(h.size(), c.hit ? 1u : 0u) << c.x;
        if (!h.empty()) {
            EXPECT_DOUBLE_EQ(h[0].depth, 3.0) << c.x;
        }
    }
    // Each of the six rays counts as a test, hit or not; only x = 1, 1.5 and 2 succeed.
    EXPECT_EQ(ctx.stats.disc.tests, 6);
    EXPECT_EQ(ctx.stats.disc.succeeded, 3);
}

TEST_F(DiscTest, MissesInItsPlaneBehindAndTooClose) {
    auto d = disc_of(2);
    EXPECT_TRUE(all_hits(*d, make_ray({-5, 0, 0}, {1, 0, 0}), ctx).empty());       // in the plane
    EXPECT_TRUE(all_hits(*d, make_ray({0, 3, 0}, {0, 1, 0}), ctx).empty());        // pointing away
    EXPECT_TRUE(all_hits(*d, make_ray({0, 0.0005, 0}, {0, -1, 0}), ctx).empty());  // closer than 0.001
    // With the hole larger than the disc no point can qualify: 0.5 lies within the hole and 1.5
    // beyond the outer rim.
    auto big_hole = disc_of(1, 2);
    EXPECT_TRUE(all_hits(*big_hole, make_ray({0.5, 3, 0}, {0, -1, 0}), ctx).empty());
    EXPECT_TRUE(all_hits(*big_hole, make_ray({1.5, 3, 0}, {0, -1, 0}), ctx).empty());
}

// A plane offset that is not a number (a centre of 0/0) gives depths that
// are not numbers: they are no hits and no successes.
TEST_F(DiscTest, DepthThatIsNotANumberMisses) {
    auto d = disc_of(2);
    // Ordered comparisons with NaN are false, so a check that merely rejects depths below a limit
    // would let this one through.
    d->plane_offset = std::nan("");
    EXPECT_TRUE(all_hits(*d, make_ray({0, 3, 0}, {0, -1, 0}), ctx).empty());
    EXPECT_EQ(ctx.stats.disc.succeeded, 0);
}

TEST_F(DiscTest, ScaledDiscReportsWorldDepths) {
    auto d = disc_of(1);
    d->transform(scaling_transform({2, 2, 2}));
    auto h = all_hits(*d, make_ray({1.5, 10, 0}, {0, -1, 0}), ctx);
    ASSERT_EQ(h.size(), 1u);
    EXPECT_NEAR(h[0].depth, 10.0, 1e-12);
    testing::expect_near(h[0].point, {1.5, 0, 0});
    EXPECT_NEAR(d->bbox_lengths.x, 4.0, 1e-12);
}

TEST_F(DiscTest, InsideIsTheHalfSpaceBehindWhateverTheRadii) {
    auto d = disc_of(1);
    EXPECT_TRUE(d->inside({100, -1, 0}, ctx));
    EXPECT_FALSE(d->inside({0, 0, 0}, ctx));  // on the plane: in neither
    EXPECT_FALSE(d->inside({0, 1, 0}, ctx));
    d->invert();
    EXPECT_TRUE(d->inside({100, 1, 0}, ctx));
    EXPECT_FALSE(d->inside({0, 0, 0}, ctx));
    EXPECT_FALSE(d->inside({0, -1, 0}, ctx));
}

TEST_F(DiscTest, RotationTurnsTheNormal) {
    auto d = disc_of(1);
    d->transform(rotation_transform({0, 0, -90}));  // +y turns to +x
    testing::expect_near(d->normal({0, 0, 0}, ctx), {1, 0, 0});
    auto h = all_hits(*d, make_ray({-4, 0.5, 0}, {1, 0, 0}), ctx);
    ASSERT_EQ(h.size(), 1u);
    EXPECT_NEAR(h[0].depth, 4.0, 1e-12);
}

// The "disc" block

class DiscSyntax : public testing::ShapeSyntax {};

TEST_F(DiscSyntax, HoleRadiusIsOptional) {
    auto d = read<Disc>("disc { <0, 1, 0>, <0, 0, 2>, 3 }", &SceneReader::parse_disc);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->normal_vector, Vector3(0, 0, 1));
    EXPECT_EQ(d->outer_radius_squared, 9.0);
    EXPECT_EQ(d->inner_radius_squared, 0.0);
    EXPECT_EQ(d->plane_offset, 0.0);
    EXPECT_EQ(d->bbox_lower, Vector3(-3, -2, -3));
    EXPECT_EQ(d->bbox_lengths, Vector3(6, 6, 6));

    d = read<Disc>("disc { <0, 0, 1>, z, 3, 1 translate <1, 0, 0> }", &SceneReader::parse_disc);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->inner_radius_squared, 1.0);
    EXPECT_EQ(d->plane_offset, -1.0);
    EXPECT_EQ(d->bbox_lower.x, -2.0);
}

TEST_F(DiscSyntax, AngleBracketAfterTheRadiusIsNoHoleRadius) {
    open("disc { <0, 0, 0>, y, 1 <1, 2, 3> }");
    next_id();
    EXPECT_EQ(exit_code_of([&] { reader->parse_disc(); }), 1);
}

TEST_F(DiscSyntax, ZeroNormalEndsTheRunAtItsLine) {
    open("\n\ndisc { <0, 0, 0>, <0, 0, 0>, 1 }");
    next_id();
    EXPECT_EQ(exit_code_of([&] { reader->parse_disc(); }), 1);
    EXPECT_NE(host.log.find(error_at(3, 28)), std::string::npos) << host.log;
    EXPECT_NE(host.err.find("Disc normal vector must not be zero"), std::string::npos) << host.err;
}

}  // namespace
}  // namespace orv
