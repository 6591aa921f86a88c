// CSG of every shape kind, read from scene text: the regions each operation
// keeps, clipped, bounded and inverted children, light sources as children,
// and CSG objects with more hits than the stacks' initial room.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/trace_context.h"
#include "shape_test_support.h"
#include "shapes/csg.h"

namespace orv {
namespace {

using testing::make_ray;

class CsgOfShapes : public testing::LanguageSession {
protected:
    ObjectPtr read_object(const std::string& text) {
        open(text);
        ObjectPtr object = reader->parse_object();
        EXPECT_NE(object, nullptr) << text;
        return object;
    }

    std::vector<double> sorted_depths(const SceneObject& object, const Ray& ray) {
        std::vector<double> d = testing::depths_of(testing::all_hits(object, ray, ctx));
        std::sort(d.begin(), d.end());
        return d;
    }

    TraceContext ctx;
};

struct RegionCase {
    const char* scene;
    Vector3 origin, direction;
    std::vector<double> depths;
};

void PrintTo(const RegionCase& c, std::ostream* os) { *os << c.scene; }

class CsgRegions : public CsgOfShapes, public ::testing::WithParamInterface<RegionCase> {};

TEST_P(CsgRegions, KeepTheSurfacesOfTheirRegion) {
    const RegionCase& c = GetParam();
    ObjectPtr object = read_object(c.scene);
    ASSERT_NE(object, nullptr);
    const std::vector<double> actual = sorted_depths(*object, make_ray(c.origin, c.direction));
    ASSERT_EQ(actual.size(), c.depths.size()) << c.scene;
    for (size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], c.depths[i], 1e-9) << c.scene << " #" << i;
}

const Vector3 FRONT{0, 0, -10}, ALONG_Z{0, 0, 1};

INSTANTIATE_TEST_SUITE_P(
    EveryShapeKind, CsgRegions,
    ::testing::Values(
        // A box with rounded edges: the faces inside the sphere, nothing at a corner.
        RegionCase{"intersection { box { <-1, -1, -1>, <1, 1, 1> } sphere { <0, 0, 0>, 1.3 } }", FRONT, ALONG_Z,
                   {9, 11}},
        RegionCase{"intersection { box { <-1, -1, -1>, <1, 1, 1> } sphere { <0, 0, 0>, 1.3 } }", {0.95, 0.95, -10},
                   ALONG_Z, {}},
        // A drilled block: through the hole nothing, across it four walls.
        RegionCase{"difference { box { <-1, -1, -1>, <1, 1, 1> } cylinder { <0, 0, -2>, <0, 0, 2>, 0.5 } }", FRONT,
                   ALONG_Z, {}},
        RegionCase{"difference { box { <-1, -1, -1>, <1, 1, 1> } cylinder { <0, 0, -2>, <0, 0, 2>, 0.5 } }",
                   {-10, 0, 0}, {1, 0, 0}, {9, 9.5, 10.5, 11}},
        // A countersink: the cone's inner wall where it cuts the box.
        RegionCase{"difference { box { <-2, -2, 0>, <2, 2, 2> } cone { <0, 0, -1>, 0, <0, 0, 3>, 4 } }",
                   {1.5, 0, -10}, ALONG_Z, {10, 10.5}},
        // A hemisphere: the quadric's half behind the plane, with its flat face.
        RegionCase{"intersection { quadric { <1, 1, 1>, <0, 0, 0>, <0, 0, 0>, -4 } plane { z, 0 } }", FRONT, ALONG_Z,
                   {8, 10}},
        RegionCase{"intersection { quadric { <1, 1, 1>, <0, 0, 0>, <0, 0, 0>, -4 } disc { <0, 0, 0>, z, 1 } }",
                   {1.5, 0, -10}, ALONG_Z, {10 - std::sqrt(4 - 2.25)}},
        // Merge drops the inner surfaces, union keeps them.
        RegionCase{"merge { box { <-1, -1, -1>, <1, 1, 1> } cylinder { <0, 0, 0>, <0, 0, 3>, 0.5 } }", FRONT, ALONG_Z,
                   {9, 13}},
        RegionCase{"union { box { <-1, -1, -1>, <1, 1, 1> } cylinder { <0, 0, 0>, <0, 0, 3>, 0.5 } }", FRONT, ALONG_Z,
                   {9, 10, 11, 13}},
        // A triangle is a patch: an intersection keeps it where it lies inside.
        RegionCase{"intersection { sphere { <0, 0, 0>, 2 } triangle { <-9, -9, 0>, <9, -9, 0>, <0, 9, 0> } }",
                   {0, 0, -10}, ALONG_Z, {10}},
        // Inverted children of each kind cut their own solid out of a sphere.
        RegionCase{"intersection { sphere { <0, 0, 0>, 3 } box { <-1, -1, -1>, <1, 1, 1> inverse } }", FRONT, ALONG_Z,
                   {7, 9, 11, 13}},
        RegionCase{"intersection { sphere { <0, 0, 0>, 3 } quadric { <1, 1, 1>, <0, 0, 0>, <0, 0, 0>, -1 inverse } }",
                   FRONT, ALONG_Z, {7, 9, 11, 13}},
        RegionCase{"intersection { sphere { <0, 0, 0>, 3 } cylinder { <0, 0, -1>, <0, 0, 1>, 1 inverse } }", FRONT,
                   ALONG_Z, {7, 9, 11, 13}},
        RegionCase{"intersection { sphere { <0, 0, 0>, 3 } cone { <0, 0, -1>, 1, <0, 0, 1>, 0.5 inverse } }", FRONT,
                   ALONG_Z, {7, 9, 11, 13}},
        RegionCase{"intersection { sphere { <0, 0, 0>, 3 } plane { z, 0 inverse } }", FRONT, ALONG_Z, {10, 13}},
        RegionCase{"intersection { sphere { <0, 0, 0>, 3 } disc { <0, 0, 0>, z, 1 inverse } }", FRONT, ALONG_Z,
                   {10, 13}},
        // Clipped and bounded children.
        RegionCase{"union { sphere { <0, 0, 0>, 2 clipped_by { plane { z, 0 } } } box { <-1, -1, 4>, <1, 1, 5> } }",
                   FRONT, ALONG_Z, {8, 14, 15}},
        // A clipped child's inside is its own inside and its clip's (the
        // clip is not inverted with it), so the far face of the box goes too.
        RegionCase{"difference { box { <-2, -2, -2>, <2, 2, 2> } sphere { <0, 0, 0>, 1 clipped_by { box { <-3, -3, "
                   "-3>, <3, 3, 0> } } } }",
                   FRONT, ALONG_Z, {8, 9}},
        RegionCase{"union { box { <-1, -1, -1>, <1, 1, 1> bounded_by { sphere { <0, 0, 0>, 0.5 } } } }",
                   {0.8, 0, -10}, ALONG_Z, {}},
        RegionCase{"union { box { <-1, -1, -1>, <1, 1, 1> bounded_by { sphere { <0, 0, 0>, 0.5 } } } }", FRONT,
                   ALONG_Z, {9, 11}},
        // Transformations of the whole reach every kind of child.
        RegionCase{"difference { box { <-1, -1, -1>, <1, 1, 1> } cylinder { <0, 0, -2>, <0, 0, 2>, 0.5 } "
                   "rotate <0, 90, 0> translate <0, 0, 5> }",
                   {0, 0, -10}, ALONG_Z, {14, 14.5, 15.5, 16}}));

// A light source without a "looks_like" has no volume: it neither adds hits
// nor takes away the region of an intersection or difference it sits in.
TEST_F(CsgOfShapes, LightSourcesWithoutAShapeLeaveTheRegionAlone) {
    for (const char* scene :
         {"difference { box { <-1, -1, -1>, <1, 1, 1> } light_source { <0, 5, 0> colour red 1 } sphere { <0, 0, -1>, "
          "0.5 } }",
          "intersection { light_source { <0, 5, 0> colour red 1 } box { <-1, -1, -1>, <1, 1, 1> } sphere { <0, 0, 0>, "
          "5 } }"}) {
        ObjectPtr object = read_object(scene);
        ASSERT_NE(object, nullptr);
        const std::vector<double> d = sorted_depths(*object, make_ray(FRONT, ALONG_Z));
        ASSERT_FALSE(d.empty()) << scene;
        EXPECT_NEAR(d.back(), 11.0, 1e-9) << scene;
        EXPECT_TRUE(object->inside({0, 0, 0.5}, ctx)) << scene;
    }
}

// A light with a "looks_like" shape takes part with that shape's volume: an
// intersection with it keeps only what lies inside the shape.
TEST_F(CsgOfShapes, LightSourceWithAShapeTakesPartWithItsVolume) {
    ObjectPtr object = read_object(
        "intersection { box { <-1, -1, -1>, <1, 1, 1> } light_source { <0, 0, 0> colour red 1 looks_like { sphere { "
        "<0, 0, 0>, 0.5 } } } }");
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(sorted_depths(*object, make_ray(FRONT, ALONG_Z)), (std::vector<double>{9.5, 10.5}));
    EXPECT_TRUE(object->inside({0, 0, 0.4}, ctx));
    EXPECT_FALSE(object->inside({0, 0, 0.8}, ctx));
}

// 80 unit-radius spheres along the ray, the nearest written first, so it is
// the last child in the list: all 160 hits reach the caller's stack and
// the nearest is the first sphere's front.
std::string spheres_along_z(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "sphere { <0, 0, " + std::to_string(3 * i) + ">, 1 }\n";
    return text;
}

TEST_F(CsgOfShapes, UnclippedUnionOfEightySpheresLosesNoHit) {
    ObjectPtr object = read_object("union {\n" + spheres_along_z(80) + "}");
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(testing::all_hits(*object, make_ray(FRONT, ALONG_Z), ctx).size(), 160u);
    Intersection hit;
    ASSERT_TRUE(intersect_object(hit, *object, make_ray(FRONT, ALONG_Z), ctx));
    EXPECT_DOUBLE_EQ(hit.depth, 9.0);
    EXPECT_EQ(hit.object, static_cast<CSGObject&>(*object).children.back().get());
    EXPECT_EQ(ctx.stats.istack_overflows, 0);
}

// The union inside the difference fills the difference's scratch stack with
// 160 hits; the nearest one was among those a full stack used to drop.
TEST_F(CsgOfShapes, DifferenceKeepsTheNearestOfManyHits) {
    ObjectPtr object = read_object("difference {\n union {\n" + spheres_along_z(80) +
                                   " }\n sphere { <0, 0, 120>, 1.5 }\n}");
    ASSERT_NE(object, nullptr);
    Intersection hit;
    ASSERT_TRUE(intersect_object(hit, *object, make_ray(FRONT, ALONG_Z), ctx));
    EXPECT_DOUBLE_EQ(hit.depth, 9.0);
    // The sphere at z = 120 is cut away whole; the hole's own walls lie in
    // the gaps between the spheres, outside the union.
    EXPECT_EQ(testing::all_hits(*object, make_ray(FRONT, ALONG_Z), ctx).size(), 158u);
}

}  // namespace
}  // namespace orv
