#include "shapes/poly.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/trace_context.h"
#include "scene/parser_fixture.h"
#include "shapes/csg.h"
#include "shapes/sphere.h"
#include "shapes/torus.h"

namespace orv {
namespace {

// The direction is made unit length so that a depth is a distance in world units, which the
// expected values rely on.
Ray make_ray(const Vector3& origin, const Vector3& direction) {
    Ray ray;
    ray.origin = origin;
    ray.direction = normalize(direction);
    return ray;
}

// All hits of the ray, in the order pushed.
std::vector<Intersection> hits(const SceneObject& object, const Ray& ray, TraceContext& ctx) {
    // The stack object ends with this call, so the hits are copied out. When the object reports no
    // intersection the result is empty.
    PooledIStack stack(ctx.istacks);
    std::vector<Intersection> out;
    if (object.all_intersections(ray, *stack, ctx))
        for (unsigned i = 0; i < stack->size(); ++i) out.push_back(stack->at(i));
    return out;
}

// The solvers return roots in the order of their formulas, such as the larger first, so depths are
// sorted before they are compared.
std::vector<double> sorted_depths(const std::vector<Intersection>& h) {
    std::vector<double> d;
    for (const Intersection& i : h) d.push_back(i.depth);
    std::sort(d.begin(), d.end());
    return d;
}

void expect_depths(const std::vector<Intersection>& h, const std::vector<double>& want, double tolerance,
                   const std::string& what) {
    const auto got = sorted_depths(h);
    // Stops here on a wrong count, before got[i] could run past the end; the test that called goes
    // on to its next check.
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], tolerance) << what << " hit " << i;
}

// The unit sphere as an order-2 poly: x² + y² + z² - 1.
std::unique_ptr<Poly> unit_sphere_poly() {
    auto p = create_poly(2);
    // In the order-2 layout the places 0, 4, 7 and 9 belong to x², y², z² and the constant.
    p->coefficients = {1, 0, 0, 0, 1, 0, 0, 1, 0, -1};
    return p;
}

// x⁴ + y⁴ + z⁴ - 1: a cube with rounded edges and corners.
std::unique_ptr<Poly> rounded_cube() {
    // Only four of the 35 terms are set, so this relies on create_poly starting all coefficients
    // at zero.
    auto p = create_poly(4);
    p->coefficients[poly_term_index(4, 4, 0, 0)] = 1;
    p->coefficients[poly_term_index(4, 0, 4, 0)] = 1;
    p->coefficients[poly_term_index(4, 0, 0, 4)] = 1;
    p->coefficients[poly_term_index(4, 0, 0, 0)] = -1;
    return p;
}

class PolyTest : public ::testing::Test {
protected:
    // The counters add up over all the rays of one test, which is why some expectations rise from
    // 1 to 2 along the way.
    TraceContext ctx;
};

TEST_F(PolyTest, TermOrderRunsFromTheHighestXPowerDown) {
    // An order n has (n + 1)(n + 2)(n + 3) / 6 terms: 5 · 6 · 7 / 6 = 35 for order 4 and 16 · 17 ·
    // 18 / 6 = 816 for order 15.
    EXPECT_EQ(poly_term_count(2), 10);
    EXPECT_EQ(poly_term_count(3), 20);
    EXPECT_EQ(poly_term_count(4), 35);
    EXPECT_EQ(poly_term_count(15), 816);
    // x², xy, xz, x, y², yz, y, z², z, 1
    const int order2[][3] = {{2, 0, 0}, {1, 1, 0}, {1, 0, 1}, {1, 0, 0}, {0, 2, 0},
                             {0, 1, 1}, {0, 1, 0}, {0, 0, 2}, {0, 0, 1}, {0, 0, 0}};
    for (int n = 0; n < 10; ++n) EXPECT_EQ(poly_term_index(2, order2[n][0], order2[n][1], order2[n][2]), n) << n;
    EXPECT_EQ(poly_term_index(4, 3, 1, 0), 1);
    // The terms with x⁴ take 1 place, those with x³ 3 and those with x² 6, so the first term with
    // a single x is number 10.
    EXPECT_EQ(poly_term_index(4, 1, 3, 0), 10);  // x y³ follows x²…
    EXPECT_EQ(poly_term_index(4, 0, 0, 0), 34);
    EXPECT_EQ(poly_term_index(15, 0, 0, 0), 815);
}

