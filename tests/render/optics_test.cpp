// Reflected, refracted and transmitted rays: directions, weights, the
// containing-index stack and the trace-level bound, against values worked out
// here from the geometry and Snell's law.
#include "render/optics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "core/run_exit.h"
#include "support/recording_host.h"
#include "trace_fixture.h"

namespace orv {
namespace {

using testing::expect_colour;
using testing::RayProbe;

constexpr double PI = 3.14159265358979323846;

// Nearest depth beyond a hair of a ray with a sphere, from outside or inside.
std::optional<double> sphere_depth(const Vector3& origin, const Vector3& d, const Vector3& center, double radius) {
    const Vector3 oc = center - origin;
    const double b = dot(oc, d);
    const double disc = radius * radius - dot(oc, oc) + b * b;
    if (disc < 0) return std::nullopt;
    for (double t : {b - std::sqrt(disc), b + std::sqrt(disc)})
        if (t > 1e-9) return t;
    return std::nullopt;
}

// Snell's law in vector form: d bent at a surface of normal n (either
// orientation) with eta = index before / index after.
Vector3 refract(const Vector3& d, Vector3 n, double eta) {
    n = normalize(n);
    if (dot(d, n) > 0) n = -n;
    const double cos_i = -dot(d, n);
    const double cos_t = std::sqrt(1 - eta * eta * (1 - cos_i * cos_i));
    return normalize(d * eta + n * (eta * cos_i - cos_t));
}

void expect_vector(const Vector3& actual, const Vector3& expected, const char* what = "") {
    EXPECT_NEAR(actual.x, expected.x, 1e-9) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-9) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-9) << what;
}

class OpticsTest : public testing::TraceFixture {
protected:
    const Colour background{0.2, 0.4, 0.8};
    void SetUp() override {
        TraceFixture::SetUp();
        frame.background_colour = background;
    }
};

// Reflection

TEST_F(OpticsTest, ReflectionAmountZeroTracesNothingAndAnyOtherAmountOneMirrorRay) {
    const Colour red(1, 0, 0);
    // The mirror of (1, 0, -1) about the normal (0, 0, 1) at the origin
    // runs along (1, 0, 1) into the glowing sphere.
    add_glowing_sphere({5, 0, 5}, 1.0, red, 0.5);
    RayProbe& probe = add_probe();
    Ray incoming;
    incoming.direction = normalize(Vector3(1, 0, -1));
    for (double amount : {0.0, -0.5, 0.8}) {
        reset_counts();
        Colour result(0.1, 0.1, 0.1);
        reflect_ray(amount, {0, 0, 0}, incoming, {0, 0, 1}, result, traced());
        expect_colour(result, Colour(0.1 + amount * 0.5, 0.1, 0.1));
        EXPECT_EQ(ctx.stats.reflected_rays, amount == 0.0 ? 0 : 1) << amount;
        EXPECT_EQ(ctx.stats.rays, amount == 0.0 ? 0 : 1) << amount;
        EXPECT_EQ(ctx.trace_level, 0);
    }
    // The mirror ray leaves 0.002 off the surface along its direction; either
    // orientation of the normal gives the same mirror.
    ASSERT_EQ(probe.seen.size(), 2u);
    const Vector3 r = normalize(Vector3(1, 0, 1));
    expect_vector(probe.seen[0].direction, r);
    expect_vector(probe.seen[0].origin, r * 0.002);
    expect_vector(mirror_direction(incoming.direction, {0, 0, -1}), r);
}

// Two mirrors facing each other along z, each ambient a of colour c with
// reflection k: the ray from the origin bounces between them, and each level
// the trace-level limit allows adds a·c·k^level.
TEST_F(OpticsTest, FacingMirrorsAreBoundedByMaxTraceLevel) {
    const Colour c(1, 0.5, 0.25);
    const double a = 0.2, k = 0.5;
    for (double limit : {0.0, 1.0, 2.5, 5.0}) {
        reset();
        for (double z : {5.0, -5.0}) finish_of(add_glowing_sphere({0, 0, z}, 1.0, c, a)).reflection = k;
        max_trace_level = limit;
        const int levels = static_cast<int>(limit);
        double sum = 0;
        for (int level = 0; level <= levels; ++level) sum += a * std::pow(k, level);
        expect_colour(trace(), c * sum, "", 1e-9);
        // Every hit spawns a mirror ray; the one beyond the limit is counted
        // and black.
        EXPECT_EQ(ctx.stats.reflected_rays, levels + 1) << limit;
        EXPECT_EQ(ctx.stats.rays, levels + 2) << limit;
    }
}

