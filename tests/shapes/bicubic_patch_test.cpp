#include "shapes/bicubic_patch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "core/trace_context.h"
#include "scene/parser_fixture.h"
#include "shapes/box.h"

namespace orv {
namespace {

// Normalising makes a hit's depth a true distance. The check of depth against 10 - height for rays
// dropped from y = 10 depends on that.
Ray make_ray(const Vector3& origin, const Vector3& direction) {
    Ray ray;
    ray.origin = origin;
    ray.direction = normalize(direction);
    return ray;
}

// Heights of a bumpy net whose x and z are u and v exactly (the Bernstein
// weights reproduce a linear function): P[i][j] = (i/3, h[i][j], j/3).
constexpr double BUMPS[4][4] = {{0.0, 0.5, 0.2, 0.0}, {0.3, 1.0, 0.8, 0.1}, {0.1, 0.9, 1.2, 0.4}, {0.0, 0.2, 0.6, 0.3}};

// Builds a patch over the square x, z in [0, 1] with the heights h. setup_bicubic_patch has to run
// last, since the tree it builds depends on the type, flatness, steps and points set before it.
std::unique_ptr<BicubicPatch> height_patch(int type, double flatness, int u_steps, int v_steps,
                                           const double h[4][4] = BUMPS) {
    auto p = create_bicubic_patch();
    p->patch_type = type;
    p->flatness = flatness;
    p->u_steps = u_steps;
    p->v_steps = v_steps;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) p->control_points[i][j] = Vector3(i / 3.0, h[i][j], j / 3.0);
    setup_bicubic_patch(*p);
    return p;
}

// The surface height of the bumpy net by the Bernstein sum written out.
double bezier_height(double u, double v) {
    // Weight of control point i at parameter s. At s = 0.5 the four weights are 1/8, 3/8, 3/8 and
    // 1/8, which gives the net a height of 42.6 / 64 = 0.665625 at its centre. At s = 0 the term
    // pow(0, 0) counts as 1, so the first point gets the full weight.
    auto b = [](int i, double s) {
        const double c[4] = {1, 3, 3, 1};
        return c[i] * std::pow(s, i) * std::pow(1 - s, 3 - i);
    };
    double y = 0;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) y += b(i, u) * b(j, v) * BUMPS[i][j];
    return y;
}

class BicubicPatchTest : public ::testing::Test {
protected:
    // Copies the intersections out of the pooled stack in the order the object pushed them. They
    // are not sorted by depth, so a caller that wants the nearest one must search for it, as
    // down_at does.
    std::vector<Intersection> hits(const SceneObject& object, const Ray& ray) {
        PooledIStack stack(ctx.istacks);
        std::vector<Intersection> out;
        if (object.all_intersections(ray, *stack, ctx))
            for (unsigned i = 0; i < stack->size(); ++i) out.push_back(stack->at(i));
        return out;
    }
    // The nearest hit of a ray straight down onto (u, v).
    std::optional<Intersection> down_at(const SceneObject& object, double u, double v) {
        // Stays empty when the ray misses. A ray through an edge shared by two triangles may
        // report the surface twice, and keeping the smallest depth makes that harmless.
        std::optional<Intersection> best;
        for (const Intersection& h : hits(object, make_ray({u, 10, v}, {0, -1, 0})))
            if (!best || h.depth < best->depth) best = h;
        return best;
    }

    TraceContext ctx;
};

TEST_F(BicubicPatchTest, CreationDefaults) {
    auto p = create_bicubic_patch();
    EXPECT_EQ(p->type, ObjectFlag::patch | ObjectFlag::unculled_lights);
    EXPECT_EQ(p->patch_type, -1);
    EXPECT_EQ(p->u_steps, 0);
    EXPECT_EQ(p->v_steps, 0);
    EXPECT_EQ(p->flatness, 0.0);
    EXPECT_EQ(p->patch_tree, nullptr);
    EXPECT_EQ(p->bbox_lower, UNBOUNDED_LOWER);
}

