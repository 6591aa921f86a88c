#include "render/bounding_slabs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <random>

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
    ellipsoid->transform(scaling_transform({1, 1, 2}));  // becomes an ellipsoid
    ellipsoid->transform(translation_transform({0, 0, 10}));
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

TEST(BoundingSlabs, ObjectsWithInfiniteOrUndefinedBoxesHideNothing) {
    // Every seventh sphere reports a box that says nothing useful on some
    // side; the spheres themselves are ordinary. Whatever the boxes, the
    // tree must find what the object list finds, on rays in all directions.
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        Vector3 lower, lengths;  // relative to the sphere's own box where finite
    };
    const Case cases[] = {
        {"infinite", {-inf, -inf, -inf}, {inf, inf, inf}},
        {"infinite in x", {-inf, -1.5, -1.5}, {inf, 3, 3}},
        {"infinitely long", {-1.5, -1.5, -1.5}, {inf, inf, inf}},
        {"not a number", {nan, nan, nan}, {nan, nan, nan}},
        {"lengths not a number", {-1.5, -1.5, -1.5}, {nan, 3, nan}},
    };
    for (const Case& c : cases) {
        std::mt19937 random(7);
        std::uniform_real_distribution<double> coordinate(-10.0, 10.0);
        int searches = 0, hits = 0, wrong = 0;
        for (int scene = 0; scene < 40; ++scene) {
            ObjectList objects;
            for (int i = 0; i < 40; ++i) {
                const Vector3 centre(coordinate(random), coordinate(random), coordinate(random));
                SceneObject* s = add_sphere(objects, centre, 1.2);
                if (i % 7 != 3) continue;
                const auto side = [](double box, double at) { return std::isfinite(box) ? box + at : box; };
                s->bbox_lower = {side(c.lower.x, centre.x), side(c.lower.y, centre.y), side(c.lower.z, centre.z)};
                s->bbox_lengths = c.lengths;
            }
            const BoundingSlabs tree = build_slabs(objects);
            TraceContext ctx;
            for (int k = 0; k < 200; ++k) {
                const Vector3 d(coordinate(random), coordinate(random), coordinate(random));
                const Ray ray =
                    ray_from({coordinate(random) * 3, coordinate(random) * 3, coordinate(random) * 3}, d / length(d));
                const Intersection expected = list_search(objects, ray, ctx);
                const Search s = search(tree, ray, ctx);
                ++searches;
                if (s.found) ++hits;
                if (s.found != (expected.depth < 1e30) || (s.found && s.object != expected.object)) ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0) << c.name << ": " << wrong << " of " << searches;
        EXPECT_GT(hits, 100) << c.name;
    }
}

// A node of a tree made by hand: its members with their boxes, the unused
// slots holding a box no ray enters.
SlabNode hand_made_node(std::initializer_list<std::pair<uint32_t, std::pair<Vector3, Vector3>>> members) {
    SlabNode node;
    for (int m = 0; m < SLAB_MEMBERS; ++m)
        for (int a = 0; a < 3; ++a) {
            node.lower[a][m] = 1e30;
            node.lengths[a][m] = -2e30;
        }
    for (const auto& [ref, box] : members) {
        const int m = node.member_count++;
        node.member[m] = ref;
        const double lower[3] = {box.first.x, box.first.y, box.first.z};
        const double lengths[3] = {box.second.x, box.second.y, box.second.z};
        for (int a = 0; a < 3; ++a) {
            node.lower[a][m] = lower[a];
            node.lengths[a][m] = lengths[a];
        }
    }
    return node;
}

TEST(BoundingSlabs, AnEntryDistanceThatIsNotANumberKeepsTheSearchInOrder) {
    // Along +x from the origin: the root holds a composite entered at 1, a
    // leaf whose box has no defined entry distance, and spheres entered at 8
    // and 30; the composite holds spheres entered at 3 and 40. The nearest
    // hit is the sphere entered at 3 (depth 4). A key that is not a number
    // in the heap would hide the keys queued below it, and the search would
    // stop at 40 with the sphere entered at 30 (depth 31).
    ObjectList objects;
    const SceneObject* z = add_sphere(objects, {4.5, 0, 0}, 0.5);
    const SceneObject* f = add_sphere(objects, {41, 5, 0}, 0.5);
    const SceneObject* n = add_sphere(objects, {50, 5, 0}, 0.5);
    const SceneObject* h = add_sphere(objects, {9.5, 0, 0}, 0.5);
    const SceneObject* g = add_sphere(objects, {31.5, 0, 0}, 0.5);
    BoundingSlabs tree;
    for (const ObjectPtr& o : objects) {
        const auto& s = static_cast<const Sphere&>(*o);
        tree.spheres.push_back({s.center, s.radius_squared()});
        tree.sphere_objects.push_back(o.get());
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    auto sphere = [](uint32_t i) { return slab_ref(SlabRefKind::sphere, i); };
    tree.nodes.push_back(hand_made_node({{slab_ref(SlabRefKind::composite, 1), {{1, -1, -1}, {41, 7, 2}}},
                                         {sphere(2), {{nan, -1, -1}, {2, 7, 2}}},
                                         {sphere(3), {{8, -1, -1}, {3, 2, 2}}},
                                         {sphere(4), {{30, -1, -1}, {3, 2, 2}}}}));
    tree.nodes.push_back(hand_made_node({{sphere(0), {{3, -1, -1}, {3, 2, 2}}},
                                         {sphere(1), {{40, -1, -1}, {2, 7, 2}}}}));
    tree.root = slab_ref(SlabRefKind::composite, 0);
    tree.root_lower = {0, -1, -1};
    tree.root_lengths = {60, 7, 2};

    TraceContext ctx;
    const Search s = search(tree, ray_from({0, 0, 0}, {1, 0, 0}), ctx);
    ASSERT_TRUE(s.found);
    EXPECT_EQ(s.object, z);
    EXPECT_DOUBLE_EQ(s.hit.depth, 4.0);
    (void)f, (void)n, (void)h, (void)g;
}

}  // namespace
}  // namespace orv
