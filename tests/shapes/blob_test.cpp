#include "shapes/blob.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/trace_context.h"
#include "scene/parser_fixture.h"
#include "shapes/csg.h"
#include "shapes/sphere.h"

namespace orv {
namespace {

// Unit directions make depth equal distance, which the comparison of depth with length(hit.point -
// origin) relies on.
Ray make_ray(const Vector3& origin, const Vector3& direction) {
    Ray ray;
    ray.origin = origin;
    ray.direction = normalize(direction);
    return ray;
}

// Collects the hits and sorts them, because the stack's order is not promised to be by depth and
// the tests index h[0] as the nearest.
std::vector<Intersection> hits(const SceneObject& object, const Ray& ray, TraceContext& ctx) {
    PooledIStack stack(ctx.istacks);
    std::vector<Intersection> out;
    if (object.all_intersections(ray, *stack, ctx))
        for (unsigned i = 0; i < stack->size(); ++i) out.push_back(stack->at(i));
    std::sort(out.begin(), out.end(), [](const Intersection& a, const Intersection& b) { return a.depth < b.depth; });
    return out;
}

// A list entry is written as strength, radius, centre: {-1, 2, {0, 3, 0}} is a component of
// strength -1 and radius 2 around (0, 3, 0).
std::unique_ptr<Blob> blob_of(const std::vector<WrittenBlobComponent>& list, double threshold, bool sturm = false) {
    auto b = create_blob();
    make_blob(*b, threshold, list, sturm);
    return b;
}

// The density the scene describes, summed straight from the strengths and
// radii: s (1 - d²/r²)² inside each sphere.
double field(const std::vector<WrittenBlobComponent>& list, const Vector3& p) {
    double sum = 0;
    for (const WrittenBlobComponent& c : list) {
        const double d2 = dot(p - c.center, p - c.center);
        const double r2 = c.radius * c.radius;
        // The cut at the radius is needed, since the squared term would grow again beyond it. With
        // s = 1 and r = 1, a point at d² = 0.25 gets 0.75² = 0.5625.
        if (d2 < r2) sum += c.strength * (1 - d2 / r2) * (1 - d2 / r2);
    }
    return sum;
}

class BlobTest : public ::testing::Test {
protected:
    TraceContext ctx;
};

TEST_F(BlobTest, MakeBlobFillsComponentsAndTheBox) {
    auto b = blob_of({{2, 1, {1, 0, 0}}, {-1, 2, {0, 3, 0}}}, 0.5);
    EXPECT_EQ(b->type, ObjectFlag::sturm_allowed);
    EXPECT_EQ(b->threshold, 0.5);
    ASSERT_EQ(b->components.size(), 2u);
    const BlobComponent& c = b->components[1];
    EXPECT_EQ(c.center, Vector3(0, 3, 0));
    EXPECT_EQ(c.radius_squared, 4);
    EXPECT_EQ(c.strength, -1);
    EXPECT_EQ(c.coeff2, 0.5);      // -2s / r²
    EXPECT_EQ(c.coeff4, -1 / 16.0);  // s / r⁴
    EXPECT_EQ(b->bbox_lower, Vector3(-2, -1, -2));
    EXPECT_EQ(b->bbox_lengths, Vector3(4, 6, 4));
}

TEST_F(BlobTest, SingleComponentIsASphereOfTheThresholdRadius) {
    auto b = blob_of({{1, 1, {0, 0, 0}}}, 0.5);
    // Solves (1 - d²)² = 0.5 for d.
    const double r = std::sqrt(1 - std::sqrt(0.5));  // about 0.541
    for (bool sturm : {false, true}) {
        // The flag selects the solver when a ray is traced, so it can change without building the
        // blob again.
        b->sturm = sturm;
        auto h = hits(*b, make_ray({0, 0, -5}, {0, 0, 1}), ctx);
        ASSERT_EQ(h.size(), 2u) << sturm;
        EXPECT_NEAR(h[0].depth, 5 - r, 1e-9) << sturm;
        EXPECT_NEAR(h[1].depth, 5 + r, 1e-9) << sturm;
        EXPECT_EQ(h[0].object, b.get());
    }
    EXPECT_EQ(ctx.stats.blob.tests, 2);
    EXPECT_EQ(ctx.stats.blob.succeeded, 2);
    // At y = 0.9 the ray crosses the component's sphere of radius 1 but passes outside the surface
    // at 0.541. It counts as a test and not as a success.
    EXPECT_TRUE(hits(*b, make_ray({0, 0.9, -5}, {0, 0, 1}), ctx).empty());
    EXPECT_EQ(ctx.stats.blob.tests, 3);
    EXPECT_EQ(ctx.stats.blob.succeeded, 2);
}

TEST_F(BlobTest, SurfacePointsLieWhereTheFieldMeetsTheThreshold) {
    // Two overlapping components, a smaller one off the axis and a negative one, so that rays meet
    // pieces with several active components.
    const std::vector<WrittenBlobComponent> list = {
        {1, 1, {-0.5, 0, 0}}, {1, 1, {0.5, 0, 0}}, {0.8, 0.7, {0, 0.6, 0.2}}, {-0.4, 0.5, {0, -0.5, 0}}};
    const double threshold = 0.6;
    for (bool sturm : {false, true}) {
        auto b = blob_of(list, threshold, sturm);
        // Counts the hits examined. If rays missed, the inner loop would check nothing and still
        // pass, so the total is tested at the end.
        int checked = 0;
        for (double y : {-0.3, 0.0, 0.25, 0.5}) {
            for (const Vector3& origin : {Vector3(-5, y, 0.05), Vector3(0.1, y, -5), Vector3(0.2, 5, y)}) {
                // The start coordinate tells which way to shoot: y = 5 means down, x = -5 means
                // along x, otherwise along z. No other y or x value in the loops equals these
                // marks.
                const Vector3 to = origin.y == 5 ? Vector3(0, -1, 0) : origin.x == -5 ? Vector3(1, 0, 0) : Vector3(0, 0, 1);
                for (const Intersection& hit : hits(*b, make_ray(origin, to), ctx)) {
                    EXPECT_NEAR(field(list, hit.point), threshold, 1e-7) << hit.point.x << " " << hit.point.y;
                    EXPECT_NEAR(hit.depth, length(hit.point - origin), 1e-12);
                    // The normal is the unit negative gradient, by differences.
                    const double e = 1e-6;
                    // Central differences, left undivided by 2e because only the direction matters
                    // after normalising.
                    const Vector3 g((field(list, hit.point + Vector3(e, 0, 0)) - field(list, hit.point - Vector3(e, 0, 0))),
                                    (field(list, hit.point + Vector3(0, e, 0)) - field(list, hit.point - Vector3(0, e, 0))),
                                    (field(list, hit.point + Vector3(0, 0, e)) - field(list, hit.point - Vector3(0, 0, e))));
                    // Density falls on the way out, so the outward normal is against the gradient.
                    const Vector3 want = normalize(-g);
                    const Vector3 n = b->normal(hit.point, ctx);
                    EXPECT_NEAR(dot(n, want), 1.0, 1e-6);
                    ++checked;
                }
            }
        }
        EXPECT_GE(checked, 16) << sturm;
    }
}

TEST_F(BlobTest, NegativeStrengthCarvesADent) {
    // The negative component sits at y = 0.55, almost on the plain surface at 0.541. There it
    // takes nearly 1 from a density of 0.5, so the ray must travel more than 0.1 deeper before it
    // reaches the threshold.
    const std::vector<WrittenBlobComponent> list = {{1, 1, {0, 0, 0}}, {-1, 0.5, {0, 0.55, 0}}};
    auto plain = blob_of({list[0]}, 0.5);
    auto dented = blob_of(list, 0.5);
    auto top = hits(*plain, make_ray({0, 5, 0}, {0, -1, 0}), ctx);
    auto dent = hits(*dented, make_ray({0, 5, 0}, {0, -1, 0}), ctx);
    ASSERT_FALSE(top.empty());
    ASSERT_FALSE(dent.empty());
    EXPECT_GT(dent[0].depth, top[0].depth + 0.1);
    EXPECT_NEAR(field(list, dent[0].point), 0.5, 1e-8);
}

TEST_F(BlobTest, IntervalsFromInsideStartAtZeroAndSortByDepth) {
    auto b = blob_of({{1, 1, {0, 0, 0}}, {1, 1, {3, 0, 0}}}, 0.5);
    std::vector<BlobInterval> iv;
    // The unit spheres around x = 0 and x = 3 are left or entered at x = 1, 2 and 4, which from x
    // = 0.5 gives the depths 0.5, 1.5 and 3.5. Each component adds two entries, kind 0 where it
    // begins and kind 1 where it ends, and a start behind the origin is moved to 0.
    ASSERT_EQ(blob_intervals(*b, {0.5, 0, 0}, {1, 0, 0}, BLOB_INTERVAL_MINIMUM, iv), 4);
    EXPECT_EQ(iv[0].kind, 0);
    EXPECT_EQ(iv[0].depth, 0.0);  // starts inside the first sphere
    EXPECT_EQ(iv[1].kind, 1);
    EXPECT_NEAR(iv[1].depth, 0.5, 1e-12);
    EXPECT_NEAR(iv[2].depth, 1.5, 1e-12);
    EXPECT_NEAR(iv[3].depth, 3.5, 1e-12);
    EXPECT_EQ(iv[3].component, 1);
    // Behind the origin entirely: no interval.
    EXPECT_EQ(blob_intervals(*b, {6, 0, 0}, {1, 0, 0}, BLOB_INTERVAL_MINIMUM, iv), 0);
    // From inside, only the far surface is hit.
    auto h = hits(*b, make_ray({0, 0, 0}, {0, 0, 1}), ctx);
    ASSERT_EQ(h.size(), 1u);
    EXPECT_NEAR(h[0].depth, std::sqrt(1 - std::sqrt(0.5)), 1e-9);
}

// A component so far away (or so large) that the ray's distance from it
// overflows has no interval: its NaN depths would break the depth sort.
TEST_F(BlobTest, OverflowingComponentsGetNoInterval) {
    auto b = blob_of({{1, 1, {0, 0, 0}}, {1, 1, {1e200, 0, 0}}, {1, 1, {3, 0, 0}}}, 0.5);
    std::vector<BlobInterval> iv;
    // Squaring a distance of 1e200 exceeds the range of a double. Two components remain, with two
    // entries each.
    ASSERT_EQ(blob_intervals(*b, {-2, 0, 0}, {1, 0, 0}, BLOB_INTERVAL_MINIMUM, iv), 4);
    for (const BlobInterval& i : iv) EXPECT_FALSE(std::isnan(i.depth));
    // The solver walks the entries in order, so they must be sorted by depth even with the
    // unusable component in the list.
    for (size_t i = 1; i < iv.size(); ++i) EXPECT_LE(iv[i - 1].depth, iv[i].depth);
    EXPECT_EQ(hits(*b, make_ray({-2, 0, 0}, {1, 0, 0}), ctx).size(), 4u);
}

// A strength or radius that is no finite number adds nothing: NaN in one
// component's quartic would stay in the running sum for the rest of the ray.
TEST_F(BlobTest, NonFiniteComponentsAddNothing) {
    const double inf = INFINITY, nan = NAN;
    // The bad components sit at x = 1, between the two good ones, so the ray meets their place
    // before it reaches the second sphere.
    const std::vector<WrittenBlobComponent> bad = {{nan, 1, {1, 0, 0}}, {inf, 1, {1, 0, 0}},
                                                   {1, nan, {1, 0, 0}}, {1, inf, {1, 0, 0}}};
    for (const WrittenBlobComponent& c : bad) {
        auto b = blob_of({{1, 1, {0, 0, 0}}, c, {1, 1, {3, 0, 0}}}, 0.5);
        const std::string what = std::to_string(c.strength) + " " + std::to_string(c.radius);
        // At x = 1 the first sphere has just ended and the second begins at x = 2, so anything but
        // 0 comes from the bad component.
        EXPECT_EQ(blob_density(*b, {1, 0, 0}), 0.0) << what;
        // An infinite radius must not stretch the box without limit.
        EXPECT_TRUE(std::isfinite(b->bbox_lengths.x)) << what;
        const double s = std::sqrt(1 - std::sqrt(0.5));
        const std::vector<Intersection> h = hits(*b, make_ray({-2, 0, 0}, {1, 0, 0}), ctx);
        // From x = -2 the centres are 2 and 5 away, and each surface lies s before and after its
        // centre.
        const double expected[] = {2 - s, 2 + s, 5 - s, 5 + s};
        ASSERT_EQ(h.size(), 4u) << what;
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(h[i].depth, expected[i], 1e-9) << what;
    }
}

TEST_F(BlobTest, InsideTestUsesTheThresholdLessATolerance) {
    auto b = blob_of({{1, 1, {0, 0, 0}}}, 0.5);
    const double r = std::sqrt(1 - std::sqrt(0.5));
    EXPECT_TRUE(b->inside({0, 0, 0}, ctx));
    // The density at r may round to just below 0.5, and the tolerance still counts the point as
    // inside.
    EXPECT_TRUE(b->inside({r, 0, 0}, ctx));  // on the surface
    // Density drops by about 1.5 per unit of length here, so 1e-3 further out it is about 0.0015
    // too low, more than the tolerance may cover.
    EXPECT_FALSE(b->inside({r + 1e-3, 0, 0}, ctx));
    EXPECT_FALSE(b->inside({2, 0, 0}, ctx));
    b->invert();
    EXPECT_FALSE(b->inside({0, 0, 0}, ctx));
    EXPECT_TRUE(b->inside({2, 0, 0}, ctx));
}

TEST_F(BlobTest, TransformsCarryTheFieldAndTheBox) {
    auto b = blob_of({{1, 1, {0, 0, 0}}}, 0.5);
    b->transform(scaling_transform({1, 1, 4}));
    b->transform(translation_transform({0, 0, 10}));
    EXPECT_NEAR(b->bbox_lower.z, 6.0, 1e-12);
    EXPECT_NEAR(b->bbox_lengths.z, 8.0, 1e-12);
    const double r = std::sqrt(1 - std::sqrt(0.5));
    auto h = hits(*b, make_ray({0, 0, 0}, {0, 0, 1}), ctx);
    ASSERT_EQ(h.size(), 2u);
    EXPECT_NEAR(h[0].depth, 10 - 4 * r, 1e-8);  // world distances
    EXPECT_NEAR(h[1].depth, 10 + 4 * r, 1e-8);
    EXPECT_TRUE(b->inside({0, 0, 10 + 3 * r}, ctx));
    EXPECT_FALSE(b->inside({0, 0.6, 10}, ctx));
    const Vector3 n = b->normal({r, 0, 10}, ctx);
    EXPECT_NEAR(n.x, 1.0, 1e-12);
    b->transform(rotation_transform({0, 90, 0}));  // the long axis now along x
    h = hits(*b, make_ray({0, 0, 0}, {1, 0, 0}), ctx);
    ASSERT_EQ(h.size(), 2u);
    EXPECT_NEAR(h[0].depth, 10 - 4 * r, 1e-8);
}

// A wide, weak blob has small gradients everywhere; its normals still point
// out of it.
TEST_F(BlobTest, WideBlobNormalsPointOutwards) {
    auto b = blob_of({{1, 1000, {0, 0, 0}}}, 0.5);
    // The radius scales with the component, and the gradient at the surface shrinks to about
    // 0.0015. The length of the gradient must therefore not be taken for a sign that no normal
    // exists.
    const double r = 1000 * std::sqrt(1 - std::sqrt(0.5));
    const Vector3 p = Vector3(0, 1, 1) * (r / std::sqrt(2.0));
    const Vector3 n = b->normal(p, ctx);
    EXPECT_NEAR(n.y, std::sqrt(0.5), 1e-9);
    EXPECT_NEAR(n.z, std::sqrt(0.5), 1e-9);
    // At the centre there is no direction to normalise, and a fixed axis is returned.
    EXPECT_EQ(b->normal({0, 0, 0}, ctx), Vector3(1, 0, 0));  // the gradient vanishes
}

// While a very strong component is active, the solver drops the weak
// one's small t³ term (the strong one has none along this ray). Once the
// strong one is left behind, the weak one's surface is still where its own
// field puts it: the running sum keeps the term.
TEST_F(BlobTest, LaterPiecesOfTheRaySeeTheWholeField) {
    // The strong component covers the ray up to x = sqrt(0.75), about 0.87, while the weak one's
    // surface lies near x = 5.36.
    const std::vector<WrittenBlobComponent> list = {{1, 10, {-0.03, 0, 0}}, {1e7, 1, {0, 0, 0}}};
    auto b = blob_of(list, 0.5);
    auto h = hits(*b, make_ray({0, 0.5, 0}, {1, 0, 0}), ctx);
    // The ray starts where the density is far above the threshold, so it only leaves the blob,
    // once.
    ASSERT_EQ(h.size(), 1u);
    const double want = std::sqrt(100 * (1 - std::sqrt(0.5)) - 0.25) - 0.03;  // on the weak sphere
    EXPECT_NEAR(h[0].point.x, want, 1e-5);
    EXPECT_NEAR(field(list, h[0].point), 0.5, 1e-6);
}

TEST_F(BlobTest, BlobSeenFromFarAwayIsWhereItIs) {
    const double r = std::sqrt(1 - std::sqrt(0.5));
    for (bool sturm : {false, true}) {
        for (double distance : {1e3, 1e4, 1e6}) {
            auto b = blob_of({{1, 1, {0, 0, 0}}}, 0.5, sturm);
            auto h = hits(*b, make_ray({0, 0, -distance}, {0, 0, 1}), ctx);
            ASSERT_EQ(h.size(), 2u) << distance << " " << sturm;
            // The allowed error grows with the distance, from 1e-6 at 1e3 to 1e-3 at 1e6.
            EXPECT_NEAR(h[0].depth, distance - r, 1e-9 * distance) << distance << " " << sturm;
            EXPECT_NEAR(h[1].depth, distance + r, 1e-9 * distance) << distance << " " << sturm;
        }
    }
}

TEST_F(BlobTest, ClipsAndCsg) {
    auto b = blob_of({{1, 1, {0, 0, 0}}}, 0.5);
    auto half = create_sphere();
    half->center = {0, 0, 1};
    half->set_radius(1);
    b->clip = make_shared_record<ObjectList>();
    b->clip->push_back(std::move(half));
    const double r = std::sqrt(1 - std::sqrt(0.5));
    auto h = hits(*b, make_ray({0, 0, -5}, {0, 0, 1}), ctx);
    ASSERT_EQ(h.size(), 1u);
    EXPECT_NEAR(h[0].depth, 5 + r, 1e-9);

    auto csg = create_csg_union();
    csg->children.push_back(blob_of({{1, 1, {0, 0, 0}}}, 0.5));
    csg->children.push_back(blob_of({{1, 1, {3, 0, 0}}}, 0.5));
    EXPECT_TRUE(inside_object({3, 0, 0}, *csg, ctx));
    EXPECT_FALSE(inside_object({1.5, 0, 0}, *csg, ctx));
}

TEST_F(BlobTest, CopyIsDeep) {
    auto b = blob_of({{1, 1, {0, 0, 0}}}, 0.5, true);
    b->transform(translation_transform({1, 0, 0}));
    ObjectPtr c = b->copy();
    auto* copy = dynamic_cast<Blob*>(c.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->sturm, 1);
    EXPECT_EQ(copy->threshold, 0.5);
    ASSERT_EQ(copy->components.size(), 1u);
    EXPECT_NE(copy->trans.get(), b->trans.get());
    copy->transform(translation_transform({5, 0, 0}));
    EXPECT_TRUE(b->inside({1, 0, 0}, ctx));
    EXPECT_FALSE(copy->inside({1, 0, 0}, ctx));
    EXPECT_TRUE(copy->inside({6, 0, 0}, ctx));
}

// The scene block

class BlobSyntax : public testing::ParserFixture {
protected:
    std::string error_at(int line, int column) const {
        return "\nError in file " + scene_file() + " line " + std::to_string(line) + " column " +
               std::to_string(column) + "\n";
    }
};

TEST_F(BlobSyntax, ComponentsThresholdAndModifiers) {
    // A later threshold replaces an earlier one, commas between component values are optional, and
    // modifiers may follow in the same block.
    ASSERT_EQ(parse("blob {\n"
                    "  threshold 0.2\n"
                    "  component 1, 2, <0, 0, 0>\n"
                    "  component -0.5 1 <1, 0, 0>\n"
                    "  threshold 0.6\n"
                    "  sturm translate <0, 1, 0> inverse no_shadow\n"
                    "}\n"),
              0)
        << host_.log << host_.err;
    const Blob& b = object_as<Blob>(0);
    EXPECT_EQ(b.threshold, 0.6);
    EXPECT_EQ(b.sturm, 1);
    EXPECT_EQ(b.inverted, 1);
    EXPECT_EQ(b.no_shadow, 1);
    ASSERT_EQ(b.components.size(), 2u);
    EXPECT_EQ(b.components[0].strength, -0.5);  // the last written comes first
    EXPECT_EQ(b.components[1].radius_squared, 4);
    // The component of radius 2 encloses the other one, and the translation lifts its bottom from
    // y = -2 to -1.
    EXPECT_EQ(b.bbox_lower, Vector3(-2, -1, -2));

    ASSERT_EQ(parse("blob { component 1 1 <0, 0, 0> }"), 0);
    // A blob that names no threshold gets 1.0.
    EXPECT_EQ(object_as<Blob>(0).threshold, 1.0);
    EXPECT_EQ(object_as<Blob>(0).sturm, 0);
}

TEST_F(BlobSyntax, NoComponentIsAnErrorAtItsLine) {
    EXPECT_EQ(parse("sphere { <0, 0, 0>, 1 }\nblob {\n threshold 0.5\n}\n"), EXIT_RUN_ERROR);
    EXPECT_TRUE(contains(host_.log, error_at(4, 1))) << host_.log;
    EXPECT_TRUE(contains(host_.err, "Need at least one component in a blob.")) << host_.err;
}

TEST_F(BlobSyntax, DegenerateComponentsAreReportedAndAddNothing) {
    ASSERT_EQ(parse("blob {\n"
                    "  component 0, 1, <5, 0, 0>\n"
                    "  component 1, 0, <0, 9, 0>\n"
                    "  component 1, 1, <0, 0, 0>\n"
                    "  threshold 0.5\n"
                    "}\n"),
              0)
        << host_.err;
    // One message for the zero strength and one for the zero radius, yet the parse succeeds.
    EXPECT_EQ(host_.err, "Degenerate blob element\nDegenerate blob element\n");
    const Blob& b = object_as<Blob>(0);
    TraceContext ctx;
    EXPECT_EQ(blob_density(b, {5, 0, 0}), 0.0);
    EXPECT_EQ(blob_density(b, {0, 9, 0}), 0.0);
    EXPECT_EQ(blob_density(b, {0, 0, 0}), 1.0);
    EXPECT_FALSE(b.inside({5, 0, 0}, ctx));
    // A zero radius would put a division by zero into the coefficients, so the normal at that
    // centre is checked to be finite.
    const Vector3 n = b.normal({0, 9, 0}, ctx);
    EXPECT_TRUE(std::isfinite(n.x) && std::isfinite(n.y) && std::isfinite(n.z));
}

TEST_F(BlobSyntax, MissingComponentValueStopsTheScene) {
    EXPECT_EQ(parse("blob {\n component 1, 1\n}\n"), EXIT_RUN_ERROR);
    EXPECT_TRUE(contains(host_.log, error_at(3, 1))) << host_.log;
    EXPECT_TRUE(contains(host_.log, "expected but")) << host_.log;
}

}  // namespace
}  // namespace orv
