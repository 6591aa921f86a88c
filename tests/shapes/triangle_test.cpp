#include "shapes/triangle.h"

#include <gtest/gtest.h>

#include "shape_test_support.h"

namespace orv {
namespace {

using testing::all_hits;
using testing::depths_of;
using testing::make_ray;

std::unique_ptr<Triangle> triangle_of(const Vector3& a, const Vector3& b, const Vector3& c) {
    auto t = create_triangle();
    t->vertex1 = a;
    t->vertex2 = b;
    t->vertex3 = c;
    compute_triangle(*t);
    return t;
}

std::unique_ptr<SmoothTriangle> smooth_of(const Vector3& a, const Vector3& na, const Vector3& b, const Vector3& nb,
                                          const Vector3& c, const Vector3& nc) {
    auto t = create_smooth_triangle();
    t->vertex1 = a;
    t->normal1 = normalize(na);
    t->vertex2 = b;
    t->normal2 = normalize(nb);
    t->vertex3 = c;
    t->normal3 = normalize(nc);
    compute_triangle(*t);
    return t;
}

// The triangle (0,0,0), (2,0,0), (0,2,0) in the plane z = 0.
std::unique_ptr<Triangle> unit_triangle() { return triangle_of({0, 0, 0}, {2, 0, 0}, {0, 2, 0}); }

class TriangleTest : public ::testing::Test {
protected:
    bool hits_at(const SceneObject& t, double x, double y) {
        return !all_hits(t, make_ray({x, y, -5}, {0, 0, 1}), ctx).empty();
    }
    TraceContext ctx;
};

TEST_F(TriangleTest, KindsArePatchesAndSmoothOnesUncullLights) {
    EXPECT_EQ(create_triangle()->type, ObjectFlag::patch);
    EXPECT_EQ(create_smooth_triangle()->type, ObjectFlag::patch | ObjectFlag::unculled_lights);
}

// Lights behind a bumpy flat triangle are not culled: the flag alone does
// not make it smooth.
TEST_F(TriangleTest, FlatTriangleWithUnculledLightsStaysFlat) {
    auto t = unit_triangle();
    t->type |= ObjectFlag::unculled_lights;
    t->transform(scaling_transform({1, 2, 1}));
    EXPECT_TRUE(hits_at(*t, 0.5, 3.0));
    EXPECT_EQ(std::fabs(t->normal({0.5, 0.5, 0}, ctx).z), 1.0);
}

TEST_F(TriangleTest, SetupGivesPlaneAxisAndBox) {
    auto t = unit_triangle();
    EXPECT_EQ(t->degenerate, 0);
    EXPECT_EQ(std::fabs(t->normal_vector.z), 1.0);
    EXPECT_EQ(t->plane_offset, 0.0);
    EXPECT_EQ(t->dominant_axis(), 2);
    EXPECT_EQ(t->bbox_lower, Vector3(0, 0, 0));
    EXPECT_EQ(t->bbox_lengths, Vector3(2 + 1e-5, 2 + 1e-5, 1e-5));
}

TEST_F(TriangleTest, SilhouetteEdgesAndVerticesCount) {
    auto t = unit_triangle();
    struct Case {
        double x, y;
        bool hit;
    } cases[] = {{0.5, 0.5, true}, {1, 1, true},  {0, 0, true},    {2, 0, true},    {0, 1, true},
                 {1.01, 1, false}, {-0.01, 1, false}, {1, -0.01, false}, {3, 3, false}};
    for (const Case& c : cases) EXPECT_EQ(hits_at(*t, c.x, c.y), c.hit) << c.x << ", " << c.y;
    auto h = all_hits(*t, make_ray({0.5, 0.5, -5}, {0, 0, 1}), ctx);
    ASSERT_EQ(h.size(), 1u);
    EXPECT_DOUBLE_EQ(h[0].depth, 5.0);
    EXPECT_EQ(h[0].object, t.get());
}

TEST_F(TriangleTest, EitherWindingGivesTheSameHits) {
    auto a = unit_triangle();
    auto b = triangle_of({0, 2, 0}, {2, 0, 0}, {0, 0, 0});
    for (double x = -0.25; x < 2.3; x += 0.25)
        for (double y = -0.25; y < 2.3; y += 0.25) EXPECT_EQ(hits_at(*a, x, y), hits_at(*b, x, y)) << x << "," << y;
}

TEST_F(TriangleTest, NearlyParallelAndTooCloseRaysMiss) {
    auto t = unit_triangle();
    EXPECT_TRUE(all_hits(*t, make_ray({-1, 0.5, 0.0005}, {1, 0, -0.0004}), ctx).empty());  // |N · D| < 0.001
    EXPECT_TRUE(all_hits(*t, make_ray({0.5, 0.5, -0.0005}, {0, 0, 1}), ctx).empty());     // closer than 0.001
    EXPECT_TRUE(all_hits(*t, make_ray({0.5, 0.5, 5}, {0, 0, 1}), ctx).empty());           // behind
}

TEST_F(TriangleTest, DegenerateTriangleIsNeverHitAndIgnoresTransformations) {
    auto t = triangle_of({0, 0, 0}, {1, 1, 1}, {2, 2, 2});
    EXPECT_EQ(t->degenerate, 1);
    EXPECT_FALSE(hits_at(*t, 1, 1));
    t->transform(translation_transform({1, 0, 0}));
    t->transform(scaling_transform({2, 2, 2}));
    EXPECT_EQ(t->vertex2, Vector3(1, 1, 1));
    EXPECT_EQ(ctx.stats.triangle.tests, 1);
    EXPECT_EQ(ctx.stats.triangle.succeeded, 0);
}

// Corners so far out that the plane's normal overflows span no usable
// plane: the triangle is degenerate rather than hit at a depth that is not a
// number.
TEST_F(TriangleTest, OverflowingCornersMakeADegenerateTriangle) {
    auto t = triangle_of({0, 0, 0}, {1e200, 0, 0}, {0, 1e200, 0});
    EXPECT_EQ(t->degenerate, 1);
    EXPECT_TRUE(all_hits(*t, make_ray({0.5, 0.5, -5}, {0, 0, 1}), ctx).empty());
}

TEST_F(TriangleTest, InverseChangesNothingAndNothingIsInside) {
    auto t = unit_triangle();
    const Vector3 n = t->normal_vector;
    t->invert();
    EXPECT_EQ(t->normal_vector, n);
    EXPECT_FALSE(t->inside({0.5, 0.5, 0}, ctx));
    EXPECT_TRUE(hits_at(*t, 0.5, 0.5));
}

TEST_F(TriangleTest, MirroringScaleKeepsItVisible) {
    auto t = unit_triangle();
    t->transform(scaling_transform({-1, 1, 1}));
    EXPECT_TRUE(hits_at(*t, -0.5, 0.5));
    EXPECT_FALSE(hits_at(*t, 0.5, 0.5));
    t->transform(rotation_transform({0, 90, 0}));  // now in the plane x = 0
    EXPECT_EQ(t->dominant_axis(), 0);
    EXPECT_FALSE(all_hits(*t, make_ray({-5, 0.5, -0.5}, {1, 0, 0}), ctx).empty() &&
                 all_hits(*t, make_ray({-5, 0.5, 0.5}, {1, 0, 0}), ctx).empty());
}

TEST_F(TriangleTest, SmoothNormalAtAVertexAndOnTheOppositeEdge) {
    auto t = smooth_of({0, 0, 0}, {0, 0, 1}, {2, 0, 0}, {1, 0, 1}, {0, 2, 0}, {0, 1, 1});
    // Whatever the setup swapped, every vertex keeps its own normal.
    for (const Vector3& v : {Vector3(0, 0, 0), Vector3(2, 0, 0), Vector3(0, 2, 0)}) {
        const Vector3 n = t->normal(v, ctx);
        const Vector3 expected = v == t->vertex1 ? t->normal1 : v == t->vertex2 ? t->normal2 : t->normal3;
        testing::expect_near(n, expected, 1e-9);
    }
    testing::expect_near(t->normal({0, 0, 0}, ctx), {0, 0, 1});
    // Halfway between (2,0,0) and (0,2,0): the normalised mean of their normals.
    testing::expect_near(t->normal({1, 1, 0}, ctx), normalize(Vector3(1, 1, 2)), 1e-9);
}

TEST_F(TriangleTest, SmoothNormalAtTheCentreMixesAllThree) {
    auto t = smooth_of({0, 0, 0}, {0, 0, 1}, {3, 0, 0}, {1, 0, 1}, {0, 3, 0}, {0, 1, 1});
    // At the centroid each barycentric weight is 1/3.
    const Vector3 sum = normalize(Vector3(0, 0, 1)) + normalize(Vector3(1, 0, 1)) + normalize(Vector3(0, 1, 1));
    testing::expect_near(t->normal({1, 1, 0}, ctx), normalize(sum), 1e-9);
}

// Opposed vertex normals can cancel where they are mixed; the surface
// then falls back to the triangle's own plane normal instead of a normal of
// not-a-numbers.
TEST_F(TriangleTest, SmoothNormalsThatCancelGiveThePlaneNormal) {
    // Chosen so that the setup swaps nothing and the weights come out exact.
    auto t = smooth_of({0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 0, 1}, {1, 2, 0}, {0, 0, -1});
    ASSERT_EQ(t->vertex1, Vector3(0, 0, 0));
    // The middle of the edge vertex2-vertex3 mixes their normals half and half.
    const Vector3 n = t->normal({1, 1, 0}, ctx);
    testing::expect_near(n, t->normal_vector);
}

TEST_F(TriangleTest, SmoothNormalsFollowTransformations) {
    auto t = smooth_of({0, 0, 0}, {0, 0, 1}, {2, 0, 0}, {1, 0, 1}, {0, 2, 0}, {0, 1, 1});
    t->transform(translation_transform({0, 0, 5}));
    testing::expect_near(t->normal({0, 0, 5}, ctx), {0, 0, 1});
    t->transform(rotation_transform({90, 0, 0}));  // (0, 0, 5) goes to (0, -5, 0), +z to -y
    testing::expect_near(t->normal({0, -5, 0}, ctx), {0, -1, 0});
    // A non-uniform scale turns a slanted vertex normal as the surface turns.
    auto s = smooth_of({0, 0, 0}, {1, 0, 1}, {2, 0, 0}, {1, 0, 1}, {0, 2, 0}, {1, 0, 1});
    s->transform(scaling_transform({2, 1, 1}));
    testing::expect_near(s->normal({0, 0, 0}, ctx), normalize(Vector3(0.5, 0, 1)));
}

// The "triangle" and "smooth_triangle" blocks

class TriangleSyntax : public testing::ShapeSyntax {};

TEST_F(TriangleSyntax, VerticesWithOrWithoutCommas) {
    for (const char* text : {"triangle { <0, 0, 0>, <2, 0, 0>, <0, 2, 0> }", "triangle { <0, 0, 0> <2, 0, 0> <0, 2, 0> }"}) {
        auto t = read<Triangle>(text, &SceneReader::parse_triangle);
        ASSERT_TRUE(t) << text;
        EXPECT_EQ(t->degenerate, 0) << text;
        EXPECT_EQ(t->dominant_axis(), 2) << text;
    }
}

TEST_F(TriangleSyntax, SmoothTriangleNormalsAreNormalised) {
    auto t = read<SmoothTriangle>(
        "smooth_triangle { <0, 0, 0>, <0, 0, 3>, <2, 0, 0>, <0, 0, 2>, <0, 2, 0>, <0, 0, 1> }", &SceneReader::parse_smooth_triangle);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->normal1, Vector3(0, 0, 1));
    EXPECT_EQ(t->normal2, Vector3(0, 0, 1));
    EXPECT_EQ(t->degenerate, 0);
}

TEST_F(TriangleSyntax, DegenerateTrianglesAreReportedWithTheirLineAndKept) {
    struct Case {
        const char* text;
        ObjectPtr (SceneReader::*routine)();
    } cases[] = {
        {"\ntriangle { <0, 0, 0>, <1, 1, 1>, <1, 1, 1> }", &SceneReader::parse_triangle},
        {"\nsmooth_triangle { <0, 0, 0>, y, <1, 0, 0>, <0, 0, 0>, <0, 0, 1>, y }", &SceneReader::parse_smooth_triangle},
    };
    for (const Case& c : cases) {
        open(c.text);
        next_id();
        ObjectPtr object = (reader.get()->*c.routine)();
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(static_cast<Triangle&>(*object).degenerate, 1) << c.text;
        EXPECT_NE(host.out.find("Degenerate triangle on line 2.  Please remove.\n"), std::string::npos) << host.out;
    }
}

}  // namespace
}  // namespace orv
