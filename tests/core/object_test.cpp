// The generic object operations: nearest hit with bounds, inside tests with
// clips, deep copies and the transformations that carry bounds, clips and
// textures along.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <utility>
#include <vector>

#include "core/object.h"
#include "core/trace_context.h"
#include "shapes/object_transform.h"
#include "texture/texture.h"

namespace orv {
namespace {

// Reports a scripted list of hits (the hit's index in point.x) and counts
// every operation applied to it.
class ScriptedShape : public SceneObject {
public:
    explicit ScriptedShape(std::vector<double> hit_depths = {}, bool is_inside = false)
        : SceneObject({}), depths(std::move(hit_depths)), inside_result(is_inside) {}

    bool all_intersections(const Ray&, IStack& stack, TraceContext&) const override {
        ++intersect_calls;
        for (size_t i = 0; i < depths.size(); ++i) stack.push_intersection(depths[i], Vector3(double(i), 0, 0), this);
        return !depths.empty();
    }
    bool inside(const Vector3&, TraceContext&) const override { return inside_result; }
    Vector3 normal(const Vector3&, TraceContext&) const override { return {0, 0, 1}; }
    ObjectPtr copy() const override {
        auto c = std::make_unique<ScriptedShape>(depths, inside_result);
        c->moved = moved;
        return c;
    }
    // Counts each kind of transform it is handed.
    void transform(const Transform& t) override {
        switch (t.kind) {
            case TransformKind::translation:
                ++translations;
                moved += t.amount;
                break;
            case TransformKind::rotation: ++rotations; break;
            case TransformKind::scaling: ++scalings; break;
            case TransformKind::general: ++transforms; break;
        }
    }
    void invert() override { ++inversions; }

    std::vector<double> depths;
    bool inside_result;
    // Mutable because all_intersections is const yet has to count its calls.
    mutable int intersect_calls = 0;
    int translations = 0, rotations = 0, scalings = 0, transforms = 0, inversions = 0;
    Vector3 moved;
};

// An axis-aligned box; hits outside the clip list are not reported.
class TestBox : public SceneObject {
public:
    TestBox(Vector3 lo, Vector3 hi) : SceneObject({}), lower(lo), upper(hi) {}

    bool all_intersections(const Ray& ray, IStack& stack, TraceContext& ctx) const override {
        double t0 = -INFINITY, t1 = INFINITY;
        const double o[3] = {ray.origin.x, ray.origin.y, ray.origin.z};
        const double d[3] = {ray.direction.x, ray.direction.y, ray.direction.z};
        const double lo[3] = {lower.x, lower.y, lower.z}, hi[3] = {upper.x, upper.y, upper.z};
        for (int a = 0; a < 3; ++a) {
            if (d[a] == 0) {
                if (o[a] < lo[a] || o[a] > hi[a]) return false;
                continue;
            }
            double u = (lo[a] - o[a]) / d[a], v = (hi[a] - o[a]) / d[a];
            t0 = std::max(t0, std::min(u, v));
            t1 = std::min(t1, std::max(u, v));
        }
        bool any = false;
        for (double t : {t0, t1}) {
            if (t <= 1e-9 || t0 > t1) continue;
            Vector3 p = ray.origin + ray.direction * t;
            if (!point_in_clips(p, clip.get(), ctx)) continue;
            stack.push_intersection(t, p, this);
            any = true;
        }
        return any;
    }
    bool inside(const Vector3& p, TraceContext&) const override {
        bool in = p.x >= lower.x && p.x <= upper.x && p.y >= lower.y && p.y <= upper.y && p.z >= lower.z &&
                  p.z <= upper.z;
        return in != inverted;
    }
    Vector3 normal(const Vector3&, TraceContext&) const override { return {1, 0, 0}; }
    ObjectPtr copy() const override {
        auto c = std::make_unique<TestBox>(lower, upper);
        c->inverted = inverted;
        return c;
    }
    // Moved by translations and scalings only.
    void transform(const Transform& t) override {
        if (t.kind == TransformKind::translation) {
            lower += t.amount;
            upper += t.amount;
        } else if (t.kind == TransformKind::scaling) {
            lower = multiply(lower, t.amount);
            upper = multiply(upper, t.amount);
        }
    }
    void invert() override { inverted = !inverted; }