// Inside a mirror ball every ray bounces through the centre for ever: each
// level up to the limit is traced, without rounding letting the ray slip out
// through the ball, and a limit beyond what the stack could hold stops at the
// ceiling.
TEST_F(OpticsTest, RayInsideAMirrorBallBouncesUpToTheLimitOrTheCeiling) {
    for (double limit : {100.0, 1e9}) {
        reset();
        finish_of(add_glowing_sphere({0, 0, 0}, 10.0, Colour(1, 1, 1), 0.1)).reflection = 0.9;
        max_trace_level = limit;
        trace({0, 0, 0}, {0.1, 0.2, 1});
        const long levels = std::min(static_cast<long>(limit), static_cast<long>(TRACE_LEVEL_CEILING));
        EXPECT_EQ(ctx.stats.reflected_rays, levels + 1) << limit;
        EXPECT_EQ(ctx.stats.rays, levels + 2) << limit;
        EXPECT_EQ(ctx.trace_level, 0);
    }
}

// Refraction

TEST_F(OpticsTest, SphereCentreIsSeenStraightThroughWhateverTheIndex) {
    struct Case {
        double ior, refraction;
    };
    for (const Case& c : {Case{1.0, 1.0}, Case{1.5, 1.0}, Case{1.5, 0.5}}) {
        reset();
        Sphere& glass = add_glass_sphere({0, 0, 5}, 1.0, c.ior);
        finish_of(glass).refraction = c.refraction;
        RayProbe& probe = add_probe();
        // Both surfaces weigh what they pass by the refraction.
        expect_colour(trace(), background * (c.refraction * c.refraction));
        ASSERT_EQ(probe.seen.size(), 3u);
        for (const testing::SeenRay& r : probe.seen) expect_vector(r.direction, {0, 0, 1});
        // Refracted rays start at the hit point itself.
        expect_vector(probe.seen[1].origin, {0, 0, 4});
        expect_vector(probe.seen[2].origin, {0, 0, 6});
        EXPECT_EQ(ctx.stats.refracted_rays, 2);
        EXPECT_EQ(ctx.stats.transmitted_rays, 0);
    }
}

TEST_F(OpticsTest, RayAtSixtyDegreesBendsTowardsTheNormalInGlassAndNotWithIndexOne) {
    const double incidence = 60 * PI / 180;
    const Vector3 origin(0, std::sin(incidence), 0);
    const Vector3 entry(0, std::sin(incidence), 5 - std::cos(incidence));
    const Vector3 n = entry - Vector3(0, 0, 5);  // outward, unit
    for (double ior : {1.0, 1.5}) {
        reset();
        add_glass_sphere({0, 0, 5}, 1.0, ior);
        RayProbe& probe = add_probe();
        expect_colour(trace(origin, {0, 0, 1}), background);

        ASSERT_EQ(probe.seen.size(), 3u) << ior;
        const Vector3 inside = refract({0, 0, 1}, n, 1.0 / ior);
        expect_vector(probe.seen[1].origin, entry);
        expect_vector(probe.seen[1].direction, inside);
        // sin(refracted angle) = sin 60° / ior.
        EXPECT_NEAR(length(cross(inside, -n)), std::sin(incidence) / ior, 1e-12) << ior;
        EXPECT_EQ(probe.seen[1].containing_iors, std::vector<double>{ior});

        const Vector3 exit = entry + inside * *sphere_depth(entry, inside, {0, 0, 5}, 1.0);
        expect_vector(probe.seen[2].origin, exit);
        expect_vector(probe.seen[2].direction, refract(inside, exit - Vector3(0, 0, 5), ior));
        EXPECT_TRUE(probe.seen[2].containing_iors.empty());
        if (ior == 1.0) expect_vector(probe.seen[2].direction, {0, 0, 1}, "index 1 bends nothing");
    }
}

// A glass ball of radius 10 around the origin, a ray inside it along +x at
// height p meeting the surface at asin(p / 10) from the normal. At 45° it is
// reflected back inside, straight down (-y) onto a glowing red ball; at 40°
// it leaves into the open (critical angle asin(1 / 1.5) = 41.8°).
TEST_F(OpticsTest, TotalInternalReflectionBeyondTheCriticalAngleWeighsOneMinusReflection) {
    const Colour red(1, 0, 0);
    struct Case {
        const char* name;
        double degrees, reflection;
        int quality;
        Colour expected;
        long reflected;
    };
    const Case cases[] = {
        // The layer's own mirror ray and the totally reflected one meet the
        // same ball: reflection + (1 - reflection).
        {"45 degrees", 45, 0.3, 9, red, 2},
        {"45 degrees, no reflection quality", 45, 0.3, 7, red * 0.7, 1},
        {"40 degrees", 40, 0.0, 9, background, 0},
    };
    for (const Case& c : cases) {
        reset();
        options.quality_flags = quality_flags_for(c.quality);
        Sphere& glass = add_glass_sphere({0, 0, 0}, 10.0, 1.5);
        finish_of(glass).reflection = c.reflection;
        const double p = 10 * std::sin(c.degrees * PI / 180);
        add_glowing_sphere({std::sqrt(100 - p * p), 0, 0}, 1.0, red);

        Ray ray;
        ray.origin = {0, p, 0};
        ray.direction = {1, 0, 0};
        push_containing(ray, glass.texture.get(), 1.5);
        expect_colour(trace(ray), c.expected, c.name, 1e-9);
        EXPECT_EQ(ctx.stats.refracted_rays, 1) << c.name;
        EXPECT_EQ(ctx.stats.reflected_rays, c.reflected) << c.name;
    }
}