TEST_F(PolyTest, BinomialsAreExact) {
    EXPECT_EQ(binomial(4, 2), 6);
    EXPECT_EQ(binomial(15, 7), 6435);
    EXPECT_EQ(binomial(20, 10), 184756);
    // Choosing more than there are, or a negative number, gives 0 instead of an error.
    EXPECT_EQ(binomial(5, 6), 0);
    EXPECT_EQ(binomial(5, -1), 0);
    EXPECT_EQ(binomial(7, 7), 1);
}

TEST_F(PolyTest, CreationDefaults) {
    auto p = create_poly(5);
    EXPECT_EQ(p->type, ObjectFlag::sturm_allowed);
    EXPECT_EQ(p->order, 5);
    EXPECT_EQ(p->coefficients.size(), 56u);
    EXPECT_EQ(p->sturm, 0);
    EXPECT_EQ(p->inverted, 0);
    EXPECT_EQ(p->trans, nullptr);
    EXPECT_EQ(p->bbox_lower, UNBOUNDED_LOWER);
    EXPECT_EQ(p->bbox_lengths, UNBOUNDED_LENGTHS);
}

TEST_F(PolyTest, TorusCoefficientsAndBox) {
    auto t = create_torus(4, 1);
    // The non-zero terms of (x² + y² + z² + R² - r²)² - 4R²(x² + z²), a ring around the y axis.
    // With R = 4 and r = 1, R² - r² is 15, which gives 2 · 15 - 64 = -34 for x² and z², 2 · 15 =
    // 30 for y² and 15² = 225 for the constant.
    const int positions[] = {0, 4, 7, 9, 20, 23, 25, 30, 32, 34};
    const double values[] = {1, 2, 2, -34, 1, 2, 30, 1, -34, 225};
    for (int i = 0; i < 35; ++i) {
        double want = 0;
        for (int k = 0; k < 10; ++k)
            if (positions[k] == i) want = values[k];
        EXPECT_EQ(t->coefficients[i], want) << "term " << i;
    }
    // Sideways the box reaches R + r, here 5 and below 3. In y it reaches the larger of the two
    // radii, here 4 and below 2.
    EXPECT_EQ(t->bbox_lower, Vector3(-5, -4, -5));
    EXPECT_EQ(t->bbox_lengths, Vector3(10, 8, 10));
    // A torus through its own axis reaches higher than its major radius.
    auto spindle = create_torus(1, 2);
    EXPECT_EQ(spindle->bbox_lower, Vector3(-3, -2, -3));
    EXPECT_EQ(spindle->bbox_lengths, Vector3(6, 4, 6));
}

TEST_F(PolyTest, OrderTwoUsesTheQuadraticAndPushesWorldDepths) {
    auto p = unit_sphere_poly();
    auto h = hits(*p, make_ray({0, 0, -5}, {0, 0, 1}), ctx);
    expect_depths(h, {4, 6}, 1e-12, "unit sphere");
    EXPECT_EQ(h[0].object, p.get());
    EXPECT_EQ(h[0].normal_valid, 0);

    p->transform(scaling_transform({1, 1, 3}));  // the ray now meets z = ±3
    p->transform(translation_transform({0, 0, 1}));
    expect_depths(hits(*p, make_ray({0, 0, -5}, {0, 0, 1}), ctx), {3, 9}, 1e-9, "scaled");
    EXPECT_EQ(ctx.stats.poly.tests, 2);
    EXPECT_EQ(ctx.stats.poly.succeeded, 2);
}

// One ray with the depths it should give; an empty list means a miss. The tolerance belongs to the
// row because roots that lie close together are found less exactly.
struct TorusRay {
    const char* name;
    Vector3 origin, direction;
    std::vector<double> depths;
    double tolerance;
};