TEST_F(BicubicPatchTest, BezierPointFollowsTheBernsteinSum) {
    // The type and steps do not matter here, because bezier_point reads only the control points.
    auto p = height_patch(1, 0.0, 0, 0);
    for (double u : {0.0, 0.25, 0.5, 0.9, 1.0})
        for (double v : {0.0, 0.3, 0.5, 1.0}) {
            const Vector3 q = bezier_point(p->control_points, u, v);
            EXPECT_NEAR(q.x, u, 1e-12);
            EXPECT_NEAR(q.z, v, 1e-12);
            EXPECT_NEAR(q.y, bezier_height(u, v), 1e-12);
        }
    // Exact equality is fair at a corner, where one weight is 1 and the others are 0. It also
    // fixes the index order: the first index runs with u and the second with v.
    EXPECT_EQ(bezier_point(p->control_points, 1.0, 0.0), p->control_points[3][0]);
}

// A finely cut patch is hit within the flatness of the true surface, with
// the true surface normal, by both types.
TEST_F(BicubicPatchTest, HitsLieOnTheSurfaceAtChosenParameters) {
    // The same number steers the subdivision and serves as the error bound of the height and depth
    // checks below.
    const double flatness = 0.002;
    for (int type : {0, 1}) {
        auto p = height_patch(type, flatness, 6, 6);
        for (auto [u, v] : {std::pair{0.5, 0.5}, {0.13, 0.77}, {0.81, 0.22}, {0.4, 0.05}}) {
            auto h = down_at(*p, u, v);
            ASSERT_TRUE(h) << "type " << type << " at " << u << ", " << v;
            EXPECT_NEAR(h->point.y, bezier_height(u, v), flatness) << type;
            EXPECT_NEAR(h->depth, 10 - bezier_height(u, v), flatness) << type;
            EXPECT_EQ(h->normal_valid, 1);
            EXPECT_EQ(h->object, p.get());
            // The hit's normal need not equal the analytic one exactly. A dot product above 0.999
            // allows an angle of about 2.5 degrees between them.
            const Vector3 n = bezier_normal(p->control_points, u, v);
            EXPECT_GT(dot(h->stored_normal, n), 0.999) << type << " at " << u << ", " << v;
            EXPECT_NEAR(length(h->stored_normal), 1.0, 1e-12);
        }
        // The net spans x from 0 to 1, so a vertical ray at x = 1.2 passes beside it.
        EXPECT_FALSE(down_at(*p, 1.2, 0.5)) << "outside the parameter square";
    }
}

// Compares the two types hit by hit without sorting, so they must agree on the order in which hits
// are pushed as well as on depth and normal.
TEST_F(BicubicPatchTest, BothTypesFindTheSameHits) {
    auto p0 = height_patch(0, 0.01, 4, 3);
    auto p1 = height_patch(1, 0.01, 4, 3);
    for (const Ray& ray : {make_ray({-1, 2, -0.5}, {1, -1.3, 1}), make_ray({0.3, -2, 2}, {0.1, 1, -0.8}),
                           make_ray({2, 0.4, 0.5}, {-1, 0, 0})}) {
        auto a = hits(*p0, ray);
        auto b = hits(*p1, ray);
        ASSERT_EQ(a.size(), b.size());
        // Without this check two empty lists would count as agreement.
        ASSERT_FALSE(a.empty());
        for (size_t i = 0; i < a.size(); ++i) {
            EXPECT_DOUBLE_EQ(a[i].depth, b[i].depth);
            EXPECT_EQ(a[i].stored_normal, b[i].stored_normal);
        }
    }
}

// The normal method returns a constant; the usable normal travels in stored_normal of the
// intersection. The patch is a surface without an interior, so inside stays false even after
// invert.
TEST_F(BicubicPatchTest, NormalOfTheShapeIsAFixedAxisAndNothingIsInside) {
    auto p = height_patch(1, 0.1, 2, 2);
    EXPECT_EQ(p->normal({0.5, 0.5, 0.5}, ctx), Vector3(1, 0, 0));
    EXPECT_FALSE(p->inside({0.5, 0.0, 0.5}, ctx));
    p->invert();
    EXPECT_FALSE(p->inside({0.5, 0.0, 0.5}, ctx));
}

// One subdivision setting with the tree size it must give. The node count includes the leaves, so
// an uncut patch has one leaf and one node.
struct TreeCase {
    const char* name;
    bool planar;
    double flatness;
    int u_steps, v_steps;
    size_t leaves, nodes;
};

