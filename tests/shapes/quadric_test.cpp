#include "shapes/quadric.h"

#include <gtest/gtest.h>

#include "shape_test_support.h"

namespace orv {
namespace {

using testing::all_hits;
using testing::depths_of;
using testing::make_ray;

// x² + y² + z² - r².
std::unique_ptr<Quadric> sphere_quadric(double r) {
    auto q = create_quadric();
    q->constant = -r * r;
    // Writing coefficients into the fields leaves this flag to the caller. The parser sets it to 1
    // for square terms <1, 1, 0> and to 0 when all three are zero.
    q->non_zero_square_term = 1;
    return q;
}

class QuadricTest : public ::testing::Test {
protected:
    TraceContext ctx;
};

TEST_F(QuadricTest, SphereLikeQuadricIsHitTwiceFromOutsideOnceFromInside) {
    auto q = sphere_quadric(2);
    auto h = all_hits(*q, make_ray({0, 0, -5}, {0, 0, 1}), ctx);
    EXPECT_EQ(depths_of(h), (std::vector<double>{7, 3}));
    testing::expect_near(q->normal(h[1].point, ctx), {0, 0, -1});
    // From the centre the roots are 2 and -2, and only the one ahead of the origin is kept.
    EXPECT_EQ(depths_of(all_hits(*q, make_ray({0, 0, 0}, {0, 1, 0}), ctx)), (std::vector<double>{2}));
    // The counters count rays, not roots: two rays gave three hits, yet both fields read 2.
    EXPECT_EQ(ctx.stats.quadric.tests, 2);
    EXPECT_EQ(ctx.stats.quadric.succeeded, 2);
}

// A ray touching x² + y² + z² - 1 at (0, 1, 0): the discriminant is 0, both
// roots are 5, and the one point is pushed once.
TEST_F(QuadricTest, TangentRayPushesItsTouchingPointOnce) {
    auto q = sphere_quadric(1);
    EXPECT_EQ(depths_of(all_hits(*q, make_ray({-5, 1, 0}, {1, 0, 0}), ctx)), (std::vector<double>{5}));
    // At y = 1.001 the constant part is 1.002001 - 1 > 0, so the discriminant turns negative.
    EXPECT_TRUE(all_hits(*q, make_ray({-5, 1.001, 0}, {1, 0, 0}), ctx).empty());
}

TEST_F(QuadricTest, LinearQuadricIsAPlaneWithOneRoot) {
    auto q = create_quadric();
    q->square_terms = {0, 0, 0};
    q->terms = {0, 1, 0};  // y - 1
    q->constant = -1;
    EXPECT_EQ(depths_of(all_hits(*q, make_ray({0, 4, 0}, {0, -1, 0}), ctx)), (std::vector<double>{3}));
    EXPECT_TRUE(all_hits(*q, make_ray({0, 4, 0}, {1, 0, 0}), ctx).empty());  // parallel: b = 0
}

TEST_F(QuadricTest, RootsOutsideTheAcceptedDepthsAreDiscarded) {
    auto q = sphere_quadric(1);
    // The roots are 0.0005 and 2.0005. The near one falls below the smallest accepted depth, which
    // keeps a surface from hitting itself again.
    EXPECT_EQ(depths_of(all_hits(*q, make_ray({0, 0, -1.0005}, {0, 0, 1}), ctx)).size(), 1u);
    EXPECT_TRUE(all_hits(*q, make_ray({0, 0, -2e7}, {0, 0, 1}), ctx).empty());
    EXPECT_TRUE(all_hits(*q, make_ray({0, 3, -5}, {0, 0, 1}), ctx).empty());
}

TEST_F(QuadricTest, InverseFlipsTheValueTestAroundItsMargin) {
    auto q = sphere_quadric(1);
    const Vector3 near_surface(0, 0, std::sqrt(1.0005));  // value 0.0005
    const Vector3 outside(0, 0, std::sqrt(1.5));          // value 0.5
    // The margin is wider than 0.0005 and works in both directions, so a point this close counts
    // as inside before and after inversion.
    EXPECT_TRUE(q->inside(near_surface, ctx));
    EXPECT_FALSE(q->inside(outside, ctx));
    q->invert();
    EXPECT_TRUE(q->inside(near_surface, ctx));
    EXPECT_TRUE(q->inside(outside, ctx));
    EXPECT_FALSE(q->inside({0, 0, 0}, ctx));
}

TEST_F(QuadricTest, TranslationRewritesTheCoefficients) {
    auto q = sphere_quadric(1);
    q->transform(translation_transform({1, 0, 0}));
    EXPECT_NEAR(q->terms.x, -2.0, 1e-12);
    EXPECT_NEAR(q->constant, 0.0, 1e-12);
    EXPECT_NEAR(q->square_terms.x, 1.0, 1e-12);
    EXPECT_EQ(depths_of(all_hits(*q, make_ray({-5, 0, 0}, {1, 0, 0}), ctx)), (std::vector<double>{7, 5}));
}

// A cylinder x² + y² = 1 rotated and stretched holds the images of its
// points, and its normal is the image surface's.
TEST_F(QuadricTest, GeneralTransformGivesTheImageSurface) {
    auto q = create_quadric();
    q->square_terms = {1, 1, 0};
    q->constant = -1;
    q->non_zero_square_term = 1;
    const Transform t = scaling_transform(Vector3{2, 1, 1}) * rotation_transform(Vector3{0, 0, 90}) *
                        translation_transform(Vector3{0, 0, 3});
    q->transform(t);
    // The scaled axis x (radius 2) now points along y.
    const Vector3 image = transform_point({1, 0, 0}, t);  // (1,0,0) on the cylinder
    EXPECT_NEAR(q->evaluate(transform_point({0.6, 0.8, 7}, t)), 0.0, 1e-12);
    testing::expect_near(image, {0, 2, 3}, 1e-12);
    testing::expect_near(q->normal(image, ctx), {0, 1, 0});
    EXPECT_TRUE(q->inside({0, 1.9, 0}, ctx));
    EXPECT_FALSE(q->inside({1.1, 0, 0}, ctx));
}

TEST_F(QuadricTest, NormalWhereTheGradientVanishesIsX) {
    auto q = sphere_quadric(1);
    // The gradient at the centre is zero and has no direction to normalise, so a fixed unit vector
    // is returned.
    EXPECT_EQ(q->normal({0, 0, 0}, ctx), Vector3(1, 0, 0));
}

// The "quadric" block

class QuadricSyntax : public testing::ShapeSyntax {};

TEST_F(QuadricSyntax, ThreeVectorsAndAConstant) {
    auto q = read<Quadric>("quadric { <1, 1, 0>, <0, 0, 0>, <0, 0, 0>, -1 }", &SceneReader::parse_quadric);
    ASSERT_TRUE(q);
    EXPECT_EQ(q->square_terms, Vector3(1, 1, 0));
    EXPECT_EQ(q->constant, -1.0);
    EXPECT_EQ(q->non_zero_square_term, 1);
    EXPECT_EQ(q->bbox_lower, UNBOUNDED_LOWER);

    q = read<Quadric>("quadric { <0, 0, 0> <0, 0, 0> <0, 1, 0> 2 }", &SceneReader::parse_quadric);
    ASSERT_TRUE(q);
    EXPECT_EQ(q->non_zero_square_term, 0);
    EXPECT_EQ(q->terms, Vector3(0, 1, 0));
}

}  // namespace
}  // namespace orv