TEST_F(PolyTest, TorusSilhouetteAndHoleWithAndWithoutSturm) {
    // x = 1.249 cuts the outer equator r = 1.25 at z = ±h.
    const double h = std::sqrt(1.25 * 1.25 - 1.249 * 1.249);
    // On the x axis the tube covers 0.75 to 1.25 on both sides, so the ray from x = -5 crosses it
    // at depths 3.75, 4.25, 5.75 and 6.25. The ray just inside the silhouette has h of about 0.05,
    // two roots only 0.1 apart, and so a wider tolerance. The rays at 0.74 and 1.251 pass the tube
    // closely on either side.
    const TorusRay rays[] = {
        {"down through the tube", {1, 5, 0}, {0, -1, 0}, {4.75, 5.25}, 1e-7},
        {"across the middle", {-5, 0, 0}, {1, 0, 0}, {3.75, 4.25, 5.75, 6.25}, 1e-7},
        {"down the hole", {0, 5, 0}, {0, -1, 0}, {}, 0},
        {"down the hole off centre", {0.74, 5, 0}, {0, -1, 0}, {}, 0},
        {"just inside the silhouette", {1.249, 0, -5}, {0, 0, 1}, {5 - h, 5 + h}, 1e-5},
        {"just outside the silhouette", {1.251, 0, -5}, {0, 0, 1}, {}, 0},
    };
    // Each ray runs with the flag off and on, and both solvers must give the same surface.
    for (int sturm = 0; sturm < 2; ++sturm) {
        for (const TorusRay& r : rays) {
            auto t = create_torus(1, 0.25);
            t->sturm = sturm;
            const std::string what = std::string(r.name) + (sturm ? " (sturm)" : "");
            expect_depths(hits(*t, make_ray(r.origin, r.direction), ctx), r.depths, r.tolerance, what);
        }
    }
}

// From far away the ray's polynomial has a huge constant term; the closed
// forms still find the tube where it is, with no phantom surface on the way.
TEST_F(PolyTest, TorusSeenFromFarAwayIsWhereItIs) {
    for (double distance : {1e3, 5e3, 1e5}) {
        auto t = create_torus(1, 0.25);
        auto h = hits(*t, make_ray({1, 0, -distance}, {0, 0, 1}), ctx);
        // x = 1 runs along the ring, inside the tube for |z| <= 0.75.
        expect_depths(h, {distance - 0.75, distance + 0.75}, 1e-9 * distance, "at " + std::to_string(distance));
    }
    // A scaled and moved torus, its object space far from the camera.
    auto t = create_torus(1, 0.25);
    t->transform(scaling_transform({100, 100, 100}));
    t->transform(translation_transform({0, 0, 5000}));
    expect_depths(hits(*t, make_ray({100, 0, 0}, {0, 0, 1}), ctx), {4925, 5075}, 1e-6, "scaled");
}

// The Sturm solver looks no farther than 1e7; the closed forms have no
// limit, and their far roots are pushed.
TEST_F(PolyTest, OnlyTheClosedFormsReachBeyondTheSturmRange) {
    auto t = create_torus(1, 0.25);
    t->transform(translation_transform({0, 0, 2e7}));
    expect_depths(hits(*t, make_ray({1, 0, 0}, {0, 0, 1}), ctx), {2e7 - 0.75, 2e7 + 0.75}, 1e-3, "closed form");
    t->sturm = 1;
    EXPECT_TRUE(hits(*t, make_ray({1, 0, 0}, {0, 0, 1}), ctx).empty());
}

TEST_F(PolyTest, ARootReportedSeveralTimesIsPushedOnce) {
    // (x - 2)³ along x: the cubic reports the triple root three times.
    auto p = create_poly(3);
    p->coefficients[poly_term_index(3, 3, 0, 0)] = 1;
    p->coefficients[poly_term_index(3, 2, 0, 0)] = -6;
    p->coefficients[poly_term_index(3, 1, 0, 0)] = 12;
    p->coefficients[poly_term_index(3, 0, 0, 0)] = -8;
    // Were the repeats pushed as well, there would be three hits at depth 2 and the count would
    // not match.
    expect_depths(hits(*p, make_ray({0, 0, 0}, {1, 0, 0}), ctx), {2}, 1e-12, "triple root");
}

TEST_F(PolyTest, RootsAtTheRayOriginAreIgnored) {
    // Four roots lie on this line, at x = 1.25, 0.75, -0.75 and -1.25. The first has depth 0 and
    // is left out, so that a ray leaving a surface does not meet it again at once.
    auto t = create_torus(1, 0.25);
    // Starting on the outer equator, going inwards: the start is no hit.
    expect_depths(hits(*t, make_ray({1.25, 0, 0}, {-1, 0, 0}), ctx), {0.5, 2.0, 2.5}, 1e-7, "from the surface");
}