// Glass of index 1.5 (radius 3) around glass of 1.2 (radius 1), both centred
// at (0, 0, 6): the ray enters both and leaves both, the stack growing and
// shrinking innermost last, each surface bending by the indices on its sides.
TEST_F(OpticsTest, NestedObjectsEnterAndLeaveTheContainingStack) {
    const Vector3 center(0, 0, 6);
    add_glass_sphere(center, 3.0, 1.5);
    add_glass_sphere(center, 1.0, 1.2);
    RayProbe& probe = add_probe();
    const Vector3 origin(0, 0.4, 0);
    expect_colour(trace(origin, {0, 0, 1}), background);

    struct Surface {
        double radius, eta;
        std::vector<double> stack_after;
    };
    const Surface path[] = {
        {3.0, 1.0 / 1.5, {1.5}},
        {1.0, 1.5 / 1.2, {1.5, 1.2}},  // entering from inside the outer glass
        {1.0, 1.2 / 1.5, {1.5}},       // leaving pops the inner one, not the outer
        {3.0, 1.5 / 1.0, {}},
    };
    ASSERT_EQ(probe.seen.size(), 5u);
    EXPECT_TRUE(probe.seen[0].containing_iors.empty());
    Vector3 p = origin, d(0, 0, 1);
    for (size_t i = 0; i < 4; ++i) {
        const auto t = sphere_depth(p, d, center, path[i].radius);
        ASSERT_TRUE(t) << i;
        p = p + d * *t;
        d = refract(d, p - center, path[i].eta);
        expect_vector(probe.seen[i + 1].origin, p, "origin");
        expect_vector(probe.seen[i + 1].direction, d, "direction");
        EXPECT_EQ(probe.seen[i + 1].containing_iors, path[i].stack_after) << i;
    }
    EXPECT_EQ(ctx.stats.refracted_rays, 4);
}

TEST_F(OpticsTest, FilteringSurfaceWithoutRefractionPassesStraightOnOutsideTheStack) {
    const Colour tint(1.0, 0.5, 0.25, 0.8);
    Sphere& s = add_glowing_sphere({0, 0, 5}, 1.0, tint, 0.0);
    finish_of(s).ior = 1.5;  // not used without refraction
    RayProbe& probe = add_probe();
    // Each surface passes colour × filter of what lies behind it.
    const double f = tint.filter * tint.filter;
    expect_colour(trace({0, 0.5, 0}, {0, 0, 1}),
                  Colour(background.red * f, background.green * 0.25 * f, background.blue * 0.0625 * f));
    ASSERT_EQ(probe.seen.size(), 3u);
    for (const testing::SeenRay& r : probe.seen) {
        expect_vector(r.direction, {0, 0, 1});
        EXPECT_TRUE(r.containing_iors.empty());
    }
    EXPECT_EQ(ctx.stats.transmitted_rays, 2);
    EXPECT_EQ(ctx.stats.refracted_rays, 0);
}

// An index of 0 makes the ratio into the object infinite (and 0 / 0 inside
// an object of index 0 leaving into another of index 0), and an absurdly
// large one loses the bent direction in rounding: every angle is then taken
// as beyond the critical one, the limit of ever larger ratios, so the light
// is mirrored, never sent on as a ray whose direction is not a number.
TEST_F(OpticsTest, IndexOfZeroOrBeyondReasonReflectsEverythingAtEveryAngle) {
    struct Case {
        const char* name;
        double ior;        // of the ball of radius 1
        double offset;     // height of the ray off the axis of the ball
        int inside;        // 0 outside; 1 inside the ball; 2 inside it and a
                           // ball of index 0 around it
        long bounces;      // mirrored rays: once out into the open, or at
                           // every level up to the limit of 5 inside the ball
        size_t traced;     // rays that reached the scene (the one beyond
                           // the limit does not)
    };
    const Case cases[] = {
        {"index 0, normal incidence", 0.0, 0.0, 0, 1, 2},
        {"index 0, 30 degrees", 0.0, 0.5, 0, 1, 2},
        {"leaving index 0 into index 0", 0.0, 0.0, 2, 6, 6},
        {"leaving index 1e200 into the open", 1e200, 0.0, 1, 6, 6},
    };
    for (const Case& c : cases) {
        reset();
        Sphere& glass = add_glass_sphere({0, 0, 5}, 1.0, c.ior);
        RayProbe& probe = add_probe();
        Ray ray;
        ray.origin = {0, c.offset, 0};
        ray.direction = {0, 0, 1};
        if (c.inside == 2) {
            Sphere& outer = add_glass_sphere({0, 0, 5}, 10.0, 0.0);
            push_containing(ray, outer.texture.get(), 0.0);
        }
        if (c.inside >= 1) {
            push_containing(ray, glass.texture.get(), c.ior);
            ray.origin = {0, 0, 5};
        }
        const Colour seen = trace(ray);
        EXPECT_TRUE(std::isfinite(seen.red) && std::isfinite(seen.green) && std::isfinite(seen.blue)) << c.name;
        EXPECT_EQ(ctx.stats.refracted_rays, c.bounces) << c.name;
        EXPECT_EQ(ctx.stats.reflected_rays, c.bounces) << c.name;
        ASSERT_EQ(probe.seen.size(), c.traced) << c.name;
        for (const testing::SeenRay& r : probe.seen) EXPECT_NEAR(length(r.direction), 1.0, 1e-12) << c.name;
    }
}