TEST_F(BicubicPatchTest, FlatnessAndStepsShapeTheTree) {
    const double plane[4][4] = {};
    // With flatness 0 the bumpy net is cut until the step limits end it. For 2 u steps and 1 v
    // step the root splits both ways into 4 children, then each splits in u only: 4 * 2 = 8 leaves
    // and 1 + 4 + 8 = 13 nodes. Three v steps alone give 1 + 2 + 4 + 8 = 15 nodes.
    const TreeCase cases[] = {
        {"planar patch is flat at once", true, 0.1, 5, 5, 1, 1},
        {"flatness 0 runs to both depths", false, 0.0, 2, 1, 8, 13},
        {"no steps: two triangles", false, 0.0, 0, 0, 1, 1},
        {"v steps only", false, 0.0, 0, 3, 8, 15},
        {"deep u steps are capped", false, 0.0, 50, 0, 1u << MAX_PATCH_STEPS, (2u << MAX_PATCH_STEPS) - 1},
    };
    for (const TreeCase& c : cases) {
        auto p = c.planar ? height_patch(1, c.flatness, c.u_steps, c.v_steps, plane)
                          : height_patch(1, c.flatness, c.u_steps, c.v_steps);
        ASSERT_NE(p->patch_tree, nullptr) << c.name;
        EXPECT_EQ(p->patch_tree->leaves.size(), c.leaves) << c.name;
        EXPECT_EQ(p->patch_tree->nodes.size(), c.nodes) << c.name;
    }
    // The leaves of a full cut tile the parameter square in the child order.
    auto p = height_patch(1, 0.0, 1, 1);
    // Leaf 1 covers low u and high v, so v advances before u in the child order. Within a leaf,
    // corners[0] is the low u, low v corner and corners[2] the one opposite, which makes
    // corners[2] of the last leaf P33.
    const auto& leaves = p->patch_tree->leaves;
    ASSERT_EQ(leaves.size(), 4u);
    EXPECT_EQ(leaves[1].ua, 0.0f);
    EXPECT_EQ(leaves[1].ub, 0.5f);
    EXPECT_EQ(leaves[1].va, 0.5f);
    EXPECT_EQ(leaves[1].vb, 1.0f);
    EXPECT_EQ(leaves[3].corners[2], p->control_points[3][3]);
    EXPECT_EQ(leaves[0].corners[0], p->control_points[0][0]);
}

TEST_F(BicubicPatchTest, CoarserFlatnessCutsLess) {
    // Both patches have the same step limits, so a difference in leaf count can come only from the
    // flatness.
    auto fine = height_patch(1, 0.001, 8, 8);
    auto coarse = height_patch(1, 0.05, 8, 8);
    EXPECT_LT(coarse->patch_tree->leaves.size(), fine->patch_tree->leaves.size());
    EXPECT_GT(coarse->patch_tree->leaves.size(), 1u);
}

TEST_F(BicubicPatchTest, TypeZeroWithoutFlatnessOrStepsIsTwoTriangles) {
    // With no steps the patch stays uncut, and the hit lies well below the curved surface, whose
    // height at the centre is about 0.666.
    auto p = height_patch(0, 0.0, 0, 0);
    // The triangles (P00, P03, P33) and (P00, P33, P30) at the centre:
    // the diagonal P00-P33 has height (0 + 0.3) / 2 there.
    auto h = down_at(*p, 0.5, 0.5);
    ASSERT_TRUE(h);
    EXPECT_NEAR(h->point.y, 0.15, 1e-12);
}

TEST_F(BicubicPatchTest, FlatnessMeasure) {
    // A flat 3 by 3 grid in the plane y = 0, so no point is away from the plane through the
    // corners.
    ControlNet net{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) net[i][j] = Vector3(i, 0, j);
    EXPECT_EQ(determine_subpatch_flatness(net), 0.0);
    // Lifting a single inner point by 0.25 makes its distance from the plane the result.
    net[1][2].y = 0.25;
    EXPECT_DOUBLE_EQ(determine_subpatch_flatness(net), 0.25);
    // P00 and P03 together: the plane goes through P33 instead.
    net[0][3] = net[0][0];
    EXPECT_DOUBLE_EQ(determine_subpatch_flatness(net), 0.25);
    // With the 16 points in one place no plane exists. The result is then -1, which cannot be
    // mistaken for a distance.
    ControlNet point{};
    EXPECT_EQ(determine_subpatch_flatness(point), -1.0);
}