TEST_F(PolyTest, SuccessCountsWheneverTheSolverFoundRoots) {
    // The counter follows the roots, not the hits. The first ray starts beyond the sphere and has
    // roots at -4 and -6, so it succeeds although nothing is pushed. The second passes 5 units
    // above the centre and has no roots.
    auto p = unit_sphere_poly();
    EXPECT_TRUE(hits(*p, make_ray({0, 0, 5}, {0, 0, 1}), ctx).empty());  // both roots behind
    EXPECT_EQ(ctx.stats.poly.tests, 1);
    EXPECT_EQ(ctx.stats.poly.succeeded, 1);
    EXPECT_TRUE(hits(*p, make_ray({0, 5, 5}, {0, 0, 1}), ctx).empty());
    EXPECT_EQ(ctx.stats.poly.tests, 2);
    EXPECT_EQ(ctx.stats.poly.succeeded, 1);
}

// The surface y = x³ seen straight along y leaves a polynomial of degree 1
// in the depth; it still has its one hit.
TEST_F(PolyTest, CubicSeenAlongItsLinearAxisIsHit) {
    for (int sturm = 0; sturm < 2; ++sturm) {
        // At x = 0.5 the surface is at y = 0.125, which is 10 - 0.125 = 9.875 below the start. The
        // t³ and t² coefficients are zero, and since the Sturm solver finds nothing when the
        // leading one is zero, they must be gone before it runs.
        auto p = create_poly(3);
        p->coefficients[poly_term_index(3, 3, 0, 0)] = 1;
        p->coefficients[poly_term_index(3, 0, 1, 0)] = -1;
        p->sturm = sturm;
        auto h = hits(*p, make_ray({0.5, 10, 0}, {0, -1, 0}), ctx);
        expect_depths(h, {9.875}, 1e-12, sturm ? "sturm" : "closed form");
    }
}

TEST_F(PolyTest, HigherOrdersUseTheSturmSolver) {
    // (x² + y² + z²)³ - 1: the unit sphere as an order-6 surface.
    auto p = create_poly(6);
    // Expanding the cube gives 1 for each sixth power, 3 for each mix of a fourth and a second
    // power, and 6 for x²y²z². At x = 0.6 the sphere is met at z = -0.8 and z = 0.8, depths 4.2
    // and 5.8.
    const int terms[][3] = {{6, 0, 0}, {0, 6, 0}, {0, 0, 6}, {4, 2, 0}, {4, 0, 2}, {2, 4, 0}, {0, 4, 2},
                            {2, 0, 4}, {0, 2, 4}, {2, 2, 2}};
    const double values[] = {1, 1, 1, 3, 3, 3, 3, 3, 3, 6};
    for (int i = 0; i < 10; ++i) p->coefficients[poly_term_index(6, terms[i][0], terms[i][1], terms[i][2])] = values[i];
    p->coefficients[poly_term_index(6, 0, 0, 0)] = -1;
    expect_depths(hits(*p, make_ray({0.6, 0, -5}, {0, 0, 1}), ctx), {4.2, 5.8}, 1e-6, "order 6");
    EXPECT_NEAR(evaluate_poly({0.6, 0.8, 0}, 6, p->coefficients.data()), 0.0, 1e-12);
}

TEST_F(PolyTest, QuarticInsideTestHonoursToleranceAndInversion) {
    auto p = rounded_cube();
    EXPECT_TRUE(p->inside({0.8, 0.8, 0}, ctx));     // 2·0.4096 - 1 < 0
    EXPECT_FALSE(p->inside({0.8, 0.8, 0.8}, ctx));  // 3·0.4096 - 1 > 0
    EXPECT_FALSE(p->inside({1.1, 0, 0}, ctx));
    // Just outside, below the tolerance 0.001: still inside.
    const double x = std::pow(1.0005, 0.25);
    EXPECT_TRUE(p->inside({x, 0, 0}, ctx));
    p->invert();
    EXPECT_FALSE(p->inside({0.8, 0.8, 0}, ctx));
    EXPECT_TRUE(p->inside({1.1, 0, 0}, ctx));
    EXPECT_FALSE(p->inside({x, 0, 0}, ctx));
    // Transformations move the inside with the surface.
    p->invert();
    p->transform(translation_transform({5, 0, 0}));
    EXPECT_TRUE(p->inside({5.9, 0, 0}, ctx));
    EXPECT_FALSE(p->inside({0, 0, 0}, ctx));
}

