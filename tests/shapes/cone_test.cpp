#include "shapes/cone.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "shape_test_support.h"

namespace orv {
namespace {

using testing::all_hits;
using testing::make_ray;

// Sorting keeps the tests independent of the order in which sides and caps are reported.
std::vector<double> sorted_depths(const std::vector<Intersection>& hits) {
    std::vector<double> d = testing::depths_of(hits);
    std::sort(d.begin(), d.end());
    return d;
}

void expect_depths(const std::vector<double>& actual, const std::vector<double>& expected) {
    // ASSERT_EQ returns from this helper only, so a size mismatch skips the indexing below but
    // lets the calling test go on.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 1e-9) << i;
}

// A cylinder of radius r from (0, 0, 0) to (0, 0, 2) unless said otherwise.
std::unique_ptr<Cone> cylinder_of(double r, Vector3 base = {0, 0, 0}, Vector3 apex = {0, 0, 2}, bool open = false) {
    auto c = create_cylinder();
    c->base = base;
    c->apex = apex;
    c->base_radius = c->apex_radius = r;
    c->closed = open ? 0 : 1;
    // The frame is derived from the fields set above, so it has to be computed after the last of
    // them.
    compute_cylinder_frame(*c);
    return c;
}

std::unique_ptr<Cone> cone_of(Vector3 base, double base_radius, Vector3 apex, double apex_radius) {
    auto c = create_cone();
    c->base = base;
    c->base_radius = base_radius;
    c->apex = apex;
    c->apex_radius = apex_radius;
    compute_cone_frame(*c);
    return c;
}

class ConeTest : public ::testing::Test {
protected:
    TraceContext ctx;
};

TEST_F(ConeTest, CylinderSideHitsAcrossTheAxis) {
    auto c = cylinder_of(1);
    auto h = all_hits(*c, make_ray({-5, 0, 1}, {1, 0, 0}), ctx);
    expect_depths(sorted_depths(h), {4, 6});
    testing::expect_near(c->normal({-1, 0, 1}, ctx), {-1, 0, 0});
    EXPECT_NEAR(c->bbox_lower.z, 0.0, 1e-12);
    EXPECT_NEAR(c->bbox_lengths.z, 2.0, 1e-12);
    EXPECT_NEAR(c->bbox_lower.x, -1.0, 1e-12);
}

TEST_F(ConeTest, RaysFromInsideAndTangentRays) {
    auto c = cylinder_of(1);
    // From the axis: only the side ahead, or the cap ahead along the axis.
    expect_depths(sorted_depths(all_hits(*c, make_ray({0, 0, 1}, {1, 0, 0}), ctx)), {1});
    expect_depths(sorted_depths(all_hits(*c, make_ray({0, 0, 1}, {0, 0, 1}), ctx)), {1});
    // Touching the side along y = 1: the double root is reported twice, just
    // past it nothing.
    expect_depths(sorted_depths(all_hits(*c, make_ray({-5, 1, 1}, {1, 0, 0}), ctx)), {5, 5});
    EXPECT_TRUE(all_hits(*c, make_ray({-5, 1.001, 1}, {1, 0, 0}), ctx).empty());
    // From inside a cone, radius 1.5 at z = 1.
    auto k = cone_of({0, 0, 0}, 2, {0, 0, 2}, 1);
    expect_depths(sorted_depths(all_hits(*k, make_ray({0, 0, 1}, {0, 1, 0}), ctx)), {1.5});
}

TEST_F(ConeTest, ClosedCylinderSeenAlongItsAxisHitsBothCapsOpenOneNothing) {
    auto closed = cylinder_of(1);
    auto h = all_hits(*closed, make_ray({0.5, 0, -3}, {0, 0, 1}), ctx);
    expect_depths(sorted_depths(h), {3, 5});
    // h[0] may be either cap, so the depth picks the normal: 3 is the cap at z = 0 facing -z, 5
    // the one at z = 2 facing +z.
    testing::expect_near(closed->normal(h[0].point, ctx), {0, 0, h[0].depth < 4 ? -1.0 : 1.0});
    auto open = cylinder_of(1, {0, 0, 0}, {0, 0, 2}, true);
    EXPECT_TRUE(all_hits(*open, make_ray({0.5, 0, -3}, {0, 0, 1}), ctx).empty());
    // Through the side of the open one: side hits only.
    expect_depths(sorted_depths(all_hits(*open, make_ray({-5, 0, 1}, {1, 0, 0}), ctx)), {4, 6});
}

TEST_F(ConeTest, ConeSideNarrowsTowardsTheApex) {
    // Radius 2 at z = 0, radius 1 at z = 2: radius 1.5 at z = 1.
    auto c = cone_of({0, 0, 0}, 2, {0, 0, 2}, 1);
    EXPECT_EQ(c->cylinder, 0);
    // The value equals the narrow radius over the wide one, 1 / 2; the pointed cone further down
    // gives 0 / 1 = 0.
    EXPECT_NEAR(c->dist, 0.5, 1e-12);
    expect_depths(sorted_depths(all_hits(*c, make_ray({-5, 0, 1}, {1, 0, 0}), ctx)), {3.5, 6.5});
    // Caps: radius 2 at the base, 1 at the apex end.
    expect_depths(sorted_depths(all_hits(*c, make_ray({0.9, 0, -3}, {0, 0, 1}), ctx)), {3, 5});
    // Off the apex cap: the side, radius 1.5 at z = 1.
    expect_depths(sorted_depths(all_hits(*c, make_ray({1.5, 0, -3}, {0, 0, 1}), ctx)), {3, 4});
    EXPECT_TRUE(c->inside({0, 0, 1}, ctx));
    EXPECT_FALSE(c->inside({1.6, 0, 1}, ctx));
}

TEST_F(ConeTest, WideEndGivenSecondGivesTheSameSurface) {
    // Both describe one solid with its ends swapped. The slanted third ray enters through the cap
    // of radius 2 and leaves through the side.
    auto a = cone_of({0, 0, 0}, 2, {0, 0, 2}, 1);
    auto b = cone_of({0, 0, 2}, 1, {0, 0, 0}, 2);
    for (const Ray& ray : {make_ray({-5, 0, 1}, {1, 0, 0}), make_ray({1.5, 0, -3}, {0, 0, 1}),
                           make_ray({-3, 0.2, -1}, {1, 0.1, 0.6})})
        expect_depths(sorted_depths(all_hits(*a, ray, ctx)), sorted_depths(all_hits(*b, ray, ctx)));
}

TEST_F(ConeTest, EqualRadiiMakeACylinderCountedAsConeCyl) {
    auto c = cone_of({0, 0, 0}, 1, {0, 0, 2}, 1 - 1e-6);
    EXPECT_EQ(c->cylinder, 1);
    // The 1e-9 tolerance shows that the 1e-6 difference in radius is ignored: a real taper would
    // leave radius 1 - 5e-7 at z = 1 and move the first depth to 4.0000005.
    expect_depths(sorted_depths(all_hits(*c, make_ray({-5, 0, 1}, {1, 0, 0}), ctx)), {4, 6});
    EXPECT_EQ(ctx.stats.cone.tests, 1);
    EXPECT_EQ(ctx.stats.cone.succeeded, 2);  // one success per depth
}

TEST_F(ConeTest, PointedConeHasNoApexCapHits) {
    auto c = cone_of({0, 0, 0}, 1, {0, 0, 1}, 0);
    EXPECT_EQ(c->dist, 0.0);
    // Parallel to the axis from above: the side at radius 0.5 and the base
    // cap; the apex cap is a point the ray does not meet.
    auto h = all_hits(*c, make_ray({0.5, 0, 3}, {0, 0, -1}), ctx);
    expect_depths(sorted_depths(h), {2.5, 3});
}

TEST_F(ConeTest, OnTheSurfaceIsInsideBothTheSolidAndItsInverse) {
    auto c = cylinder_of(1);
    EXPECT_TRUE(c->inside({1, 0, 1}, ctx));
    EXPECT_FALSE(c->inside({1.1, 0, 1}, ctx));
    c->invert();
    // Inversion is not plain negation here: the surface point stays inside while the other points
    // change sides.
    EXPECT_TRUE(c->inside({1, 0, 1}, ctx));
    EXPECT_TRUE(c->inside({1.1, 0, 1}, ctx));
    EXPECT_FALSE(c->inside({0, 0, 1}, ctx));
}

TEST_F(ConeTest, CapNormalWinsNearTheCapPlane) {
    auto c = cylinder_of(1);
    // The point lies on the rim, where the radial normal (1, 0, 0) would fit as well; 1e-6 from
    // the cap plane is close enough for the cap to win.
    testing::expect_near(c->normal({1, 0, 2 - 1e-6}, ctx), {0, 0, 1});
}

TEST_F(ConeTest, TransformedCylinderReportsWorldDepths) {
    auto c = cylinder_of(1);
    c->transform(scaling_transform({2, 2, 2}));
    c->transform(rotation_transform({90, 0, 0}));  // axis along -y
    c->transform(translation_transform({0, 0, 5}));
    auto h = all_hits(*c, make_ray({0, -2, -5}, {0, 0, 1}), ctx);
    expect_depths(sorted_depths(h), {8, 12});
    testing::expect_near(c->normal({0, -2, 3}, ctx), {0, 0, -1}, 1e-9);
    testing::expect_near(c->normal({0, -2, 7}, ctx), {0, 0, 1}, 1e-9);
}

// The "cone" and "cylinder" blocks

class ConeSyntax : public testing::ShapeSyntax {};

TEST_F(ConeSyntax, ConeAndCylinderWithAndWithoutOpen) {
    auto c = read<Cone>("cone { <0, 0, 0>, 2, <0, 0, 2>, 1 }", &SceneReader::parse_cone);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->closed, 1);
    EXPECT_EQ(c->cylinder, 0);
    c = read<Cone>("cone { <0, 0, 0> 2 <0, 0, 2> 1 open translate x }", &SceneReader::parse_cone);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->closed, 0);
    EXPECT_NEAR(c->bbox_lower.x, -1.0, 1e-12);
    auto y = read<Cone>("cylinder { <0, 0, 0>, <0, 3, 0>, 0.5 open }", &SceneReader::parse_cylinder);
    ASSERT_TRUE(y);
    EXPECT_EQ(y->cylinder, 1);
    EXPECT_EQ(y->closed, 0);
    EXPECT_NEAR(y->bbox_lengths.y, 3.0, 1e-12);
    EXPECT_NEAR(y->bbox_lengths.x, 1.0, 1e-12);
}

TEST_F(ConeSyntax, CoincidentEndPointsEndTheRun) {
    struct Case {
        const char* text;
        ObjectPtr (SceneReader::*routine)();
        int column;  // of the closing brace, read when the shape is complete
        const char* message;
    } cases[] = {
        {"cylinder { <1, 1, 1>, <1, 1, 1>, 1 }", &SceneReader::parse_cylinder, 36,
         "Degenerate cylinder, base point = apex point\n"},
        {"cone { <1, 1, 1>, 2, <1, 1, 1>, 1 }", &SceneReader::parse_cone, 35, "Degenerate cone/cylinder\n"},
        {"cone { <1, 1, 1>, 1, <1, 1, 1>, 1 }", &SceneReader::parse_cone, 35,
         "Degenerate cylinder, base point = apex point\n"},
    };
    for (const Case& c : cases) {
        open(c.text);
        next_id();
        EXPECT_EQ(exit_code_of([&] { (reader.get()->*c.routine)(); }), 1) << c.text;
        EXPECT_NE(host.err.find(c.message), std::string::npos) << c.text << host.err;
        EXPECT_NE(host.log.find(error_at(1, c.column)), std::string::npos) << c.text << host.log;
    }
}

}  // namespace
}  // namespace orv