TEST_F(BicubicPatchTest, TransformationsMoveThePointsAndRebuildTheTree) {
    auto p = height_patch(1, 0.01, 3, 3);
    p->transform(translation_transform({1, 2, 3}));
    EXPECT_EQ(p->control_points[0][0], Vector3(1, 2, 3));
    ASSERT_TRUE(p->patch_tree);
    EXPECT_EQ(p->patch_tree->leaves[0].corners[0], Vector3(1, 2, 3));
    auto h = down_at(*p, 1.5, 3.5);
    ASSERT_TRUE(h);
    EXPECT_NEAR(h->point.y, 2 + bezier_height(0.5, 0.5), 0.01);

    p->transform(scaling_transform({2, 1, 1}));
    EXPECT_EQ(p->control_points[3][0], Vector3(4, 2, 3));
    p->transform(rotation_transform({0, 0, 90}));
    EXPECT_NEAR(p->control_points[0][0].x, -2, 1e-12);
    EXPECT_NEAR(p->control_points[0][0].y, 2, 1e-12);

    auto copy = p->copy();
    auto& c = dynamic_cast<BicubicPatch&>(*copy);
    ASSERT_TRUE(c.patch_tree);
    EXPECT_EQ(c.patch_tree->leaves.size(), p->patch_tree->leaves.size());
    EXPECT_NE(c.patch_tree.get(), p->patch_tree.get());
}

TEST_F(BicubicPatchTest, StatisticsCountTestsAndSuccesses) {
    auto p = height_patch(1, 0.01, 3, 3);
    hits(*p, make_ray({0.5, 5, 0.5}, {0, -1, 0}));
    // Points away from the patch: the ray counts as a test but not as a success.
    hits(*p, make_ray({0.5, 5, 0.5}, {0, 1, 0}));
    EXPECT_EQ(ctx.stats.bicubic_patch.tests, 2);
    EXPECT_EQ(ctx.stats.bicubic_patch.succeeded, 1);
}

// A clipped patch keeps only the hits inside its clip objects, with either
// type; a hit cut away is no success.
TEST_F(BicubicPatchTest, ClipListCutsTheSurface) {
    for (int type : {0, 1}) {
        auto p = height_patch(type, 0.01, 3, 3);
        auto clip = create_box();
        clip->set_corners({-1, -5, -1}, {0.5, 5, 2});
        p->clip = make_shared_record<ObjectList>();
        p->clip->push_back(std::move(clip));
        ctx.stats = RenderStatistics{};
        // Points off the sub-patches' edges, where a ray meets one triangle.
        EXPECT_TRUE(down_at(*p, 0.3, 0.41)) << type;
        EXPECT_FALSE(down_at(*p, 0.7, 0.41)) << type;
        EXPECT_EQ(ctx.stats.bicubic_patch.tests, 2) << type;
        EXPECT_EQ(ctx.stats.bicubic_patch.succeeded, 1) << type;
        EXPECT_GE(ctx.stats.clips.tests, 2) << type;
    }
}

// Scene syntax

class BicubicPatchSyntax : public testing::ParserFixture {
protected:
    // Sixteen points without commas, with i in the outer loop and j in the inner one, and heights
    // alternating between 0 and 1. Point [2][3] is thus <2, 1, 3>. The leading blank lets the text
    // follow a number directly.
    static std::string points() {
        std::string s;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                s += " <" + std::to_string(i) + ", " + std::to_string((i + j) % 2) + ", " + std::to_string(j) + ">";
        return s;
    }
};

TEST_F(BicubicPatchSyntax, KeywordsSetTypeFlatnessAndSteps) {
    ASSERT_EQ(parse("bicubic_patch { type 1 flatness 0.05 u_steps 3.7 v_steps 2," + points() + " }"), 0)
        << host_.err;
    const auto& p = object_as<BicubicPatch>(0);
    EXPECT_EQ(p.patch_type, 1);
    EXPECT_EQ(p.flatness, 0.05);
    // The fraction of 3.7 is dropped, not rounded up.
    EXPECT_EQ(p.u_steps, 3);
    EXPECT_EQ(p.v_steps, 2);
    EXPECT_EQ(p.control_points[2][3], Vector3(2, 1, 3));
    EXPECT_TRUE(p.patch_tree);
}

TEST_F(BicubicPatchSyntax, PointsTakeOptionalCommas) {
    std::string with_commas;
    for (int k = 0; k < 16; ++k) with_commas += (k ? ", " : "") + std::string("<") + std::to_string(k) + ", 0, 0>";
    ASSERT_EQ(parse("bicubic_patch { type 0 " + with_commas + " }"), 0) << host_.err;
    // Point k has x = k, so the x value shows its place in the reading order: [3][1] is number 3 *
    // 4 + 1 = 13.
    EXPECT_EQ(object_as<BicubicPatch>(0).control_points[3][1], Vector3(13, 0, 0));
}