TEST_F(PolyTest, NormalIsTheUnitGradientThroughTheTransform) {
    auto t = create_torus(1, 0.25);
    Vector3 n = t->normal({1.25, 0, 0}, ctx);
    EXPECT_NEAR(n.x, 1, 1e-12);
    n = t->normal({1, 0.25, 0}, ctx);
    EXPECT_NEAR(n.y, 1, 1e-12);
    t->transform(rotation_transform({90, 0, 0}));  // the top of the tube now faces -z
    n = t->normal({1, 0, -0.25}, ctx);
    EXPECT_NEAR(n.z, -1, 1e-12);
    EXPECT_NEAR(length(n), 1, 1e-12);

    auto cube = rounded_cube();
    cube->transform(scaling_transform({2, 1, 1}));
    // On x⁴/16 + y⁴ = 1 at (2·0.5^¼, 0.5^¼): gradient ∝ (x³/16, y³).
    const double a = std::pow(0.5, 0.25);
    n = cube->normal({2 * a, a, 0}, ctx);
    const Vector3 want = normalize(Vector3(8 * a * a * a / 16, a * a * a, 0));
    EXPECT_NEAR(n.x, want.x, 1e-12);
    EXPECT_NEAR(n.y, want.y, 1e-12);

    // Where the gradient vanishes: (1, 0, 0).
    EXPECT_EQ(unit_sphere_poly()->normal({0, 0, 0}, ctx), Vector3(1, 0, 0));
}

TEST_F(PolyTest, TransformsAccumulateAndTheBoxFollows) {
    auto t = create_torus(1, 0.25);
    t->transform(rotation_transform({90, 0, 0}));
    t->transform(translation_transform({0, 0, 10}));
    ASSERT_NE(t->trans, nullptr);
    EXPECT_NEAR(t->bbox_lower.z, 9.0, 1e-12);
    EXPECT_NEAR(t->bbox_lengths.z, 2.0, 1e-12);
    EXPECT_NEAR(t->bbox_lengths.y, 2.5, 1e-12);
    // Now seen along its axis: the hole lets the centre ray through.
    EXPECT_TRUE(hits(*t, make_ray({0, 0, 0}, {0, 0, 1}), ctx).empty());
    expect_depths(hits(*t, make_ray({1, 0, 0}, {0, 0, 1}), ctx), {9.75, 10.25}, 1e-7, "through the tube");
    t->transform(scaling_transform({2, 2, 2}));
    expect_depths(hits(*t, make_ray({2, 0, 0}, {0, 0, 1}), ctx), {19.5, 20.5}, 1e-6, "scaled");
}

TEST_F(PolyTest, CopyIsDeep) {
    auto t = create_torus(1, 0.25);
    t->transform(translation_transform({0, 3, 0}));
    t->sturm = 1;
    t->invert();
    ObjectPtr c = t->copy();
    auto* copy = dynamic_cast<Poly*>(c.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->sturm, 1);
    EXPECT_EQ(copy->inverted, 1);
    EXPECT_EQ(copy->coefficients, t->coefficients);
    ASSERT_NE(copy->trans, nullptr);
    EXPECT_NE(copy->trans.get(), t->trans.get());
    copy->transform(translation_transform({10, 0, 0}));
    EXPECT_FALSE(t->inside({1, 3, 0}, ctx));     // inverted: the tube is outside
    EXPECT_TRUE(copy->inside({1, 3, 0}, ctx));   // moved away
    EXPECT_FALSE(copy->inside({11, 3, 0}, ctx));
}

TEST_F(PolyTest, ClipsKeepOnlyHitsInsideThem) {
    auto t = create_torus(1, 0.25);
    auto keep = create_sphere();
    keep->center = {1, 0, 0};
    keep->set_radius(0.5);
    t->clip = make_shared_record<ObjectList>();
    t->clip->push_back(std::move(keep));
    expect_depths(hits(*t, make_ray({-5, 0, 0}, {1, 0, 0}), ctx), {5.75, 6.25}, 1e-7, "clipped");
    EXPECT_EQ(ctx.stats.clips.tests, 4);
    EXPECT_EQ(ctx.stats.clips.succeeded, 2);
}