    Vector3 lower, upper;
    bool inverted = false;
};

// A ball; hits outside the clip list are not reported.
class TestBall : public SceneObject {
public:
    TestBall(Vector3 c, double r) : SceneObject({}), centre(c), radius(r) {}

    bool all_intersections(const Ray& ray, IStack& stack, TraceContext& ctx) const override {
        Vector3 oc = ray.origin - centre;
        double b = dot(oc, ray.direction), c = dot(oc, oc) - radius * radius;
        double disc = b * b - c;
        if (disc < 0) return false;
        bool any = false;
        for (double t : {-b - std::sqrt(disc), -b + std::sqrt(disc)}) {
            if (t <= 1e-9) continue;
            Vector3 p = ray.origin + ray.direction * t;
            if (!point_in_clips(p, clip.get(), ctx)) continue;
            stack.push_intersection(t, p, this);
            any = true;
        }
        return any;
    }
    bool inside(const Vector3& p, TraceContext&) const override {
        Vector3 d = p - centre;
        return dot(d, d) < radius * radius;
    }
    Vector3 normal(const Vector3& p, TraceContext&) const override { return normalize(p - centre); }
    ObjectPtr copy() const override { return std::make_unique<TestBall>(centre, radius); }
    // Moved by translations and uniform scalings only.
    void transform(const Transform& t) override {
        if (t.kind == TransformKind::translation) centre += t.amount;
        if (t.kind == TransformKind::scaling) radius *= t.amount.x;
    }
    void invert() override {}

