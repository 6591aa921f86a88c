#include "shapes/sphere.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/trace_context.h"
#include "scene/keywords.h"
#include "support/language_session.h"

namespace orv {
namespace {

Ray make_ray(const Vector3& origin, const Vector3& direction) {
    Ray ray;
    ray.origin = origin;
    // A unit direction makes each depth a distance, which the expected numbers below rely on.
    ray.direction = normalize(direction);
    return ray;
}

std::unique_ptr<Sphere> sphere_at(const Vector3& center, double radius) {
    auto s = create_sphere();
    s->center = center;
    // The radius goes last because set_radius also derives the box, and that needs the final
    // centre.
    s->set_radius(radius);
    return s;
}

class SphereTest : public ::testing::Test {
protected:
    // All hits of the ray, in the order pushed.
    std::vector<Intersection> hits(const SceneObject& object, const Ray& ray) {
        // The stack is local and gone on return, so the hits are copied out into a vector.
        PooledIStack stack(ctx.istacks);
        std::vector<Intersection> out;
        if (object.all_intersections(ray, *stack, ctx))
            for (unsigned i = 0; i < stack->size(); ++i) out.push_back(stack->at(i));
        return out;
    }

    TraceContext ctx;
};

TEST_F(SphereTest, CreationDefaultsAreAUnitSphereAtTheOrigin) {
    auto s = create_sphere();
    EXPECT_FALSE(s->type);
    EXPECT_FALSE((s->trans != nullptr));
    EXPECT_EQ(s->center, Vector3(0, 0, 0));
    EXPECT_EQ(s->radius, 1.0);
    EXPECT_EQ(s->radius_squared(), 1.0);
    EXPECT_EQ(s->inverse_radius(), 1.0);
    EXPECT_EQ(s->inverted, 0);
    EXPECT_EQ(s->no_shadow, 0);
    EXPECT_EQ(s->bbox_lower, UNBOUNDED_LOWER);
}

TEST_F(SphereTest, RadiusSetsDerivedValuesAndBox) {
    auto s = sphere_at({1, 2, 3}, 2.0);
    EXPECT_EQ(s->radius_squared(), 4.0);
    EXPECT_EQ(s->inverse_radius(), 0.5);
    EXPECT_EQ(s->bbox_lower, Vector3(-1, 0, 1));
    EXPECT_EQ(s->bbox_lengths, Vector3(4, 4, 4));
}

TEST_F(SphereTest, RayFromOutsideHitsBothRootsFarFirst) {
    auto s = sphere_at({0, 0, 10}, 2.0);
    auto h = hits(*s, make_ray({0, 0, 0}, {0, 0, 1}));
    ASSERT_EQ(h.size(), 2u);
    EXPECT_DOUBLE_EQ(h[0].depth, 12.0);
    EXPECT_DOUBLE_EQ(h[1].depth, 8.0);
    EXPECT_EQ(h[1].point, Vector3(0, 0, 8));
    EXPECT_EQ(h[1].object, s.get());
    // The hit is pushed without a normal; one has to be asked for through normal().
    EXPECT_EQ(h[1].normal_valid, 0);
    EXPECT_EQ(ctx.stats.sphere.tests, 1);
    EXPECT_EQ(ctx.stats.sphere.succeeded, 1);
}

TEST_F(SphereTest, RayFromInsideYieldsOnlyTheFarRoot) {
    auto s = sphere_at({0, 0, 0}, 3.0);
    double t1, t2;
    // From z = 1 inside radius 3 the roots are 2 and -4. The rejected one is replaced by the
    // other, so t1 equals t2, and that equality is why hits sees one entry instead of two.
    ASSERT_TRUE(intersect_sphere(make_ray({0, 0, 1}, {0, 0, 1}), *s, t1, t2, ctx));
    EXPECT_DOUBLE_EQ(t1, 2.0);
    EXPECT_EQ(t1, t2);
    auto h = hits(*s, make_ray({0, 0, 1}, {0, 0, 1}));
    ASSERT_EQ(h.size(), 1u);
    EXPECT_DOUBLE_EQ(h[0].depth, 2.0);
}

struct MissCase {
    const char* name;
    Vector3 center;
    double radius;
    Vector3 origin, direction;
};

TEST_F(SphereTest, MissesAndCountsOnlyTheTest) {
    const MissCase cases[] = {
        {"pointing away", {0, 0, 10}, 2.0, {0, 0, 0}, {0, 0, -1}},
        {"tangent", {0, 1, 10}, 1.0, {0, 0, 0}, {0, 0, 1}},
        {"passing by", {0, 5, 10}, 1.0, {0, 0, 0}, {0, 0, 1}},
        {"both roots beyond 1e7", {0, 0, 2e7}, 1.0, {0, 0, 0}, {0, 0, 1}},
    };
    for (const MissCase& c : cases) {
        // A fresh context per case lets the counters be compared with 1 and 0 instead of running
        // totals. The tangent case has its centre exactly one radius from the ray and counts as a
        // miss, unlike a tangent quadric.
        TraceContext local;
        auto s = sphere_at(c.center, c.radius);
        double t1, t2;
        EXPECT_FALSE(intersect_sphere(make_ray(c.origin, c.direction), *s, t1, t2, local)) << c.name;
        EXPECT_EQ(local.stats.sphere.tests, 1) << c.name;
        EXPECT_EQ(local.stats.sphere.succeeded, 0) << c.name;
    }
}

TEST_F(SphereTest, RootBeyondLimitIsReplacedByTheNearOne) {
    // The roots are 1e7 + 10 and 1e7 - 10, on either side of the depth limit, so only the near one
    // is pushed.
    auto s = sphere_at({0, 0, 1e7}, 10.0);
    auto h = hits(*s, make_ray({0, 0, 0}, {0, 0, 1}));
    ASSERT_EQ(h.size(), 1u);
    EXPECT_DOUBLE_EQ(h[0].depth, 1e7 - 10.0);
}

TEST_F(SphereTest, UniformScaleKeepsTheSphere) {
    auto s = sphere_at({1, 0, 0}, 1.0);
    s->transform(scaling_transform({2, 2, 2}));
    EXPECT_FALSE((s->trans != nullptr));
    EXPECT_EQ(s->center, Vector3(2, 0, 0));
    EXPECT_EQ(s->radius, 2.0);
    EXPECT_EQ(s->radius_squared(), 4.0);
    EXPECT_EQ(s->inverse_radius(), 0.5);
    EXPECT_EQ(s->bbox_lower, Vector3(0, -2, -2));
    EXPECT_EQ(s->bbox_lengths, Vector3(4, 4, 4));
}

TEST_F(SphereTest, NegativeUniformScaleKeepsAProperBox) {
    auto s = sphere_at({1, 0, 0}, 1.0);
    s->transform(scaling_transform({-2, -2, -2}));
    EXPECT_EQ(s->center, Vector3(-2, 0, 0));
    EXPECT_EQ(s->bbox_lower, Vector3(-4, -2, -2));
    EXPECT_EQ(s->bbox_lengths, Vector3(4, 4, 4));
    auto h = hits(*s, make_ray({-2, 0, -10}, {0, 0, 1}));
    ASSERT_EQ(h.size(), 2u);
    EXPECT_DOUBLE_EQ(h[1].depth, 8.0);
}

TEST_F(SphereTest, NonUniformScaleSwitchesToEllipsoidAndLaterTranslateComposes) {
    auto s = sphere_at({0, 0, 0}, 1.0);
    s->transform(scaling_transform({1, 2, 1}));
    ASSERT_TRUE((s->trans != nullptr));
    EXPECT_EQ(s->bbox_lower, Vector3(-1, -2, -1));
    EXPECT_EQ(s->bbox_lengths, Vector3(2, 4, 2));

    s->transform(translation_transform({5, 0, 0}));
    EXPECT_EQ(s->center, Vector3(0, 0, 0));  // object space stays
    EXPECT_EQ(s->radius, 1.0);
    EXPECT_DOUBLE_EQ(s->bbox_lower.x, 4.0);
    EXPECT_DOUBLE_EQ(s->bbox_lengths.y, 4.0);
    EXPECT_TRUE(s->inside({5, 1.9, 0}, ctx));
    EXPECT_FALSE(s->inside({0, 0, 0}, ctx));
}

TEST_F(SphereTest, RotationAboutTheOriginMovesTheCentreAndKeepsTheSphere) {
    auto s = sphere_at({1, 0, 0}, 0.5);
    s->transform(rotation_transform({0, 0, 90}));
    EXPECT_FALSE((s->trans != nullptr));
    EXPECT_NEAR(s->center.x, 0.0, 1e-12);
    EXPECT_NEAR(s->center.y, 1.0, 1e-12);
    EXPECT_NEAR(s->bbox_lower.y, 0.5, 1e-12);
    EXPECT_EQ(s->bbox_lengths, Vector3(1, 1, 1));
}

TEST_F(SphereTest, EllipsoidDepthIsTheWorldDistance) {
    auto s = sphere_at({0, 0, 0}, 1.0);
    s->transform(scaling_transform({1, 1, 4}));  // world z semi-axis 4
    auto h = hits(*s, make_ray({0, 0, -10}, {0, 0, 1}));
    ASSERT_EQ(h.size(), 2u);
    EXPECT_NEAR(h[0].depth, 14.0, 1e-9);
    EXPECT_NEAR(h[1].depth, 6.0, 1e-9);
    EXPECT_NEAR(h[1].point.z, -4.0, 1e-9);
}

TEST_F(SphereTest, EllipsoidNormalIsUnitAndFollowsTheShape) {
    auto s = sphere_at({0, 0, 0}, 1.0);
    s->transform(scaling_transform({2, 1, 1}));
    // On x²/4 + y² = 1 at (√2, √½): gradient (x/4, y) direction.
    const Vector3 p(std::sqrt(2.0), std::sqrt(0.5), 0);
    const Vector3 n = s->normal(p, ctx);
    EXPECT_NEAR(length(n), 1.0, 1e-12);
    const Vector3 expected = normalize(Vector3(p.x / 4.0, p.y, 0));
    EXPECT_NEAR(n.x, expected.x, 1e-12);
    EXPECT_NEAR(n.y, expected.y, 1e-12);
}

TEST_F(SphereTest, SphereNormalIsOffsetTimesInverseRadius) {
    auto s = sphere_at({1, 1, 1}, 2.0);
    EXPECT_EQ(s->normal({1, 3, 1}, ctx), Vector3(0, 1, 0));
    s->invert();
    EXPECT_EQ(s->normal({1, 3, 1}, ctx), Vector3(0, 1, 0));  // not turned
}

TEST_F(SphereTest, InsideTestHonoursInversionAndTolerance) {
    auto s = sphere_at({0, 0, 0}, 1.0);
    EXPECT_TRUE(s->inside({0, 0, 0.5}, ctx));
    // A surface point belongs to the plain sphere and not to the inverted one, so inversion is an
    // exact complement here. The quadric differs, with a margin that accepts such points both
    // ways.
    EXPECT_TRUE(s->inside({0, 0, 1.0}, ctx));  // on the surface
    EXPECT_FALSE(s->inside({0, 0, 1.1}, ctx));
    s->invert();
    EXPECT_FALSE(s->inside({0, 0, 0.5}, ctx));
    EXPECT_FALSE(s->inside({0, 0, 1.0}, ctx));  // on the surface
    EXPECT_TRUE(s->inside({0, 0, 1.1}, ctx));
}

TEST_F(SphereTest, CopyIsDeepAndIndependent) {
    auto s = sphere_at({0, 0, 0}, 1.0);
    s->transform(scaling_transform({1, 2, 1}));
    s->invert();
    ObjectPtr c = s->copy();
    auto* copy = dynamic_cast<Sphere*>(c.get());
    ASSERT_NE(copy, nullptr);
    ASSERT_TRUE((copy->trans != nullptr));
    EXPECT_NE(copy->trans.get(), s->trans.get());
    EXPECT_EQ(copy->inverted, 1);
    copy->transform(translation_transform({10, 0, 0}));
    // Inverted: "inside" means outside the ellipsoid. The copy moved, the
    // original did not.
    EXPECT_FALSE(s->inside({0, 1.5, 0}, ctx));
    EXPECT_TRUE(copy->inside({0, 1.5, 0}, ctx));
    EXPECT_FALSE(copy->inside({10, 1.5, 0}, ctx));
}

TEST_F(SphereTest, GeneralTransformGivesTheBoxOfTheTransformedCorners) {
    auto s = sphere_at({0, 0, 0}, 1.0);
    const Transform t = as_general_transform(rotation_transform({0, 0, 45}));
    s->transform(t);
    ASSERT_TRUE((s->trans != nullptr));
    EXPECT_NEAR(s->bbox_lower.x, -std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(s->bbox_lengths.x, 2 * std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(s->bbox_lengths.z, 2.0, 1e-12);
}

TEST_F(SphereTest, ClippedHitsAreNotPushed) {
    auto s = sphere_at({0, 0, 10}, 2.0);
    s->clip = make_shared_record<ObjectList>();
    s->clip->push_back(sphere_at({0, 0, 12}, 1.0));  // keeps only the far root
    auto h = hits(*s, make_ray({0, 0, 0}, {0, 0, 1}));
    ASSERT_EQ(h.size(), 1u);
    EXPECT_DOUBLE_EQ(h[0].depth, 12.0);
}

TEST_F(SphereTest, RaysFromAnyOriginSeeTheCurrentCentre) {
    // No value of the sphere depends on where the camera is: a ray from the
    // camera location and one from elsewhere both see a centre moved after
    // the first test.
    auto s = sphere_at({0, 0, 10}, 2.0);
    double t1, t2;
    ASSERT_TRUE(intersect_sphere(make_ray({0, 0, 0}, {0, 0, 1}), *s, t1, t2, ctx));
    EXPECT_DOUBLE_EQ(t2, 8.0);
    // Only the field is written, with no set_radius call, so the next test must read the centre
    // afresh: 20 - 2 = 18, and 17 from an origin one unit closer.
    s->center = {0, 0, 20};
    ASSERT_TRUE(intersect_sphere(make_ray({0, 0, 0}, {0, 0, 1}), *s, t1, t2, ctx));
    EXPECT_DOUBLE_EQ(t2, 18.0);
    ASSERT_TRUE(intersect_sphere(make_ray({0, 0, 1}, {0, 0, 1}), *s, t1, t2, ctx));
    EXPECT_DOUBLE_EQ(t2, 17.0);
}

// At the limit of 168 bytes, 10^5 spheres take 16.8 MB. A new member that pushes the record past
// it fails here.
TEST_F(SphereTest, PlainSphereRecordStaysSmall) {
    // A scene of 10^5 spheres takes one allocation of this size per sphere.
    EXPECT_LE(sizeof(Sphere), 168u);
}

// The "sphere" block

class SphereSyntax : public testing::LanguageSession {
protected:
    // Reads the block whose keyword starts the text.
    ObjectPtr read_sphere() {
        EXPECT_EQ(next_id(), TOKEN_SPHERE);
        return reader->parse_sphere();
    }
};

TEST_F(SphereSyntax, CommaBetweenCentreAndRadiusIsOptional) {
    for (const char* text : {"sphere { <1, 2, 3>, 2 }", "sphere { <1, 2, 3> 2 }"}) {
        open(text);
        ObjectPtr object = read_sphere();
        auto* s = dynamic_cast<Sphere*>(object.get());
        ASSERT_NE(s, nullptr) << text;
        EXPECT_EQ(s->center, Vector3(1, 2, 3)) << text;
        EXPECT_EQ(s->radius, 2.0) << text;
        EXPECT_EQ(s->radius_squared(), 4.0) << text;
        EXPECT_EQ(s->inverse_radius(), 0.5) << text;
        EXPECT_EQ(s->bbox_lower, Vector3(-1, 0, 1)) << text;
        EXPECT_EQ(s->bbox_lengths, Vector3(4, 4, 4)) << text;
        EXPECT_EQ(next_id(), TOKEN_END_OF_FILE) << text;
    }
}

TEST_F(SphereSyntax, ModifiersFollowTheRadius) {
    open("sphere { <0, 0, 0>, 1 scale <1, 2, 1> translate <0, 0, 5> inverse no_shadow }");
    ObjectPtr object = read_sphere();
    auto* s = dynamic_cast<Sphere*>(object.get());
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE((s->trans != nullptr));
    EXPECT_EQ(s->inverted, 1);
    EXPECT_EQ(s->no_shadow, 1);
    // The z range -1 to 1 is moved by 5, giving a lower corner of 4; the scale doubles the y
    // length from 2 to 4.
    EXPECT_DOUBLE_EQ(s->bbox_lower.z, 4.0);
    EXPECT_DOUBLE_EQ(s->bbox_lengths.y, 4.0);
}

TEST_F(SphereSyntax, DeclaredObjectInFirstPlaceGivesAMovedCopy) {
    open("declare Ball = sphere { <0, 0, 0>, 3 }\nsphere { Ball translate <1, 0, 0> }", 2.0);
    // The declaration has to be read before the block so that Ball is known when parse_sphere
    // meets it.
    declare_all();
    ObjectPtr object = read_sphere();
    auto* s = dynamic_cast<Sphere*>(object.get());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->center, Vector3(1, 0, 0));
    EXPECT_EQ(s->radius, 3.0);
    // The message does not stop the parse: the moved copy is still returned.
    EXPECT_NE(host.log.find("Found object identifier that should be in object statement"), std::string::npos)
        << host.log;
}

TEST_F(SphereSyntax, MissingRadiusEndsTheRunWithTheExpectedMessage) {
    open("sphere { <0, 0, 0> }");
    EXPECT_EQ(exit_code_of([&] { read_sphere(); }), 1);
    EXPECT_NE(host.log.find(error_at(1, 20)), std::string::npos) << host.log;
    EXPECT_NE(host.log.find("expected but"), std::string::npos) << host.log;
}

}  // namespace
}  // namespace orv