TEST_F(OpticsTest, EleventhNestedRefractingObjectEndsTheRun) {
    testing::RecordingProgram rec;
    max_trace_level = 20;
    for (int radius = 1; radius <= 11; ++radius) add_glass_sphere({0, 0, 20}, radius, 1.0);
    try {
        testing::as_run_phase(rec, [&] { trace(); });
        FAIL() << "the run should have ended";
    } catch (const RunEnded& e) {
        EXPECT_EQ(e.code, EXIT_RUN_ERROR);
    }
    EXPECT_EQ(rec.log, "Too many nested refracting objects\n");
    EXPECT_EQ(ctx.stats.refracted_rays, 11);
}

// Quality levels

// A half-filtering, half-mirroring ball lit by a 5 × 5 area light (adaptive
// 0) around the eye, traced with a trace-level limit of 2. From the front
// point F the straight ray reaches the back point B from inside, lit through
// the front surface; B's mirror ray meets the front surface from inside at
// F', which the light, behind it, does not reach.
TEST_F(OpticsTest, EachQualityLevelChangesThePixelAndTheRayCounts) {
    const Colour c(1, 0.5, 0.25, 0.5);
    const Colour quick(0.2, 0.4, 0.6);
    const Colour through_front = c * c.filter;  // light at B, through F
    const Colour at_b = c * 0.05 + c * through_front * 0.3 + c * background * 0.5;
    const Colour pigments = c * 0.35 + c * at_b * 0.5;
    const Colour mirrors = c * 0.35 + background * 0.5 + c * (at_b + c * 0.025) * 0.5;
    struct Case {
        int quality;
        Colour expected;
        long rays, reflected, transmitted, shadow_tests;
    };
    // Every sample tests both objects, the ball and the light.
    const Case cases[] = {
        {0, quick, 1, 0, 0, 0},  // flat quick colour
        {1, quick, 1, 0, 0, 0},
        {2, quick * 0.7, 1, 0, 0, 0},  // lit, no shadows
        {3, quick * 0.7, 1, 0, 0, 0},
        {4, quick * 0.7, 1, 0, 0, 2},  // shadows from the centre
        {5, quick * 0.7, 1, 0, 0, 8},  // the grid's four corners
        {6, pigments, 3, 0, 2, 16},    // pigments, transmitted rays
        {7, pigments, 3, 0, 2, 16},
        {8, mirrors, 7, 3, 3, 16},  // mirror rays
        {9, mirrors, 7, 3, 3, 16},
    };
    for (const Case& k : cases) {
        reset();
        options.quality_flags = quality_flags_for(k.quality);
        max_trace_level = 2;
        Sphere& ball = add_sphere({0, 0, 5}, 1.0, c);
        Texture& t = own_texture(ball.texture);
        t.pigment->quick_colour = quick;
        t.finish->reflection = 0.5;
        LightSource& light = add_light({0, 0, 0});
        light.area_light = 1;
        light.axis1 = {2, 0, 0};
        light.axis2 = {0, 2, 0};
        light.area_size1 = light.area_size2 = 5;
        light.adaptive_level = 0;

        const std::string name = "quality " + std::to_string(k.quality);
        expect_colour(trace(), k.expected, name.c_str());
        EXPECT_EQ(ctx.stats.rays, k.rays) << name;
        EXPECT_EQ(ctx.stats.reflected_rays, k.reflected) << name;
        EXPECT_EQ(ctx.stats.transmitted_rays, k.transmitted) << name;
        EXPECT_EQ(ctx.stats.shadow_ray_tests, k.shadow_tests) << name;
    }
}

}  // namespace
}  // namespace orv