    Vector3 centre;
    double radius;
};

Ray ray_along(Vector3 origin, Vector3 direction) {
    Ray r;
    r.origin = origin;
    // TestBall needs a direction of length 1, and this also makes hit depths plain distances.
    r.direction = normalize(direction);
    return r;
}

SharedObjectList list_of(ObjectPtr a, ObjectPtr b = nullptr) {
    auto list = make_shared_record<ObjectList>();
    list->push_back(std::move(a));
    if (b) list->push_back(std::move(b));
    return list;
}

// The cast is unchecked, so o must hold a ScriptedShape.
ScriptedShape& scripted(const ObjectPtr& o) { return static_cast<ScriptedShape&>(*o); }

// The test framework builds a new fixture for each test, so statistics and the stack pool start
// afresh and the exact counts below hold.
class ObjectModelTest : public ::testing::Test {
protected:
    TraceContext ctx_;
    Ray ray_ = ray_along({0, 0, -10}, {0, 0, 1});
};

// Nearest hit

TEST_F(ObjectModelTest, SmallestDepthWinsAmong63Hits) {
    std::vector<double> depths(63);
    // The depths run from 10 to 72. The swap puts 10 at index 40, and reversing 63 entries moves
    // it to 62 - 40 = 22.
    std::iota(depths.begin(), depths.end(), 10.0);
    std::swap(depths[0], depths[40]);  // 10.0 now sits at index 40
    std::reverse(depths.begin(), depths.end());  // ... and now at index 22
    ScriptedShape shape(depths);
    Intersection hit;
    ASSERT_TRUE(intersect_object(hit, shape, ray_, ctx_));
    EXPECT_EQ(hit.depth, 10.0);
    EXPECT_EQ(hit.point.x, 22.0);
    EXPECT_EQ(hit.object, &shape);
    EXPECT_EQ(ctx_.stats.istack_overflows, 0);
}

TEST_F(ObjectModelTest, AmongEqualDepthsTheLaterPushedWins) {
    // Depth 1.0 occurs at indices 1 and 3, and the expected point.x of 3 names the later one.
    ScriptedShape shape({2.0, 1.0, 5.0, 1.0, 3.0});
    Intersection hit;
    ASSERT_TRUE(intersect_object(hit, shape, ray_, ctx_));
    EXPECT_EQ(hit.depth, 1.0);
    EXPECT_EQ(hit.point.x, 3.0);
}

TEST_F(ObjectModelTest, NoHitLeavesResultAloneAndEveryStackGoesBack) {
    ScriptedShape none;
    ScriptedShape some({4.0});
    Intersection hit;
    // A marker no real hit would have: if a miss wrote to the result, -1 would be lost.
    hit.depth = -1.0;
    for (int i = 0; i < 100; ++i) {
        EXPECT_FALSE(intersect_object(hit, none, ray_, ctx_));
        EXPECT_TRUE(intersect_object(hit, some, ray_, ctx_));
        hit.depth = -1.0;
    }
    EXPECT_EQ(hit.depth, -1.0);
    // The 200 lookups run one after another, so a single stack is enough if each lookup, hit or
    // miss, returns it.
    EXPECT_EQ(ctx_.istacks.allocated(), 1u);
}

// Stacks grow: even "max_intersections 1" loses no hit, and the nearest of
// hundreds is found wherever it was pushed.
TEST_F(ObjectModelTest, NoHitIsDroppedWhateverTheInitialRoom) {
    ctx_.istacks.set_max_intersections(1);
    std::vector<double> depths(300);
    std::iota(depths.begin(), depths.end(), 5.0);
    // The smallest depth, 5, lands at index 250, far past the initial room of 1, so losing late
    // hits would give a wrong nearest hit.
    std::swap(depths[0], depths[250]);  // the nearest is pushed 251st
    ScriptedShape shape(depths);
    Intersection hit;
    ASSERT_TRUE(intersect_object(hit, shape, ray_, ctx_));
    EXPECT_EQ(hit.depth, 5.0);
    EXPECT_EQ(hit.point.x, 250.0);
    EXPECT_EQ(ctx_.stats.istack_overflows, 0);
}

TEST_F(ObjectModelTest, BoundedObjectIsHitWhenRayStartsInsideTheBoundItMisses) {
    ScriptedShape object({3.0});
    // This bound has no hits but reports the ray's start as inside, which must be enough to let
    // the ray through.
    object.bound = list_of(std::make_unique<ScriptedShape>(std::vector<double>{}, /*inside*/ true));
    Intersection hit;
    ASSERT_TRUE(intersect_object(hit, object, ray_, ctx_));
    EXPECT_EQ(hit.depth, 3.0);
    EXPECT_EQ(ctx_.stats.bounds.tests, 1);
    EXPECT_EQ(ctx_.stats.bounds.succeeded, 1);
}

TEST_F(ObjectModelTest, BoundMissedFromOutsideSkipsTheObjectAndLaterBounds) {
    ScriptedShape object({3.0});
    // The first bound has neither a hit nor the start inside, so it fails. The second would pass,
    // but must not be asked.
    object.bound = list_of(std::make_unique<ScriptedShape>(), std::make_unique<ScriptedShape>(
                                                                  std::vector<double>{1.0}));
    Intersection hit;
    EXPECT_FALSE(intersect_object(hit, object, ray_, ctx_));
    EXPECT_EQ(object.intersect_calls, 0);
    EXPECT_EQ(scripted((*object.bound)[1]).intersect_calls, 0);
    EXPECT_EQ(ctx_.stats.bounds.tests, 1);
    EXPECT_EQ(ctx_.stats.bounds.succeeded, 0);
}

TEST_F(ObjectModelTest, EveryBoundMustPass) {
    ScriptedShape object({3.0});
    object.bound = list_of(std::make_unique<ScriptedShape>(std::vector<double>{1.0}),
                           std::make_unique<ScriptedShape>(std::vector<double>{2.0}));
    Intersection hit;
    EXPECT_TRUE(intersect_object(hit, object, ray_, ctx_));
    EXPECT_EQ(ctx_.stats.bounds.tests, 2);
    EXPECT_EQ(ctx_.stats.bounds.succeeded, 2);
    // No list and an empty list both let the ray through without counting a test, so the total
    // stays at 2.
    EXPECT_TRUE(ray_in_bounds(ray_, nullptr, ctx_));
    ObjectList empty;
    EXPECT_TRUE(ray_in_bounds(ray_, &empty, ctx_));
    EXPECT_EQ(ctx_.stats.bounds.tests, 2);
}

TEST_F(ObjectModelTest, RealBoundBoxAroundBall) {
    TestBall ball({0, 0, 0}, 1.0);
    ball.bound = list_of(std::make_unique<TestBox>(Vector3(-1, -1, -1), Vector3(1, 1, 1)));
    Intersection hit;
    ASSERT_TRUE(intersect_object(hit, ball, ray_, ctx_));
    // The ray starts 10 from the centre of a ball of radius 1, and its front lies at 10 - 1 = 9.
    EXPECT_DOUBLE_EQ(hit.depth, 9.0);
    // At x = 3 the ray passes beside the box, which ends at x = 1. This adds a bound test but no
    // success.
    Ray aside = ray_along({3, 0, -10}, {0, 0, 1});
    EXPECT_FALSE(intersect_object(hit, ball, aside, ctx_));
    EXPECT_EQ(ctx_.stats.bounds.tests, 2);
    EXPECT_EQ(ctx_.stats.bounds.succeeded, 1);
}

// Inside and clips

TEST_F(ObjectModelTest, InsideClippedBallIsFalseWhereTheClipIsNot) {
    TestBall ball({0, 0, 0}, 2.0);
    ball.clip = list_of(std::make_unique<TestBox>(Vector3(-1, -1, -1), Vector3(1, 1, 1)));
    EXPECT_FALSE(inside_object({1.5, 0, 0}, ball, ctx_));  // in the ball, outside the box
    EXPECT_TRUE(inside_object({0.5, 0, 0}, ball, ctx_));
    EXPECT_FALSE(inside_object({3, 0, 0}, ball, ctx_));
    // The shape's inside ignores clips, so callers that want them applied must go through
    // inside_object.
    EXPECT_TRUE(ball.inside({1.5, 0, 0}, ctx_));  // the kind's own test ignores the clip
}

TEST_F(ObjectModelTest, ClipsOfClipsApply) {
    TestBall ball({0, 0, 0}, 5.0);
    auto box = std::make_unique<TestBox>(Vector3(-2, -2, -2), Vector3(2, 2, 2));
    // The inner ball spans x from 1 to 3. The point at 1.5 lies in all three shapes, while the one
    // at -1.5 is in the outer ball and the box but 3.5 from the inner centre.
    box->clip = list_of(std::make_unique<TestBall>(Vector3(2, 0, 0), 1.0));
    ball.clip = list_of(std::move(box));
    EXPECT_TRUE(inside_object({1.5, 0, 0}, ball, ctx_));
    EXPECT_FALSE(inside_object({-1.5, 0, 0}, ball, ctx_));
}

TEST_F(ObjectModelTest, PointInClipsCountsTestsAndStopsAtFirstFailure) {
    ObjectList clips;
    clips.push_back(std::make_unique<TestBox>(Vector3(-1, -1, -1), Vector3(1, 1, 1)));
    clips.push_back(std::make_unique<TestBox>(Vector3(0, 0, 0), Vector3(1, 1, 1)));
    clips.push_back(std::make_unique<TestBox>(Vector3(-1, -1, -1), Vector3(1, 1, 1)));
    // The point is in the first box but not in the second, so the third is never tested: two
    // tests, one success.
    EXPECT_FALSE(point_in_clips({-0.5, 0, 0}, &clips, ctx_));
    EXPECT_EQ(ctx_.stats.clips.tests, 2);
    EXPECT_EQ(ctx_.stats.clips.succeeded, 1);
    EXPECT_TRUE(point_in_clips({0.5, 0.5, 0.5}, &clips, ctx_));
    // All three boxes contain this point, which adds three tests and three successes to the
    // earlier counts.
    EXPECT_EQ(ctx_.stats.clips.tests, 5);
    EXPECT_EQ(ctx_.stats.clips.succeeded, 4);
    EXPECT_TRUE(point_in_clips({9, 9, 9}, nullptr, ctx_));
    EXPECT_EQ(ctx_.stats.clips.tests, 5);
}

TEST_F(ObjectModelTest, ClippedHitsAreNotReported) {
    TestBall ball({0, 0, 0}, 2.0);
    // The box reaches from z = -3 to z = 1, so it keeps the hit at z = -2 and rejects the one at z
    // = 2.
    ball.clip = list_of(std::make_unique<TestBox>(Vector3(-1, -1, -3), Vector3(1, 1, 1)));
    Intersection hit;
    ASSERT_TRUE(intersect_object(hit, ball, ray_, ctx_));
    EXPECT_DOUBLE_EQ(hit.depth, 8.0);  // the front at z = -2; the back at z = 2 is clipped away
    // Shift the clip so that both hits fall outside it.
    translate_object(ball.clip->front().get(), Vector3(0, 0, 10));
    // The clip now spans z from 7 to 11, which leaves out both hits, at z = -2 and z = 2.
    EXPECT_FALSE(intersect_object(hit, ball, ray_, ctx_));
}

// Copies

TEST_F(ObjectModelTest, CopyFillsTheHeaderAndSharesTheTextureUntilOneChanges) {
    ScriptedShape object({1.0});
    object.type = ObjectFlag::textured | ObjectFlag::compound;
    object.no_shadow = 1;
    object.bbox_lower = Vector3(1, 2, 3);
    object.bbox_lengths = Vector3(4, 5, 6);
    NewTexturePtr texture = create_default_texture();
    texture->finish->phong = 0.5;
    object.texture = std::move(texture);

    ObjectPtr copy = copy_object(&object);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->type, ObjectFlag::textured | ObjectFlag::compound);
    EXPECT_EQ(copy->no_shadow, 1);
    EXPECT_EQ(copy->bbox_lower, Vector3(1, 2, 3));
    EXPECT_EQ(copy->bbox_lengths, Vector3(4, 5, 6));
    ASSERT_NE(copy->texture, nullptr);
    EXPECT_EQ(copy->texture.get(), object.texture.get());
    EXPECT_EQ(copy->texture->finish->phong, 0.5);
    own_texture(object.texture).finish->phong = 0.0;
    EXPECT_NE(copy->texture.get(), object.texture.get());
    EXPECT_EQ(copy->texture->finish->phong, 0.5);
    EXPECT_EQ(copy->bound, nullptr);
    EXPECT_EQ(copy->clip, nullptr);
    EXPECT_EQ(copy_object(nullptr), nullptr);
}

TEST_F(ObjectModelTest, SharedBoundAndClipListStaysOneListInTheCopy) {
    ScriptedShape object({1.0});
    object.bound = list_of(std::make_unique<ScriptedShape>(std::vector<double>{0.5}),
                           std::make_unique<ScriptedShape>(std::vector<double>{0.7}));
    // Bound and clip now point to one and the same list, not to two equal ones.
    object.clip = object.bound;

    ObjectPtr copy = copy_object(&object);
    ASSERT_NE(copy->bound, nullptr);
    // Comparing the pointers checks that the sharing survives. Two separate copies would hold
    // equal shapes, but each would then be transformed on its own.
    EXPECT_EQ(copy->clip, copy->bound);
    // The copy still needs a list of its own, or moving the copy would move the original's bounds.
    EXPECT_NE(copy->bound, object.bound);
    ASSERT_EQ(copy->bound->size(), 2u);
    EXPECT_NE((*copy->bound)[0].get(), (*object.bound)[0].get());
    EXPECT_EQ(scripted((*copy->bound)[0]).depths, std::vector<double>{0.5});  // order kept
    EXPECT_EQ(scripted((*copy->bound)[1]).depths, std::vector<double>{0.7});
}

TEST_F(ObjectModelTest, SeparateBoundAndClipListsAreCopiedSeparately) {
    ScriptedShape object({1.0});
    object.bound = list_of(std::make_unique<ScriptedShape>());
    // Lists of different length, one and two, show that neither was copied in place of the other.
    object.clip = list_of(std::make_unique<ScriptedShape>(), std::make_unique<ScriptedShape>());
    ObjectPtr copy = copy_object(&object);
    ASSERT_NE(copy->bound, nullptr);
    ASSERT_NE(copy->clip, nullptr);
    EXPECT_NE(copy->clip, copy->bound);
    EXPECT_EQ(copy->bound->size(), 1u);
    EXPECT_EQ(copy->clip->size(), 2u);
    EXPECT_EQ(copy_object_list(nullptr), nullptr);
}

// Counts its destructions.
class CountedShape : public ScriptedShape {
public:
    explicit CountedShape(int& destroyed) : destroyed_(destroyed) {}
    ~CountedShape() override { ++destroyed_; }

private:
    int& destroyed_;
};

TEST_F(ObjectModelTest, SharedListIsReleasedOnceWithItsObject) {
    int destroyed = 0;
    auto object = std::make_unique<ScriptedShape>();
    object->bound = list_of(std::make_unique<CountedShape>(destroyed));
    object->clip = object->bound;
    ObjectPtr copy = copy_object(object.get());
    EXPECT_EQ(object->bound.use_count(), 2);
    object.reset();
    EXPECT_EQ(destroyed, 1);  // the list and its member went once, with the last holder
    EXPECT_EQ(copy->bound.use_count(), 2);  // the copy's bound and clip
}

// Transformations

struct TransformCase {
    // The name becomes the last part of the generated test name, so it must be unique and made of
    // letters, digits or underscores.
    const char* name;
    std::function<void(SceneObject*)> apply;
    // Selects the ScriptedShape counter that this operation should raise, so the same test bodies
    // serve all four operations.
    int ScriptedShape::*counter;
};

class ObjectTransformTest : public ::testing::TestWithParam<TransformCase> {};

TEST_P(ObjectTransformTest, SharedBoundAndClipListIsTransformedOnce) {
    const TransformCase& c = GetParam();
    ScriptedShape object;
    object.bound = list_of(std::make_unique<ScriptedShape>(), std::make_unique<ScriptedShape>());
    object.clip = object.bound;
    c.apply(&object);
    EXPECT_EQ(object.*c.counter, 1);
    // Going through bound and clip without noticing that they are one list would raise these
    // counters to 2.
    for (const ObjectPtr& b : *object.bound) EXPECT_EQ(scripted(b).*c.counter, 1);

    // The same through a copy.
    ObjectPtr copy = copy_object(&object);
    c.apply(copy.get());
    // The copied shapes start at zero, so the transformation of the original does not show here
    // and 1 is again the right count.
    for (const ObjectPtr& b : *copy->bound) EXPECT_EQ(scripted(b).*c.counter, 1);
}

TEST_P(ObjectTransformTest, SeparateListsAndNestedBoundsAreEachTransformed) {
    const TransformCase& c = GetParam();
    ScriptedShape object;
    auto bound = std::make_unique<ScriptedShape>();
    // The inner shape can be reached only through the outer bound, so its counter shows that the
    // operation goes down into nested bounds.
    bound->bound = list_of(std::make_unique<ScriptedShape>());  // a bound of the bound
    object.bound = list_of(std::move(bound));
    object.clip = list_of(std::make_unique<ScriptedShape>());
    c.apply(&object);
    EXPECT_EQ(object.*c.counter, 1);
    EXPECT_EQ(scripted(object.bound->front()).*c.counter, 1);
    EXPECT_EQ(scripted(scripted(object.bound->front()).bound->front()).*c.counter, 1);
    EXPECT_EQ(scripted(object.clip->front()).*c.counter, 1);
    c.apply(nullptr);  // none: nothing
}

INSTANTIATE_TEST_SUITE_P(
    Operations, ObjectTransformTest,
    ::testing::Values(
        TransformCase{"Translate", [](SceneObject* o) { translate_object(o, {1, 2, 3}); },
                      &ScriptedShape::translations},
        TransformCase{"Rotate", [](SceneObject* o) { rotate_object(o, {0, 90, 0}); }, &ScriptedShape::rotations},
        TransformCase{"Scale", [](SceneObject* o) { scale_object(o, {2, 2, 2}); }, &ScriptedShape::scalings},
        TransformCase{"Transform",
                      [](SceneObject* o) {
                          transform_object(o, rotation_transform({0, 90, 0}) * translation_transform({1, 0, 0}));
                      },
                      &ScriptedShape::transforms}),
    [](const ::testing::TestParamInfo<TransformCase>& info) { return info.param.name; });

TEST_F(ObjectModelTest, TextureTransformsComposeWithTheObjects) {
    ScriptedShape object;
    object.texture = create_default_texture();
    own_texture(object.texture).pigment->type = PigmentType::bozo;
    scale_textures(object.texture, {0.5, 0.5, 0.5});  // given inside the texture block
    translate_object(&object, {1, 0, 0});
    scale_object(&object, {2, 2, 2});
    transform_object(&object, rotation_transform({0, 0, 90}));

    // (1, 0, 0) → 0.5 → 1.5 → 3 → turned about z to (0, 3, 0).
    ASSERT_NE(object.texture->pigment->transform, nullptr);
    Vector3 p = transform_point({1, 0, 0}, *object.texture->pigment->transform);
    EXPECT_NEAR(p.x, 0.0, 1e-12);
    EXPECT_NEAR(p.y, 3.0, 1e-12);
    EXPECT_NEAR(p.z, 0.0, 1e-12);
    EXPECT_EQ(object.moved, Vector3(1, 0, 0));
}

TEST_F(ObjectModelTest, TexturesOfBoundObjectsFollowToo) {
    ScriptedShape object;
    auto bound = std::make_unique<ScriptedShape>();
    bound->texture = create_default_texture();
    object.bound = list_of(std::move(bound));
    translate_object(&object, {0, 4, 0});
    // The reference is taken after the move, because translating may replace a shared texture node
    // with a copy.
    const Texture& t = *object.bound->front()->texture;
    ASSERT_NE(t.pigment->transform, nullptr);
    // The origin of the pattern has moved by the object's translation, so the bound's texture
    // keeps its place on the bound.
    EXPECT_EQ(transform_point({0, 0, 0}, *t.pigment->transform), Vector3(0, 4, 0));
}

TEST_F(ObjectModelTest, InvertCallsTheKindOnce) {
    ScriptedShape object;
    // The same pointer comes back, not a copy, and null gives null.
    EXPECT_EQ(invert_object(&object), &object);
    EXPECT_EQ(object.inversions, 1);
    EXPECT_EQ(invert_object(nullptr), nullptr);

    TestBox box({-1, -1, -1}, {1, 1, 1});
    invert_object(&box);
    // Inverting turns the box inside out: the centre no longer counts as inside, and the point at
    // x = 2, beyond the face at 1, now does.
    EXPECT_FALSE(inside_object({0, 0, 0}, box, ctx_));
    EXPECT_TRUE(inside_object({2, 0, 0}, box, ctx_));
}

}  // namespace
}  // namespace orv
