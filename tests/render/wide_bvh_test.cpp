// The wide tree against the slab tree over the same objects: the same
// nearest hit to the bit, ties included, for rays of every kind; the same
// shadow colours; the threshold's entry count without building slabs.
#include "render/wide_bvh.h"

#include <gtest/gtest.h>

#include "render/wide_bvh_detail.h"

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/trace_context.h"
#include "render/bounding_slabs.h"
#include "render/light_source.h"
#include "render/render_job.h"
#include "render/shading.h"
#include "render/trace.h"
#include "shapes/box.h"
#include "shapes/plane.h"
#include "shapes/sphere.h"
#include "shapes/triangle.h"
#include "texture/texture.h"

namespace orv {
namespace {

SceneObject* add_sphere(ObjectList& list, const Vector3& center, double radius) {
    auto s = create_sphere();
    s->center = center;
    s->set_radius(radius);
    list.push_back(std::move(s));
    return list.back().get();
}

SceneObject* add_triangle(ObjectList& list, const Vector3& a, const Vector3& b, const Vector3& c) {
    auto t = create_triangle();
    t->vertex1 = a;
    t->vertex2 = b;
    t->vertex3 = c;
    compute_triangle(*t);
    list.push_back(std::move(t));
    return list.back().get();
}

SceneObject* add_plane(ObjectList& list, const Vector3& normal, double offset) {
    auto p = create_plane();
    p->normal_vector = normal;
    p->plane_offset = offset;
    list.push_back(std::move(p));
    return list.back().get();
}

Ray ray_from(const Vector3& origin, const Vector3& direction) {
    Ray r;
    r.origin = origin;
    r.direction = direction;
    return r;
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool same_bits(const Vector3& a, const Vector3& b) {
    return same_bits(a.x, b.x) && same_bits(a.y, b.y) && same_bits(a.z, b.z);
}

struct Found {
    bool found = false;
    Intersection hit;
    const SceneObject* object = nullptr;
};

Found through_slabs(const BoundingSlabs& slabs, const Ray& ray, double limit, TraceContext& ctx) {
    Found f;
    f.hit.depth = limit;
    f.found = slab_intersect(slabs, ray, f.hit, &f.object, ctx);
    return f;
}

Found through_wide(const WideBvh& wide, const Ray& ray, double limit, TraceContext& ctx) {
    Found f;
    f.hit.depth = limit;
    f.found = wide_intersect(wide, ray, f.hit, &f.object, ctx);
    return f;
}

// The wide search's answer is the slab search's, bit for bit.
void expect_same(const Found& wide, const Found& slabs, const std::string& what) {
    ASSERT_EQ(wide.found, slabs.found) << what;
    if (!wide.found) return;
    EXPECT_TRUE(same_bits(wide.hit.depth, slabs.hit.depth)) << what << ": " << wide.hit.depth << " " << slabs.hit.depth;
    EXPECT_TRUE(same_bits(wide.hit.point, slabs.hit.point)) << what;
    EXPECT_EQ(wide.hit.object, slabs.hit.object) << what;
    EXPECT_EQ(wide.object, slabs.object) << what;
    EXPECT_EQ(wide.hit.normal_valid, slabs.hit.normal_valid) << what;
}

Vector3 random_direction(std::mt19937_64& random) {
    std::normal_distribution<double> normal;
    for (;;) {
        Vector3 d(normal(random), normal(random), normal(random));
        // Now and then along an axis or in an axis plane, signed zeros
        // included.
        const int kind = static_cast<int>(random() % 8);
        if (kind == 0) d.x = 0.0;
        if (kind == 1) d = Vector3(d.x, -0.0, 0.0);
        if (kind == 2) d.z = -0.0;
        const double l = length(d);
        if (l > 1e-3) return d / l;
    }
}

// A scene of every leaf the tree treats apart: plain spheres, an
// ellipsoid, flat triangles (long thin ones in fans, coplanar overlapping
// ones, shared edges), a smooth triangle, a box, unbounded planes.
ObjectList mixed_scene(std::mt19937_64& random) {
    ObjectList list;
    std::uniform_real_distribution<double> u(-4.0, 4.0);
    for (int i = 0; i < 300; ++i) add_sphere(list, Vector3(u(random), u(random), u(random) + 6.0), 0.05 + 0.3 * std::fabs(u(random)) / 4);
    auto ellipsoid = create_sphere();
    ellipsoid->center = Vector3(0, 0, 6);
    ellipsoid->set_radius(1.0);
    ellipsoid->transform(scaling_transform(Vector3(2.0, 0.5, 1.0)));
    list.push_back(std::move(ellipsoid));
    // A fan of a concave outline, face on (its triangles tie exactly where
    // they overlap) and tilted.
    for (int face = 0; face < 2; ++face) {
        const double z = 3.0 + face;
        const double tilt = face * 0.4;
        const auto corner = [&](int k) {
            const double a = 0.3 * k, r = (k % 2) ? 1.5 : 0.6;
            const double x = r * std::cos(a), y = r * std::sin(a);
            return Vector3(x + 1.0, y * std::cos(tilt), z + y * std::sin(tilt));
        };
        for (int k = 1; k < 20; ++k) add_triangle(list, corner(0), corner(k), corner(k + 1));
    }
    // Two triangles sharing an edge, and one lying in the plane below.
    add_triangle(list, Vector3(-3, -1, 5), Vector3(-1, -1, 5), Vector3(-2, 1, 5));
    add_triangle(list, Vector3(-1, -1, 5), Vector3(0, 1, 5), Vector3(-2, 1, 5));
    add_triangle(list, Vector3(-2, -3, 2), Vector3(2, -3, 9), Vector3(0, -3, 12));
    add_plane(list, Vector3(0, 1, 0), 3.0);
    add_plane(list, Vector3(0.6, 0, 0.8), -40.0);
    auto smooth = create_smooth_triangle();
    smooth->vertex1 = Vector3(2, 2, 7);
    smooth->vertex2 = Vector3(3, 2, 7.5);
    smooth->vertex3 = Vector3(2.5, 3, 7);
    compute_triangle(*smooth);
    list.push_back(std::move(smooth));
    auto box = create_box();
    box->transform(translation_transform(Vector3(-2.5, 1.5, 7)));
    list.push_back(std::move(box));
    // Two spheres in the same place: every hit on them is a tie.
    add_sphere(list, Vector3(2.5, -1.5, 6), 0.7);
    add_sphere(list, Vector3(2.5, -1.5, 6), 0.7);
    return list;
}

TEST(WideBvh, EntryCountIsTheSlabTreesWithoutBuildingIt) {
    for (int n : {0, 1, 2, 3, 4, 5, 6, 9, 17, 20, 31, 100, 1000, 4097}) {
        ObjectList list;
        for (int i = 0; i < n; ++i) add_sphere(list, Vector3(i, i % 7, i % 3), 0.5);
        // A light without a looks-like shape takes no part in either tree.
        list.push_back(create_light_source());
        const BoundingSlabs slabs = build_accelerator(list, false);
        const BoundingSlabs wide = build_accelerator(list, true);
        EXPECT_EQ(slab_entry_count(static_cast<size_t>(n)), slabs.entry_count) << n;
        EXPECT_EQ(wide.entry_count, slabs.entry_count) << n;
        EXPECT_TRUE(wide.wide);
        EXPECT_FALSE(slabs.wide);
        EXPECT_TRUE(wide.nodes.empty());
    }
    // Twenty objects: eleven composites (see the slab tree's own test).
    EXPECT_EQ(slab_entry_count(20), 31u);
}

// Both instruction sets' searches, where the processor has them.
using NearestHit = bool (*)(const WideBvh&, const Ray&, Intersection&, const SceneObject**, TraceContext&);
std::vector<std::pair<const char*, NearestHit>> searches() {
    std::vector<std::pair<const char*, NearestHit>> all = {{"SSE2", wide_detail::sse::nearest_hit}};
    if (__builtin_cpu_supports("avx2")) all.push_back({"AVX2", wide_detail::avx2::nearest_hit});
    return all;
}

TEST(WideBvh, RaysOfEveryKindFindTheSlabSearchHitWithEitherInstructionSet) {
    std::mt19937_64 random(52);
    const ObjectList list = mixed_scene(random);
    const BoundingSlabs slabs = build_slabs(list);
    const auto wide = build_wide_bvh(list);
    TraceContext ctx;
    std::uniform_real_distribution<double> u(-6.0, 6.0);
    for (const auto& [name, nearest_hit] : searches()) {
        for (int i = 0; i < 5000; ++i) {
            const Ray ray = ray_from(Vector3(u(random), u(random), u(random) + 6.0), random_direction(random));
            const double limit = (i % 4 == 0) ? 2.0 + std::fabs(u(random)) : 1e30;
            Found w;
            w.hit.depth = limit;
            w.found = nearest_hit(*wide, ray, w.hit, &w.object, ctx);
            expect_same(w, through_slabs(slabs, ray, limit, ctx), std::string(name) + " ray " + std::to_string(i));
        }
    }
}

TEST(WideBvh, RaysOfEveryKindFindTheSlabSearchHit) {
    std::mt19937_64 random(25);
    const ObjectList list = mixed_scene(random);
    const BoundingSlabs slabs = build_slabs(list);
    const auto wide = build_wide_bvh(list);
    TraceContext ctx;
    std::uniform_real_distribution<double> u(-6.0, 6.0);
    int hits = 0;
    for (int i = 0; i < 20000; ++i) {
        // From the camera side, from inside the scene, and from points on
        // the objects' surfaces (as shadow and secondary rays start).
        Vector3 origin(u(random), u(random), u(random) + 6.0);
        if (i % 3 == 0) origin = Vector3(u(random) * 0.1, u(random) * 0.1, -5.0);
        const Ray ray = ray_from(origin, random_direction(random));
        const double limit = (i % 4 == 0) ? 2.0 + std::fabs(u(random)) : 1e30;
        const Found s = through_slabs(slabs, ray, limit, ctx);
        expect_same(through_wide(*wide, ray, limit, ctx), s, "ray " + std::to_string(i));
        if (s.found) ++hits;
        if (s.found && i % 2 == 0) {
            const Ray onward = ray_from(s.hit.point, random_direction(random));
            expect_same(through_wide(*wide, onward, limit, ctx), through_slabs(slabs, onward, limit, ctx),
                        "onward ray " + std::to_string(i));
        }
    }
    EXPECT_GT(hits, 10000);
}

// Ties: the nearest depth shared by two objects goes where the slab search
// sends it. A plane's box is entered first (it contains the origin), so it
// wins against a triangle lying in it; of two boxes entered at the same
// distance (the same sphere twice) the slab search's queue decides.
TEST(WideBvh, ExactTiesGoWhereTheSlabSearchSendsThem) {
    ObjectList list;
    const SceneObject* triangle = add_triangle(list, Vector3(-1, 0, 4), Vector3(1, 0, 4), Vector3(0, 0, 6));
    const SceneObject* plane = add_plane(list, Vector3(0, 1, 0), 0.0);
    const SceneObject* first = add_sphere(list, Vector3(3, 1, 5), 0.5);
    const SceneObject* second = add_sphere(list, Vector3(3, 1, 5), 0.5);
    for (int i = 0; i < 20; ++i) add_sphere(list, Vector3(i - 10.0, 4, 8), 0.3);
    const BoundingSlabs slabs = build_slabs(list);
    const auto wide = build_wide_bvh(list);
    TraceContext ctx;

    // Down onto the triangle: the plane is hit at the very same depth.
    const Ray down = ray_from(Vector3(0, 2, 5), normalize(Vector3(0.01, -1, 0.02)));
    Intersection on_triangle;
    double depth;
    ASSERT_TRUE(intersect_triangle(down, static_cast<const Triangle&>(*triangle), depth, ctx));
    Found s = through_slabs(slabs, down, 1e30, ctx);
    ASSERT_TRUE(s.found);
    EXPECT_TRUE(same_bits(s.hit.depth, depth));
    EXPECT_EQ(s.object, plane);
    expect_same(through_wide(*wide, down, 1e30, ctx), s, "plane and triangle");

    // At the coincident spheres: one of them, the slab search's.
    const Ray at_spheres = ray_from(Vector3(3, 1, 0), Vector3(0, 0, 1));
    s = through_slabs(slabs, at_spheres, 1e30, ctx);
    ASSERT_TRUE(s.found);
    EXPECT_TRUE(s.object == first || s.object == second);
    expect_same(through_wide(*wide, at_spheres, 1e30, ctx), s, "coincident spheres");
}

// The slab search trusts an object's box: it never tests an object whose box
// the ray misses, and it stops at a hit before a box the ray enters later.
// The wide search answers as it does where a box does not hold its surface.
TEST(WideBvh, ObjectsWhoseBoxesMissTheirSurfaceAreFoundAsTheSlabTreeFindsThem) {
    const Ray along_z = ray_from(Vector3(0, 0, 0), Vector3(0, 0, 1));
    {
        // The sphere's box starts behind its near side: the small sphere
        // beyond that side is found first.
        ObjectList list;
        SceneObject* late_box = add_sphere(list, Vector3(0, 0, 5), 1.0);
        late_box->bbox_lower = Vector3(-1, -1, 5.5);
        late_box->bbox_lengths = Vector3(2, 2, 0.5);
        const SceneObject* small = add_sphere(list, Vector3(0, 0, 5.2), 0.1);
        const BoundingSlabs slabs = build_slabs(list);
        const auto wide = build_wide_bvh(list);
        TraceContext ctx;
        const Found s = through_slabs(slabs, along_z, 1e30, ctx);
        ASSERT_TRUE(s.found);
        EXPECT_EQ(s.object, small);
        expect_same(through_wide(*wide, along_z, 1e30, ctx), s, "box behind the surface");
    }
    {
        // The sphere's box lies a hair beside the ray: never tested.
        ObjectList list;
        SceneObject* aside = add_sphere(list, Vector3(0, 0, 5), 1.0);
        aside->bbox_lower = Vector3(1e-9, -1, 4);
        aside->bbox_lengths = Vector3(1, 2, 2);
        const SceneObject* behind = add_sphere(list, Vector3(0, 0, 9), 1.0);
        const BoundingSlabs slabs = build_slabs(list);
        const auto wide = build_wide_bvh(list);
        TraceContext ctx;
        const Found s = through_slabs(slabs, along_z, 1e30, ctx);
        ASSERT_TRUE(s.found);
        EXPECT_EQ(s.object, behind);
        expect_same(through_wide(*wide, along_z, 1e30, ctx), s, "box beside the ray");
    }
}

TEST(WideBvh, CountsTheTestsItMakes) {
    ObjectList list;
    add_sphere(list, Vector3(0, 0, 5), 1.0);
    add_triangle(list, Vector3(3, -1, 5), Vector3(5, -1, 5), Vector3(4, 1, 5));
    const auto wide = build_wide_bvh(list);
    TraceContext ctx;
    Found f = through_wide(*wide, ray_from(Vector3(0, 0, 0), Vector3(0, 0, 1)), 1e30, ctx);
    ASSERT_TRUE(f.found);
    EXPECT_EQ(ctx.stats.sphere.tests, 1);
    EXPECT_EQ(ctx.stats.sphere.succeeded, 1);
    EXPECT_EQ(ctx.stats.triangle.tests, 0);  // its box lies aside
    EXPECT_DOUBLE_EQ(f.hit.depth, 4.0);
    // Nothing in the way: not a single shape test.
    f = through_wide(*wide, ray_from(Vector3(0, 0, 0), Vector3(0, 0, -1)), 1e30, ctx);
    EXPECT_FALSE(f.found);
    EXPECT_EQ(ctx.stats.sphere.tests, 1);
    EXPECT_EQ(ctx.stats.triangle.tests, 0);
    f = through_wide(*wide, ray_from(Vector3(4, 0, 0), Vector3(0, 0, 1)), 1e30, ctx);
    ASSERT_TRUE(f.found);
    EXPECT_EQ(ctx.stats.triangle.tests, 1);
    EXPECT_EQ(ctx.stats.triangle.succeeded, 1);
}

TEST(WideBvh, UnboundedObjectsAndAnEmptyListAreSearchedToo) {
    ObjectList empty;
    const auto none = build_wide_bvh(empty);
    TraceContext ctx;
    EXPECT_FALSE(through_wide(*none, ray_from(Vector3(0, 0, 0), Vector3(0, 0, 1)), 1e30, ctx).found);

    ObjectList planes;
    const SceneObject* floor = add_plane(planes, Vector3(0, 1, 0), 1.0);
    const auto wide = build_wide_bvh(planes);
    EXPECT_TRUE(wide->nodes.empty());
    const Found f = through_wide(*wide, ray_from(Vector3(0, 0, 0), Vector3(0, -1, 0)), 1e30, ctx);
    ASSERT_TRUE(f.found);
    EXPECT_EQ(f.object, floor);
    EXPECT_DOUBLE_EQ(f.hit.depth, 1.0);
}

// Shadow rays: the light that arrives is the slab test's, whether every
// object is opaque (one query that stops at the first blocker) or some let
// light through (the nearest hits one after another).
class WideShadows : public ::testing::TestWithParam<bool> {};

TEST_P(WideShadows, LightArrivesAsThroughTheSlabTree) {
    const bool filtering = GetParam();
    std::mt19937_64 random(7);
    ObjectList list;
    std::uniform_real_distribution<double> u(-3.0, 3.0);
    for (int i = 0; i < 200; ++i) {
        SceneObject* s = add_sphere(list, Vector3(u(random), u(random), u(random) + 6.0), 0.3);
        if (filtering && i % 3 == 0) {
            NewTexturePtr t = create_default_texture();
            t->pigment->type = PigmentType::colour;
            t->pigment->colour = Colour(0.9, 0.5, 0.7, 0.6);
            s->texture = t;
        }
    }
    add_plane(list, Vector3(0, 1, 0), 3.5);
    const BoundingSlabs slabs = build_slabs(list);
    const auto wide = build_wide_bvh(list);
    EXPECT_EQ(wide->all_opaque, !filtering);

    RenderJob job;
    job.objects = &list;
    job.quality_flags = QualityFlag::shadows;
    TraceContext a, b;
    a.job = &job;
    b.job = &job;
    const Vector3 light(-20, 30, -20);
    long blocked = 0, tinted = 0;
    for (int i = 0; i < 5000; ++i) {
        // From points on the surfaces towards the light.
        const Vector3 eye(u(random) * 0.2, u(random) * 0.2, -4.0);
        const Ray primary = ray_from(eye, normalize(Vector3(u(random), u(random), u(random) + 6.0) - eye));
        Found hit = through_slabs(slabs, primary, 1e30, a);
        if (!hit.found) continue;
        Vector3 to_light = light - hit.hit.point;
        const double distance = length(to_light);
        const Ray shadow = ray_from(hit.hit.point, to_light / distance);
        Colour through_slab_tree(1.0, 0.8, 0.6), through_wide_tree(1.0, 0.8, 0.6);
        slab_shadow_test(slabs, 0, distance, shadow, through_slab_tree, a);
        wide_shadow_test(*wide, 0, distance, shadow, through_wide_tree, b);
        EXPECT_TRUE(same_bits(through_wide_tree.red, through_slab_tree.red) &&
                    same_bits(through_wide_tree.green, through_slab_tree.green) &&
                    same_bits(through_wide_tree.blue, through_slab_tree.blue))
            << "shadow ray " << i;
        // Both instruction sets' shadow queries see the same blocker.
        if (!filtering && __builtin_cpu_supports("avx2")) {
            uint32_t sse_slot = 0, avx2_slot = 0;
            const auto sse = wide_detail::sse::opaque_blocker(*wide, shadow, distance, sse_slot, b);
            const auto avx2 = wide_detail::avx2::opaque_blocker(*wide, shadow, distance, avx2_slot, b);
            EXPECT_EQ(sse, avx2) << "shadow ray " << i;
            if (sse == wide_detail::Blocker::found) {
                EXPECT_EQ(sse_slot, avx2_slot) << "shadow ray " << i;
                EXPECT_EQ(through_slab_tree.red, 0.0) << "shadow ray " << i;
            }
            if (sse == wide_detail::Blocker::none) {
                EXPECT_EQ(through_slab_tree.red, 1.0) << "shadow ray " << i;
            }
        }
        if (through_slab_tree.red == 0.0) ++blocked;
        if (through_slab_tree.red != 0.0 && through_slab_tree.red != 1.0) ++tinted;
        // Each its own cache, as two threads would have: cleared so that
        // both start every ray alike.
        a.shadow_cache.clear();
        b.shadow_cache.clear();
    }
    EXPECT_GT(blocked, 500);
    if (filtering) {
        EXPECT_GT(tinted, 100);
    }
}

INSTANTIATE_TEST_SUITE_P(OpaqueOrFiltering, WideShadows, ::testing::Values(false, true));

}  // namespace
}  // namespace orv
