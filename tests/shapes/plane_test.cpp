#include "shapes/plane.h"

#include <gtest/gtest.h>

#include <cmath>

#include "shape_test_support.h"

namespace orv {
namespace {

using testing::all_hits;
using testing::make_ray;

// The offset is the distance negated: the plane y = 1 has normal (0, 1, 0) and plane_offset -1, so
// a point at height 1 gives 1 - 1 = 0. The normal is made unit length, so the distance is in world
// units whatever length the caller passes.
std::unique_ptr<Plane> plane_of(const Vector3& normal, double distance) {
    auto p = create_plane();
    p->normal_vector = normalize(normal);
    p->plane_offset = -distance;
    return p;
}

class PlaneTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so the counters start afresh and a test can
    // expect absolute counts.
    TraceContext ctx;
};

TEST_F(PlaneTest, CreationDefaultsAreTheUnboundedPlaneYZero) {
    auto p = create_plane();
    EXPECT_FALSE(p->type);
    EXPECT_EQ(p->normal_vector, Vector3(0, 1, 0));
    EXPECT_EQ(p->plane_offset, 0.0);
    EXPECT_EQ(p->bbox_lower, UNBOUNDED_LOWER);
    EXPECT_EQ(p->bbox_lengths, UNBOUNDED_LENGTHS);
}

TEST_F(PlaneTest, RayFromAboveHitsAtTheGeometricDepth) {
    auto p = plane_of({0, 1, 0}, 1);
    // From (0, 5, 0) at 45 degrees down: 4 units of height, 4√2 of path.
    auto h = all_hits(*p, make_ray({0, 5, 0}, {1, -1, 0}), ctx);
    ASSERT_EQ(h.size(), 1u);
    EXPECT_NEAR(h[0].depth, 4 * std::sqrt(2.0), 1e-12);
    testing::expect_near(h[0].point, {4, 1, 0});
    EXPECT_EQ(h[0].object, p.get());
    EXPECT_EQ(p->normal(h[0].point, ctx), Vector3(0, 1, 0));
    EXPECT_EQ(ctx.stats.plane.tests, 1);
    EXPECT_EQ(ctx.stats.plane.succeeded, 1);
}

TEST_F(PlaneTest, MissesParallelStartingOnAndTooFar) {
    // By geometry, the nearly parallel ray would come down 4 units only after about 4 / 1e-9 = 4e9
    // of path, and the last one after about 2e7. Both lie past 1e7.
    struct Case {
        const char* name;
        Vector3 origin, direction;
    } cases[] = {
        {"parallel above", {0, 5, 0}, {1, 0, 0}},
        {"in the plane", {0, 1, 0}, {0, 0, 1}},
        {"nearly parallel", {0, 5, 0}, {1, -1e-9, 0}},
        {"starting on it", {0, 1, 0}, {0, -1, 0}},
        {"pointing away", {0, 5, 0}, {0, 1, 0}},
        {"beyond 1e7", {0, 2e7, 0}, {0, -1, 0}},
    };
    for (const Case& c : cases) {
        // A context for each case, so that a success counted in one cannot show up in the next.
        TraceContext local;
        auto p = plane_of({0, 1, 0}, 1);
        EXPECT_TRUE(all_hits(*p, make_ray(c.origin, c.direction), local).empty()) << c.name;
        EXPECT_EQ(local.stats.plane.succeeded, 0) << c.name;
    }
}

// A distance that is not a number (a scene may write 0/0) gives depths that
// are not numbers: they are no hits and no successes.
TEST_F(PlaneTest, DepthThatIsNotANumberMisses) {
    auto p = plane_of({0, 1, 0}, std::nan(""));
    EXPECT_TRUE(all_hits(*p, make_ray({0, 5, 0}, {0, -1, 0}), ctx).empty());
    // The ray still counts as tested; only the success is withheld.
    EXPECT_EQ(ctx.stats.plane.tests, 1);
    EXPECT_EQ(ctx.stats.plane.succeeded, 0);
}

TEST_F(PlaneTest, InsideIsBehindTheNormalWithTolerance) {
    auto p = plane_of({0, 1, 0}, 1);
    EXPECT_TRUE(p->inside({0, 0, 0}, ctx));
    EXPECT_TRUE(p->inside({0, 1, 0}, ctx));         // on the plane
    EXPECT_TRUE(p->inside({0, 1 + 1e-9, 0}, ctx));  // within the tolerance
    EXPECT_FALSE(p->inside({0, 1.5, 0}, ctx));
    // Inverting negates the normal and the offset together, so the surface stays put and the sides
    // change places: at y = 1.5 the sum is now -1.5 + 1 = -0.5, which is inside.
    p->invert();
    EXPECT_EQ(p->normal_vector, Vector3(0, -1, 0));
    EXPECT_EQ(p->plane_offset, 1.0);
    EXPECT_TRUE(p->inside({0, 1.5, 0}, ctx));
    EXPECT_FALSE(p->inside({0, 0, 0}, ctx));
}

TEST_F(PlaneTest, TransformationsMoveThePlane) {
    auto p = plane_of({1, 0, 0}, 1);
    p->transform(scaling_transform({2, 1, 1}));  // x = 1 becomes x = 2
    EXPECT_EQ(p->normal_vector, Vector3(1, 0, 0));
    EXPECT_DOUBLE_EQ(p->plane_offset, -2.0);
    p->transform(translation_transform({1, 5, 5}));  // x = 3
    EXPECT_DOUBLE_EQ(p->plane_offset, -3.0);
    p->transform(rotation_transform({0, 0, 90}));  // y = 3
    testing::expect_near(p->normal_vector, {0, 1, 0});
    EXPECT_DOUBLE_EQ(p->plane_offset, -3.0);
}

// Any matrix carries the plane to its image with a unit normal: the plane
// y = 1, sheared and moved, holds the images of its points.
TEST_F(PlaneTest, GeneralTransformGivesTheImageOfThePlane) {
    auto p = plane_of({0, 1, 0}, 1);
    const Transform t = scaling_transform(Vector3{3, 2, 1}) * rotation_transform(Vector3{30, 10, 0}) *
                        translation_transform(Vector3{1, 2, 3});
    p->transform(t);
    EXPECT_NEAR(length(p->normal_vector), 1.0, 1e-12);
    for (const Vector3& q : {Vector3(0, 1, 0), Vector3(5, 1, -2), Vector3(-3, 1, 7)}) {
        const Vector3 image = transform_point(q, t);
        EXPECT_NEAR(dot(p->normal_vector, image) + p->plane_offset, 0.0, 1e-9);
    }
    EXPECT_FALSE(p->inside(transform_point({0, 3, 0}, t), ctx));
    EXPECT_TRUE(p->inside(transform_point({0, -3, 0}, t), ctx));
}

TEST_F(PlaneTest, CopyIsIndependent) {
    auto p = plane_of({0, 0, 1}, 2);
    ObjectPtr c = p->copy();
    c->transform(translation_transform({0, 0, 1}));
    EXPECT_EQ(p->plane_offset, -2.0);
    EXPECT_EQ(static_cast<Plane&>(*c).plane_offset, -3.0);
}

// The "plane" block

class PlaneSyntax : public testing::ShapeSyntax {};

TEST_F(PlaneSyntax, NormalIsNormalisedAndTheDistanceIsNot) {
    for (const char* text : {"plane { <0, 2, 0>, 1 }", "plane { <0, 2, 0> 1 }", "plane { y, 1 }"}) {
        auto p = read<Plane>(text, &SceneReader::parse_plane);
        ASSERT_TRUE(p) << text;
        EXPECT_EQ(p->normal_vector, Vector3(0, 1, 0)) << text;
        EXPECT_EQ(p->plane_offset, -1.0) << text;
    }
}

TEST_F(PlaneSyntax, ModifiersApplyInOrder) {
    auto p = read<Plane>("plane { x, 1 translate <1, 0, 0> rotate <0, 0, 90> inverse }", &SceneReader::parse_plane);
    ASSERT_TRUE(p);
    testing::expect_near(p->normal_vector, {0, -1, 0});
    EXPECT_DOUBLE_EQ(p->plane_offset, 2.0);
}

TEST_F(PlaneSyntax, ZeroNormalEndsTheRunAtItsLine) {
    open("\nplane { <0, 0, 0>, 1 }");
    next_id();
    EXPECT_EQ(exit_code_of([&] { reader->parse_plane(); }), 1);
    EXPECT_NE(host.log.find(error_at(2, 18)), std::string::npos) << host.log;
    EXPECT_NE(host.err.find("Plane normal vector must not be zero"), std::string::npos) << host.err;
}

}  // namespace
}  // namespace orv