TEST_F(PolyTest, InsideCsgIntersection) {
    auto csg = create_csg_intersection();
    auto ball = create_sphere();
    ball->center = {1, 0, 0};
    ball->set_radius(0.5);
    csg->children.push_back(create_torus(1, 0.25));
    csg->children.push_back(std::move(ball));
    Intersection hit;
    ASSERT_TRUE(intersect_object(hit, *csg, make_ray({-5, 0, 0}, {1, 0, 0}), ctx));
    // The ray enters the ball at x = 0.5, depth 5.5, but there it is still in the hole of the
    // torus. The first point in both shapes is at x = 0.75.
    EXPECT_NEAR(hit.depth, 5.75, 1e-7);
    EXPECT_TRUE(inside_object({1, 0, 0}, *csg, ctx));
    // Within the tube on the far side of the ring, but not in the ball.
    EXPECT_FALSE(inside_object({-1, 0, 0}, *csg, ctx));
}

// The scene blocks

class PolySyntax : public testing::ParserFixture {
protected:
    std::string error_at(int line, int column) const {
        return "\nError in file " + scene_file() + " line " + std::to_string(line) + " column " +
               std::to_string(column) + "\n";
    }
};

TEST_F(PolySyntax, PolyOfEachOrderReadsItsCoefficients) {
    for (int order = 2; order <= 7; ++order) {
        std::string scene = "poly { " + std::to_string(order) + ", <";
        const int n = poly_term_count(order);
        // Commas and blanks alternate between the numbers, as both may separate them. The values
        // count up from 1, so one that is lost or misplaced shows at its index.
        for (int i = 0; i < n; ++i) scene += std::to_string(i + 1) + (i + 1 < n ? (i % 2 ? " " : ", ") : "");
        scene += "> }\n";
        ASSERT_EQ(parse(scene), 0) << scene << host_.log << host_.err;
        const Poly& p = object_as<Poly>(0);
        EXPECT_EQ(p.order, order);
        ASSERT_EQ(p.coefficients.size(), static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) EXPECT_EQ(p.coefficients[i], i + 1) << order << " " << i;
    }
    // The order is truncated: 15.9 is 15, with 816 coefficients.
    std::string ones;
    for (int i = 0; i < 816; ++i) ones += "1 ";
    ASSERT_EQ(parse("poly { 15.9 <" + ones + "> }"), 0) << host_.err;
    EXPECT_EQ(object_as<Poly>(0).order, 15);
}

TEST_F(PolySyntax, CubicQuarticAndTorus) {
    std::string cubic = "cubic { <";
    // Gives x³ - 1 with all 20 coefficients written out.
    for (int i = 0; i < 20; ++i) cubic += (i == 19 ? "-1" : i == 0 ? "1, " : "0, ");
    cubic += "> }\n";
    ASSERT_EQ(parse(cubic), 0) << host_.err;
    const Poly& c = object_as<Poly>(0);
    EXPECT_EQ(c.order, 3);
    EXPECT_EQ(c.coefficients[0], 1);
    EXPECT_EQ(c.coefficients[19], -1);

    std::string terms;
    for (int i = 0; i < 35; ++i) terms += std::to_string(i) + " ";
    ASSERT_EQ(parse("quartic { <" + terms + "> sturm }"), 0) << host_.err;
    EXPECT_EQ(object_as<Poly>(0).order, 4);
    EXPECT_EQ(object_as<Poly>(0).coefficients[34], 34);
    EXPECT_EQ(object_as<Poly>(0).sturm, 1);

    ASSERT_EQ(parse("torus { 4 1 sturm translate <0, 1, 0> inverse }"), 0) << host_.err;
    const Poly& t = object_as<Poly>(0);
    // The coefficients are those of the torus before it was moved: translate goes into the matrix
    // and the box, whose lower y rises from -4 to -3.
    EXPECT_EQ(t.coefficients[9], -34);
    EXPECT_EQ(t.coefficients[34], 225);
    EXPECT_EQ(t.sturm, 1);
    EXPECT_EQ(t.inverted, 1);
    EXPECT_EQ(t.bbox_lower, Vector3(-5, -3, -5));
}