TEST_F(BicubicPatchSyntax, OldFormWarnsAndReadsFlatnessOnlyForTypesTwoAndThree) {
    // Without keywords the numbers are read by position: type, flatness, u steps, v steps. Type 3
    // is accepted with a warning and stored as 1.
    ASSERT_EQ(parse("bicubic_patch { 3 0.02 4 5" + points() + " }"), 0) << host_.err;
    const auto& p = object_as<BicubicPatch>(0);
    EXPECT_EQ(p.patch_type, 1);
    EXPECT_EQ(p.flatness, 0.02);
    EXPECT_EQ(p.u_steps, 4);
    EXPECT_EQ(p.v_steps, 5);
    EXPECT_TRUE(contains(host_.out, "Should use keywords for bicubic parameters."));
    EXPECT_TRUE(contains(host_.out, "Patch type no longer supported. Using type 1."));

    // Type 0 has no flatness in this form, so 2 and 1 are the steps and flatness takes the value
    // 0.1. The object is fetched again because this parse made a new one.
    ASSERT_EQ(parse("bicubic_patch { 0 2 1" + points() + " }"), 0) << host_.err;
    const auto& q = object_as<BicubicPatch>(0);
    EXPECT_EQ(q.patch_type, 0);
    EXPECT_EQ(q.flatness, 0.1);
    EXPECT_EQ(q.u_steps, 2);
    EXPECT_EQ(q.v_steps, 1);
}

TEST_F(BicubicPatchSyntax, MissingOrNegativeTypeIsAnError) {
    // A patch starts with type -1, and leaving the type out gives the same error as writing -1.
    for (const std::string head : {"bicubic_patch { flatness 0.1", "bicubic_patch { type -1"}) {
        EXPECT_EQ(parse(head + points() + " }"), EXIT_RUN_ERROR) << head;
        EXPECT_TRUE(contains(host_.err, "Undefined bicubic patch type")) << head;
    }
}

TEST_F(BicubicPatchSyntax, InverseWarnsAndChangesNothing) {
    // The warning does not stop the parse, and the translation after the keyword still applies:
    // P00 moves from the origin to (1, 0, 0).
    ASSERT_EQ(parse("bicubic_patch { type 1" + points() + " inverse translate <1, 0, 0> }"), 0) << host_.err;
    EXPECT_TRUE(contains(host_.out, "Cannot invert a patch object"));
    EXPECT_EQ(object_as<BicubicPatch>(0).control_points[0][0], Vector3(1, 0, 0));
}

// The debugging option of the run ("+Z") reaches the patch through the
// parse, so a degenerate sub-patch can be reported while rendering.
TEST_F(BicubicPatchSyntax, DebugOptionOfTheRunIsKeptByThePatch) {
    ASSERT_EQ(parse("bicubic_patch { type 1" + points() + " }"), 0) << host_.err;
    EXPECT_EQ(object_as<BicubicPatch>(0).debug_host, nullptr);
    options_.debug = true;
    ASSERT_EQ(parse("bicubic_patch { type 1" + points() + " }"), 0) << host_.err;
    EXPECT_EQ(object_as<BicubicPatch>(0).debug_host, &host_);
}

// A net whose corners P00, P03 and P30 lie on one line has no flatness
// plane. With debugging on that is reported even when the depth limits
// already end the subdivision at that net.
TEST_F(BicubicPatchSyntax, DebugReportsAMissingFlatnessPlaneAtTheDepthLimit) {
    std::string line;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) line += " <" + std::to_string(i + 2 * j) + ", 0, 0>";
    options_.debug = true;
    ASSERT_EQ(parse("bicubic_patch { type 1 flatness 0.1 u_steps 0 v_steps 0" + line + " }"), 0) << host_.err;
    EXPECT_TRUE(contains(host_.out, "Subpatch normal failed in determine_subpatch_flatness\n")) << host_.out;
    options_.debug = false;
    ASSERT_EQ(parse("bicubic_patch { type 1 flatness 0.1 u_steps 0 v_steps 0" + line + " }"), 0) << host_.err;
    EXPECT_FALSE(contains(host_.out, "Subpatch normal failed")) << host_.out;
}

}  // namespace
}  // namespace orv
