#include "render/bounding_slabs.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "core/trace_context.h"
#include "render/light_source.h"
#include "render/trace.h"
#include "shapes/sphere.h"

namespace orv {
namespace {

SceneObject* add_sphere(ObjectList& list, const Vector3& center, double radius) {
    auto s = create_sphere();
    s->center = center;
    s->set_radius(radius);
    list.push_back(std::move(s));
    return list.back().get();
}

Ray ray_from(const Vector3& origin, const Vector3& direction) {
    Ray r;
    r.origin = origin;
    r.direction = direction;
    return r;
}

struct Search {
    bool found = false;
    Intersection hit;
    const SceneObject* object = nullptr;
    long tests = 0, succeeded = 0;
};

Search search(const BoundingSlabs& slabs, const Ray& ray, TraceContext& ctx, double limit = 1e30) {
    Search s;
    s.hit.depth = limit;
    const long tests = ctx.stats.sphere.tests, succeeded = ctx.stats.sphere.succeeded;
    s.found = slab_intersect(slabs, ray, s.hit, &s.object, ctx);
    s.tests = ctx.stats.sphere.tests - tests;
    s.succeeded = ctx.stats.sphere.succeeded - succeeded;
    return s;
}

// The nearest hit along the object list, as without slabs.
Intersection list_search(const ObjectList& objects, const Ray& ray, TraceContext& ctx) {
    Intersection best;
    best.depth = 1e30;
    for (const ObjectPtr& o : objects) closer_object_hit(*o, ray, best, ctx);
    return best;
}

TEST(BoundingSlabs, TwentyObjectsMakeElevenCompositesInThreePasses) {
    ObjectList objects;
    for (int i = 0; i < 20; ++i) add_sphere(objects, {i * 3.0, 0, 0}, 1);
    const BoundingSlabs tree = build_slabs(objects);
    // 10/10, 5/5, 2/3 gives eight composites of two or three objects; they
    // are grouped 4/4, and those two under the root.
    EXPECT_EQ(tree.entry_count, 31u);
    ASSERT_EQ(tree.nodes.size(), 11u);
    std::map<int, int> by_size;
    for (const SlabNode& n : tree.nodes) ++by_size[n.member_count];
    EXPECT_EQ(by_size, (std::map<int, int>{{2, 5}, {3, 4}, {4, 2}}));
    EXPECT_EQ(tree.nodes[slab_ref_index(tree.root)].member_count, 2);
    EXPECT_EQ(tree.root_lower, Vector3(-1, -1, -1));
    EXPECT_EQ(tree.root_lengths, Vector3(59, 2, 2));

    // The threshold counts objects and composites together, as unsigned.
    EXPECT_TRUE(slabs_in_use(tree, 25));
    EXPECT_TRUE(slabs_in_use(tree, 31));
    EXPECT_FALSE(slabs_in_use(tree, 32));
    EXPECT_FALSE(slabs_in_use(tree, 40));
    EXPECT_FALSE(slabs_in_use(tree, -1));

    ObjectList five;
    for (int i = 0; i < 5; ++i) add_sphere(five, {0, 0, i * 3.0}, 1);
    EXPECT_EQ(build_slabs(five).entry_count, 8u);
}

TEST(BoundingSlabs, LightsTakePartOnlyThroughTheirLooksLikeShape) {
    ObjectList objects;
    objects.push_back(create_light_source());  // invisible: not in the tree
    auto shown = create_light_source();
    auto shape = create_sphere();
    shape->center = {0, 0, 10};
    shape->set_radius(1);
    const SceneObject* looks = shape.get();
    shown->looks_like = std::move(shape);
    objects.push_back(std::move(shown));
    add_sphere(objects, {0, 0, 20}, 1);

    const BoundingSlabs tree = build_slabs(objects);
    EXPECT_EQ(tree.entry_count, 3u);  // two leaves and the root

    TraceContext ctx;
    const Search s = search(tree, ray_from({0, 0, 0}, {0, 0, 1}), ctx);
    ASSERT_TRUE(s.found);
    EXPECT_EQ(s.object, looks);
    EXPECT_EQ(s.hit.object, looks);
    EXPECT_DOUBLE_EQ(s.hit.depth, 9.0);
}

TEST(BoundingSlabs, BoxesTheRayCannotEnterAreNeverTested) {
    ObjectList objects;
    add_sphere(objects, {3, 0, 10}, 1);    // x 2..4: the ray along z at x = 0 stays outside
    SceneObject* face = add_sphere(objects, {1, 0, 10}, 1);  // x 0..2: on its face, so entered
    add_sphere(objects, {0, 0, -10}, 1);   // behind the origin
    SceneObject* far = add_sphere(objects, {0, 0, 20}, 1);
    const BoundingSlabs tree = build_slabs(objects);

    TraceContext ctx;
    const Search s = search(tree, ray_from({0, 0, 0}, {0, 0, 1}), ctx);
    ASSERT_TRUE(s.found);
    EXPECT_EQ(s.object, far);
    EXPECT_DOUBLE_EQ(s.hit.depth, 19.0);
    // The sphere whose face the ray runs along is tested (and only grazed);
    // the one beside the ray and the one behind it are not.
    EXPECT_EQ(s.tests, 2);
    EXPECT_EQ(s.succeeded, 1);
    (void)face;

    // A ray against -x along y = 0, z = 10 from x = 10: the boxes at x = 3
    // and x = 1 are met in that order; the first hit (x = 4) ends the search.
    const Search back = search(tree, ray_from({10, 0, 10}, {-1, 0, 0}), ctx);
    ASSERT_TRUE(back.found);
    EXPECT_DOUBLE_EQ(back.hit.depth, 6.0);
    EXPECT_EQ(back.tests, 1);
}

TEST(BoundingSlabs, SearchStopsAtTheFirstBoxBeyondTheNearestHit) {
    ObjectList objects;
    for (int i = 1; i <= 20; ++i) add_sphere(objects, {0, 0, i * 10.0}, 1);
    const BoundingSlabs tree = build_slabs(objects);
    TraceContext ctx;
    const Ray ray = ray_from({0, 0, 0}, {0, 0, 1});
    const Search s = search(tree, ray, ctx);
    ASSERT_TRUE(s.found);
    EXPECT_DOUBLE_EQ(s.hit.depth, 9.0);
    EXPECT_EQ(s.tests, 1);
    EXPECT_EQ(s.succeeded, 1);

    // A limit below the first box: nothing is tested at all.
    const Search limited = search(tree, ray, ctx, 8.5);
    EXPECT_FALSE(limited.found);
    EXPECT_EQ(limited.tests, 0);
    EXPECT_DOUBLE_EQ(limited.hit.depth, 8.5);

    // Along the list every sphere is tested.
    const long before = ctx.stats.sphere.tests;
    EXPECT_DOUBLE_EQ(list_search(objects, ray, ctx).depth, 9.0);
    EXPECT_EQ(ctx.stats.sphere.tests - before, 20);
}

TEST(BoundingSlabs, EqualDepthsKeepTheHitFoundFirstInKeyOrder) {
    // Both spheres are met at depth 9 exactly; the big one's box starts at
    // 8, so it is tested first and keeps the hit, whatever the list order.
    for (bool big_first : {false, true}) {
        ObjectList objects;
        SceneObject* small = nullptr;
        SceneObject* big = nullptr;
        if (big_first) big = add_sphere(objects, {0, 3, 13}, 5);
        small = add_sphere(objects, {0, 0, 10}, 1);
        if (!big_first) big = add_sphere(objects, {0, 3, 13}, 5);
        const BoundingSlabs tree = build_slabs(objects);
        TraceContext ctx;
        const Search s = search(tree, ray_from({0, 0, 0}, {0, 0, 1}), ctx);
        ASSERT_TRUE(s.found);
        EXPECT_EQ(s.hit.depth, 9.0);
        EXPECT_EQ(s.object, big) << big_first;
        EXPECT_EQ(s.tests, 2);  // the small one is still tested: its key 9 is not beyond 9
        (void)small;
    }
}

TEST(BoundingSlabs, QueueGrowsPastFiveHundredTwelveOnOneRay) {
    // Every box holds the origin, so every key is negative and the whole
    // tree is searched. Each composite holds a big sphere whose box starts
    // near -1000; the small ones' boxes all start at -1, so every composite
    // is opened before any small sphere leaves the queue, and all 1000 of
    // those wait in it together.
    ObjectList objects;
    const SceneObject* nearest = nullptr;
    for (int i = 0; i < 2000; ++i) {
        const double c = i * 0.01;
        SceneObject* s = add_sphere(objects, {0, 0, c}, i % 2 == 0 ? 1000.0 : c + 1.0);
        if (i == 1) nearest = s;
    }
    const BoundingSlabs tree = build_slabs(objects);
    TraceContext ctx;
    const Ray ray = ray_from({0, 0, 0}, {0, 0, 1});
    const Search s = search(tree, ray, ctx);
    EXPECT_GT(ctx.slab_queue.size(), 512u);
    ASSERT_TRUE(s.found);
    EXPECT_EQ(s.object, nearest);
    EXPECT_NEAR(s.hit.depth, 1.02, 1e-12);
    EXPECT_EQ(s.tests, 2000);
    EXPECT_EQ(s.succeeded, 2000);
    EXPECT_EQ(list_search(objects, ray, ctx).object, nearest);

    // The queue is kept for the next search of the thread.
    const size_t size = ctx.slab_queue.size();
    search(tree, ray, ctx);
    EXPECT_EQ(ctx.slab_queue.size(), size);
}

TEST(BoundingSlabs, SpheresWithTransformsBoundsOrClipsGoThroughTheirOwnQuery) {
    ObjectList objects;
    auto ellipsoid = create_sphere();
    ellipsoid->center = {0, 0, 0};
    ellipsoid->set_radius(1);
    ellipsoid->scale({1, 1, 2});  // becomes an ellipsoid
    ellipsoid->translate({0, 0, 10});
    ellipsoid->bbox_lower = {-1, -1, 8};
    ellipsoid->bbox_lengths = {2, 2, 4};
    objects.push_back(std::move(ellipsoid));
    add_sphere(objects, {0, 0, 30}, 1);
    const BoundingSlabs tree = build_slabs(objects);
    EXPECT_EQ(tree.spheres.size(), 1u);
    EXPECT_EQ(tree.objects.size(), 1u);

    TraceContext ctx;
    const Search s = search(tree, ray_from({0, 0, 0}, {0, 0, 1}), ctx);
    ASSERT_TRUE(s.found);
    EXPECT_NEAR(s.hit.depth, 8.0, 1e-9);
}

}  // namespace
}  // namespace orv
