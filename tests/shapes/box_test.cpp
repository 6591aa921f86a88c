#include "shapes/box.h"

#include <gtest/gtest.h>

#include "shape_test_support.h"

namespace orv {
namespace {

using testing::all_hits;
using testing::depths_of;
using testing::make_ray;

// The corners go through set_corners, so the bounding box is kept in step with them.
std::unique_ptr<Box> box_of(const Vector3& a, const Vector3& b) {
    auto box = create_box();
    box->set_corners(a, b);
    return box;
}

class BoxTest : public ::testing::Test {
protected:
    TraceContext ctx;
};

TEST_F(BoxTest, CreationDefaultsAreTheUnitCubeAroundTheOrigin) {
    auto b = create_box();
    EXPECT_EQ(b->corner1, Vector3(-1, -1, -1));
    EXPECT_EQ(b->corner2, Vector3(1, 1, 1));
    EXPECT_EQ(b->bbox_lower, Vector3(-1, -1, -1));
    EXPECT_EQ(b->bbox_lengths, Vector3(2, 2, 2));
    EXPECT_EQ(b->trans, nullptr);
}

TEST_F(BoxTest, RayThroughTwoFacesPushesEntryAndExit) {
    auto b = box_of({-1, -1, 0}, {1, 1, 2});
    auto h = all_hits(*b, make_ray({0, 0, -5}, {0, 0, 1}), ctx);
    EXPECT_EQ(depths_of(h), (std::vector<double>{5, 7}));
    EXPECT_EQ(b->normal(h[0].point, ctx), Vector3(0, 0, -1));
    EXPECT_EQ(b->normal(h[1].point, ctx), Vector3(0, 0, 1));
    EXPECT_EQ(ctx.stats.box.tests, 1);
    EXPECT_EQ(ctx.stats.box.succeeded, 1);
}

TEST_F(BoxTest, RayFromInsidePushesOnlyTheExit) {
    auto b = create_box();
    // The entry face lies behind the origin at depth -1 and is dropped.
    auto h = all_hits(*b, make_ray({0, 0, 0}, {1, 0, 0}), ctx);
    EXPECT_EQ(depths_of(h), (std::vector<double>{1}));
}

TEST_F(BoxTest, ParallelRaysMissOutsideTheSlabAndIgnoreItInside) {
    auto b = create_box();
    EXPECT_TRUE(all_hits(*b, make_ray({-5, 2, 0}, {1, 0, 0}), ctx).empty());  // above the y slab
    EXPECT_EQ(depths_of(all_hits(*b, make_ray({-5, 0.5, 0}, {1, 0, 0}), ctx)), (std::vector<double>{4, 6}));
    // Along a face: parallel to y, on the face x = 1, inside the x slab.
    EXPECT_EQ(depths_of(all_hits(*b, make_ray({1, -5, 0}, {0, 1, 0}), ctx)), (std::vector<double>{4, 6}));
}

TEST_F(BoxTest, GrazingAnEdgePushesOneHit) {
    auto b = create_box();
    // Through the edge x = 1, z = 1 diagonally: enters and leaves at the edge.
    auto h = all_hits(*b, make_ray({0, 0, 2}, {1, 0, -1}), ctx);
    // Entry and exit fall on the same point (1, 0, 1), at distance sqrt(2), and must not be pushed
    // twice.
    ASSERT_EQ(h.size(), 1u);
    EXPECT_NEAR(h[0].depth, std::sqrt(2.0), 1e-12);
}

TEST_F(BoxTest, HitsCloserThanTheMinimumDepthAreDiscarded) {
    auto b = create_box();
    // The front face z = -1 is 0.0005 ahead and the back face z = 1 is 2.0005 ahead.
    auto h = all_hits(*b, make_ray({0, 0, -1.0005}, {0, 0, 1}), ctx);
    EXPECT_EQ(h.size(), 1u);  // 0.0005 is too close; the exit stays
    EXPECT_NEAR(h[0].depth, 2.0005, 1e-12);
}

TEST_F(BoxTest, InsideIncludesTheFacesAndFollowsInversion) {
    auto b = create_box();
    EXPECT_TRUE(b->inside({1, 0, 0}, ctx));
    EXPECT_TRUE(b->inside({0.5, 0.5, 0.5}, ctx));
    EXPECT_FALSE(b->inside({1.01, 0, 0}, ctx));
    b->invert();
    EXPECT_FALSE(b->inside({0.5, 0.5, 0.5}, ctx));
    EXPECT_TRUE(b->inside({1.01, 0, 0}, ctx));
    b->invert();
    // A point on no face still gets a normal, the fixed x axis.
    EXPECT_EQ(b->normal({0.5, 0.5, 0.5}, ctx), Vector3(1, 0, 0));  // on no face
}

TEST_F(BoxTest, NegativeScaleKeepsTheCornersSorted) {
    auto b = create_box();
    b->transform(scaling_transform({-1, 1, 1}));
    EXPECT_EQ(b->corner1, Vector3(-1, -1, -1));
    EXPECT_EQ(b->corner2, Vector3(1, 1, 1));
    b->transform(scaling_transform({-2, 1, 3}));
    b->transform(translation_transform({1, 0, 0}));
    EXPECT_EQ(b->corner1, Vector3(-1, -1, -3));
    EXPECT_EQ(b->corner2, Vector3(3, 1, 3));
    EXPECT_EQ(b->bbox_lower, Vector3(-1, -1, -3));
    EXPECT_EQ(b->bbox_lengths, Vector3(4, 2, 6));
    EXPECT_EQ(b->trans, nullptr);
}

TEST_F(BoxTest, RotatedBoxReportsWorldDepthsAndNormals) {
    auto b = box_of({-1, -1, -1}, {1, 1, 1});
    b->transform(scaling_transform({2, 1, 1}));
    b->transform(rotation_transform({0, 0, 90}));  // long side now along y
    ASSERT_NE(b->trans, nullptr);
    EXPECT_EQ(b->corner1, Vector3(-2, -1, -1));  // corners stay in object space
    EXPECT_NEAR(b->bbox_lower.y, -2.0, 1e-12);
    EXPECT_NEAR(b->bbox_lengths.x, 2.0, 1e-12);
    auto h = all_hits(*b, make_ray({0, -10, 0}, {0, 1, 0}), ctx);
    ASSERT_EQ(h.size(), 2u);
    EXPECT_NEAR(h[0].depth, 8.0, 1e-12);
    EXPECT_NEAR(h[1].depth, 12.0, 1e-12);
    testing::expect_near(b->normal(h[0].point, ctx), {0, -1, 0});
    b->transform(translation_transform({5, 0, 0}));
    EXPECT_TRUE(b->inside({5, 1.9, 0}, ctx));
    EXPECT_FALSE(b->inside({0, 0, 0}, ctx));
}

TEST_F(BoxTest, CopyOwnsItsTransform) {
    auto b = create_box();
    b->transform(rotation_transform({0, 45, 0}));
    ObjectPtr c = b->copy();
    auto& copy = static_cast<Box&>(*c);
    ASSERT_NE(copy.trans, nullptr);
    EXPECT_NE(copy.trans.get(), b->trans.get());
    copy.transform(translation_transform({10, 0, 0}));
    EXPECT_TRUE(b->inside({0, 0, 0}, ctx));
    EXPECT_FALSE(copy.inside({0, 0, 0}, ctx));
}

// The "box" block

class BoxSyntax : public testing::ShapeSyntax {};

TEST_F(BoxSyntax, CornersAreSortedPerAxis) {
    for (const char* text : {"box { <1, -1, 2>, <-1, 1, 0> }", "box { <1, -1, 2> <-1, 1, 0> }"}) {
        auto b = read<Box>(text, &SceneReader::parse_box);
        ASSERT_TRUE(b) << text;
        EXPECT_EQ(b->corner1, Vector3(-1, -1, 0)) << text;
        EXPECT_EQ(b->corner2, Vector3(1, 1, 2)) << text;
        EXPECT_EQ(b->bbox_lower, Vector3(-1, -1, 0)) << text;
        EXPECT_EQ(b->bbox_lengths, Vector3(2, 2, 2)) << text;
    }
}

}  // namespace
}  // namespace orv