struct BadBlock {
    const char* scene;
    int line, column;  // of the token read when the error is found
    const char* log_part;  // in the log
    const char* err_part;  // on the error stream
};

TEST_F(PolySyntax, ErrorsStopTheSceneAtTheirLines) {
    const BadBlock cases[] = {
        {"\npoly { 16, <1> }", 2, 10, "", "Order of poly is out of range"},
        {"poly {\n 1, <1 2 3 4> }", 2, 3, "", "Order of poly is out of range"},
        {"poly { -3 <1> }", 1, 11, "", "Order of poly is out of range"},
        {"poly { 2, 1, 2 }", 1, 11, "< expected but", ""},
        {"cubic { <1 2 3>\n}", 1, 15, "float factor expected but > found instead", ""},
        {"cubic { <1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20\n}", 2, 1, "> expected but } found instead", ""},
        {"quartic {\n\n <1, 2,\n 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 32 "
         "33 34 35 36> }",
         4, 94, "> expected but", ""},  // at the 36th number
        {"torus { 1 }", 1, 11, "expected but", ""},
        {"sphere { <0, 0, 0>, 1\n sturm }", 2, 2, "", "Cannot use STRUM here"},
    };
    for (const BadBlock& c : cases) {
        EXPECT_EQ(parse(c.scene), EXIT_RUN_ERROR) << c.scene;
        EXPECT_TRUE(contains(host_.log, error_at(c.line, c.column))) << c.scene << "\n" << host_.log;
        EXPECT_TRUE(contains(host_.log, c.log_part)) << c.scene << "\n" << host_.log;
        EXPECT_TRUE(contains(host_.err, c.err_part)) << c.scene << "\n" << host_.err;
    }
}

TEST_F(PolySyntax, DeclaredTorusIsCopiedWithItsModifiers) {
    ASSERT_EQ(parse("declare Ring = torus { 1, 0.25 sturm }\n"
                    "object { Ring translate <0, 2, 0> }\n"
                    "torus { Ring scale 2 }\n"),
              0)
        << host_.err;
    // Index 0 is the object written last, so the scaled torus comes before the moved one.
    const Poly& scaled = object_as<Poly>(0);
    const Poly& moved = object_as<Poly>(1);
    EXPECT_EQ(scaled.sturm, 1);
    EXPECT_EQ(moved.sturm, 1);
    // The width is 2 · 1.25 · 2 = 5 for the scaled copy, and the lower y of the moved one is -1 +
    // 2 = 1. Either number would be off if the modifiers of one use had reached the declared torus
    // or the other copy.
    EXPECT_NEAR(scaled.bbox_lengths.x, 5.0, 1e-12);
    EXPECT_NEAR(moved.bbox_lower.y, 1.0, 1e-12);
    EXPECT_NE(&scaled, &moved);
}

TEST_F(PolySyntax, TorusInsideDifferenceAndBounds) {
    ASSERT_EQ(parse("difference {\n"
                    "  torus { 1, 0.25 }\n"
                    "  sphere { <1, 0, 0>, 0.3 }\n"
                    "  bounded_by { sphere { <0, 0, 0>, 1.3 } }\n"
                    "}\n"),
              0)
        << host_.err;
    // The torus reaches 1.25 from the centre, so the bounding sphere of radius 1.3 holds it whole
    // and takes away no hit. It shows only in the bounds counter, which stands at 1 after the
    // first ray.
    const auto& csg = object_as<CSGObject>(0);
    TraceContext ctx;
    EXPECT_TRUE(inside_object({-1, 0, 0}, csg, ctx));
    EXPECT_FALSE(inside_object({1, 0, 0}, csg, ctx));  // carved out
    Intersection hit;
    ASSERT_TRUE(intersect_object(hit, csg, make_ray({-5, 0, 0}, {1, 0, 0}), ctx));
    EXPECT_NEAR(hit.depth, 3.75, 1e-7);
    EXPECT_EQ(ctx.stats.bounds.tests, 1);
    // At x = 1 the sphere is thicker than the tube: nothing is left there.
    EXPECT_FALSE(intersect_object(hit, csg, make_ray({1, 0.9, 0}, {0, -1, 0}), ctx));
}

}  // namespace
}  // namespace orv
