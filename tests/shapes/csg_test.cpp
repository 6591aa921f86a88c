#include "shapes/csg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/trace_context.h"
#include "driver/settings.h"
#include "shapes/object_transform.h"
#include "shapes/sphere.h"
#include "support/recording_host.h"
#include "support/temp_dir.h"
#include "texture/texture.h"

namespace orv {
namespace {

std::unique_ptr<Sphere> sphere_at(const Vector3& center, double radius) {
    auto s = create_sphere();
    s->center = center;
    s->set_radius(radius);
    return s;
}

Ray ray_along_x(double x0) {
    Ray ray;
    ray.origin = {x0, 0, 0};
    ray.direction = {1, 0, 0};
    return ray;
}

// Children are added in front, as the parser adds them.
template <class... Children>
std::unique_ptr<CSGObject> make_csg(std::unique_ptr<CSGObject> csg, Children... children) {
    (csg->children.push_front(std::move(children)), ...);
    compute_csg_bbox(*csg);
    return csg;
}

class CsgTest : public ::testing::Test {
protected:
    // Depths of every hit, sorted, and which child each names.
    std::vector<double> depths(const SceneObject& object, const Ray& ray) {
        PooledIStack stack(ctx.istacks);
        std::vector<double> out;
        last_objects.clear();
        if (object.all_intersections(ray, *stack, ctx)) {
            for (unsigned i = 0; i < stack->size(); ++i) {
                out.push_back(stack->at(i).depth);
                last_objects.push_back(stack->at(i).object);
            }
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    TraceContext ctx;
    std::vector<const SceneObject*> last_objects;
};

// Two unit spheres centred at x = 0 and x = 1; the ray runs along x from -5.
TEST_F(CsgTest, UnionReportsEverySurfaceAndMergeOnlyTheOuterOnes) {
    auto u = make_csg(create_csg_union(), sphere_at({0, 0, 0}, 1), sphere_at({1, 0, 0}, 1));
    EXPECT_EQ(depths(*u, ray_along_x(-5)), (std::vector<double>{4, 5, 6, 7}));

    auto m = make_csg(create_csg_merge(), sphere_at({0, 0, 0}, 1), sphere_at({1, 0, 0}, 1));
    EXPECT_EQ(depths(*m, ray_along_x(-5)), (std::vector<double>{4, 7}));
}

TEST_F(CsgTest, HitsNameTheChildThatWasHit) {
    auto u = make_csg(create_csg_union(), sphere_at({0, 0, 0}, 1));
    const SceneObject* child = u->children.front().get();
    depths(*u, ray_along_x(-5));
    ASSERT_EQ(last_objects.size(), 2u);
    EXPECT_EQ(last_objects[0], child);
    EXPECT_EQ(last_objects[1], child);
}

TEST_F(CsgTest, IntersectionKeepsTheCommonPart) {
    auto i = make_csg(create_csg_intersection(), sphere_at({0, 0, 0}, 1), sphere_at({1, 0, 0}, 1));
    EXPECT_EQ(depths(*i, ray_along_x(-5)), (std::vector<double>{5, 6}));

    auto apart = make_csg(create_csg_intersection(), sphere_at({0, 0, 0}, 1), sphere_at({5, 0, 0}, 1));
    EXPECT_TRUE(depths(*apart, ray_along_x(-5)).empty());
}

// A big sphere of radius 3 minus an inverted small sphere of radius 1 inside.
TEST_F(CsgTest, DifferenceKeepsInnerHitsInsideTheBigSphereOnly) {
    auto hole = sphere_at({0, 0, 0}, 1);
    hole->invert();
    auto d = make_csg(create_csg_intersection(), sphere_at({0, 0, 0}, 3), std::move(hole));
    EXPECT_EQ(depths(*d, ray_along_x(-5)), (std::vector<double>{2, 4, 6, 8}));

    // The hole reaching out of the big sphere: its outside part is dropped,
    // and so is the big sphere's surface inside the hole.
    auto wide_hole = sphere_at({3, 0, 0}, 1);
    wide_hole->invert();
    auto d2 = make_csg(create_csg_intersection(), sphere_at({0, 0, 0}, 3), std::move(wide_hole));
    EXPECT_EQ(depths(*d2, ray_along_x(-5)), (std::vector<double>{2, 7}));
}

TEST_F(CsgTest, UnionWithClipDropsOnlyHitsOutsideTheClip) {
    auto u = make_csg(create_csg_union(), sphere_at({0, 0, 0}, 1), sphere_at({4, 0, 0}, 1));
    u->clip = make_shared_record<ObjectList>();
    u->clip->push_back(sphere_at({4, 0, 0}, 1.5));
    EXPECT_EQ(depths(*u, ray_along_x(-5)), (std::vector<double>{8, 10}));
}

TEST_F(CsgTest, InsideFollowsTheOperation) {
    auto u = make_csg(create_csg_union(), sphere_at({0, 0, 0}, 1), sphere_at({1, 0, 0}, 1));
    auto i = make_csg(create_csg_intersection(), sphere_at({0, 0, 0}, 1), sphere_at({1, 0, 0}, 1));
    const Vector3 only_first{-0.5, 0, 0}, both{0.5, 0, 0}, neither{3, 0, 0};
    EXPECT_TRUE(u->inside(only_first, ctx));
    EXPECT_TRUE(u->inside(both, ctx));
    EXPECT_FALSE(u->inside(neither, ctx));
    EXPECT_FALSE(i->inside(only_first, ctx));
    EXPECT_TRUE(i->inside(both, ctx));
}

TEST_F(CsgTest, InvertingSwapsUnionAndIntersectionAndInvertsTheChildren) {
    auto i = make_csg(create_csg_intersection(), sphere_at({0, 0, 0}, 1), sphere_at({1, 0, 0}, 1));
    i->invert();
    EXPECT_EQ(i->operation(), CsgOperation::Union);
    EXPECT_TRUE(is_csg_union(i.get()));
    for (const ObjectPtr& child : i->children) EXPECT_EQ(static_cast<const Sphere&>(*child).inverted, 1);
    // Outside both spheres is inside the inverted intersection.
    EXPECT_TRUE(i->inside({3, 0, 0}, ctx));
    EXPECT_TRUE(i->inside({-0.5, 0, 0}, ctx));
    EXPECT_FALSE(i->inside({0.5, 0, 0}, ctx));

    auto m = make_csg(create_csg_merge(), sphere_at({0, 0, 0}, 1));
    m->invert();
    EXPECT_EQ(m->operation(), CsgOperation::Intersection);
    m->invert();
    EXPECT_EQ(m->operation(), CsgOperation::Union);
}

TEST_F(CsgTest, EmptyCsgHasAnInvertedBoxAndNoHits) {
    auto u = make_csg(create_csg_union());
    EXPECT_EQ(u->bbox_lower, Vector3(1e30, 1e30, 1e30));
    EXPECT_LT(u->bbox_lengths.x, 0);
    EXPECT_LT(u->bbox_lengths.y, 0);
    EXPECT_LT(u->bbox_lengths.z, 0);
    EXPECT_TRUE(depths(*u, ray_along_x(-5)).empty());
    auto i = make_csg(create_csg_intersection());
    EXPECT_TRUE(depths(*i, ray_along_x(-5)).empty());
}

TEST_F(CsgTest, BoxSpansTheChildrenAndFollowsTransformations) {
    auto u = make_csg(create_csg_union(), sphere_at({0, 0, 0}, 1), sphere_at({3, 1, 0}, 2));
    EXPECT_EQ(u->bbox_lower, Vector3(-1, -1, -2));
    EXPECT_EQ(u->bbox_lengths, Vector3(6, 4, 4));
    translate_object(u.get(), {1, 0, 0});
    EXPECT_EQ(u->bbox_lower, Vector3(0, -1, -2));
    EXPECT_EQ(static_cast<const Sphere&>(*u->children.back()).center, Vector3(1, 0, 0));
    scale_object(u.get(), {2, 2, 2});
    EXPECT_EQ(u->bbox_lower, Vector3(0, -2, -4));
    EXPECT_EQ(u->bbox_lengths, Vector3(12, 8, 8));
}

TEST_F(CsgTest, CopyIsDeepAndKeepsTheOperationAndOrder) {
    auto m = make_csg(create_csg_merge(), sphere_at({0, 0, 0}, 1), sphere_at({1, 0, 0}, 1));
    ObjectPtr copy = copy_object(m.get());
    auto& c = static_cast<CSGObject&>(*copy);
    EXPECT_EQ(c.operation(), CsgOperation::Merge);
    ASSERT_EQ(c.children.size(), 2u);
    EXPECT_EQ(static_cast<const Sphere&>(*c.children.front()).center, Vector3(1, 0, 0));
    EXPECT_EQ(c.bbox_lower, m->bbox_lower);
    translate_object(copy.get(), {10, 0, 0});
    EXPECT_EQ(static_cast<const Sphere&>(*m->children.front()).center, Vector3(1, 0, 0));
    EXPECT_EQ(depths(*copy, ray_along_x(-5)), (std::vector<double>{14, 17}));
}

TEST_F(CsgTest, NestedCsgTakesItsOwnScratchStacks) {
    auto inner = make_csg(create_csg_intersection(), sphere_at({0, 0, 0}, 1), sphere_at({1, 0, 0}, 1));
    auto outer = make_csg(create_csg_merge(), std::move(inner), sphere_at({0.5, 0, 0}, 0.25));
    // The small sphere lies inside the lens: only the lens surfaces remain.
    EXPECT_EQ(depths(*outer, ray_along_x(-5)), (std::vector<double>{5, 6}));
}

// A whole run: a sphere of radius 2 at z = 5 with a hole of radius 1 centred
// on its front point, seen from the origin with ambient light only, so every
// surface shows its pigment exactly.
TEST(CsgImage, DifferenceShowsTheHoleSurfaceWhereItCutsTheSphere) {
    testing::RecordingProgram host;
    testing::TempDir dir;
    testing::write_text(dir.file("scene.orv"),
                        "background { colour blue 1 }\n"
                        "default { finish { ambient 1 diffuse 0 } }\n"
                        "difference {\n"
                        "  sphere { <0, 0, 5>, 2 pigment { colour red 1 } }\n"
                        "  sphere { <0, 0, 3>, 1 pigment { colour green 1 } }\n"
                        "}\n");
    const int status = testing::run_words(host, 
        {"-D", "+FT", "+W40", "+H30", "+I" + dir.file("scene.orv"), "+O" + dir.file("image.tga")});
    ASSERT_EQ(status, 0) << host.log << host.err;
    const std::vector<unsigned char> bytes = testing::read_bytes(dir.file("image.tga"));
    ASSERT_EQ(bytes.size(), 18u + 40 * 30 * 3);
    auto pixel = [&](int x, int y) {
        const size_t at = 18 + (static_cast<size_t>(y) * 40 + x) * 3;
        return std::vector<int>{bytes[at + 2], bytes[at + 1], bytes[at]};
    };
    // Straight ahead: the big sphere's front (z = 3) lies in the hole, the
    // hole's front (z = 2) outside the big sphere; the hole's back wall at
    // z = 4 is what remains.
    EXPECT_EQ(pixel(20, 14), (std::vector<int>{0, 255, 0}));
    // 20.1 degrees off the axis: past the hole (which subtends 19.5
    // degrees), still on the big sphere (23.6 degrees).
    EXPECT_EQ(pixel(31, 14), (std::vector<int>{255, 0, 0}));
    // 18.4 degrees: the ray crosses the hole only outside the big sphere, so
    // the big sphere's front shows (a union would show the hole's front).
    EXPECT_EQ(pixel(30, 14), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(pixel(0, 0), (std::vector<int>{0, 0, 255}));
}

}  // namespace
}  // namespace orv
