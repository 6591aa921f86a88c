#include "texture/pigment_patterns.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <numbers>
#include <string>

#include "core/trace_context.h"
#include "texture/colour_map.h"
#include "texture/noise.h"
#include "texture/pigment.h"

namespace orv {
namespace {

// A grey ramp makes the pattern value visible as the red component.
ColourMapPtr grey_ramp() {
    auto map = create_colour_map();
    map->entries = {{0.0, Colour(0, 0, 0, 0)}, {1.0, Colour(1, 1, 1, 0)}};
    return map;
}

ColourMapPtr colour_list(std::initializer_list<Colour> colours) {
    auto map = create_colour_map();
    double v = 0.0;
    for (const Colour& c : colours) map->entries.push_back({v++, c});
    return map;
}

constexpr Colour RED(1, 0, 0), BLUE(0, 0, 1), GREEN(0, 1, 0), WHITE(1, 1, 1);

class PigmentPatterns : public ::testing::Test {
protected:
    void SetUp() override {
        tables = initialise_noise(ctx);
        ctx.noise = tables.get();
        ctx.stats = RenderStatistics{};
    }

    PigmentPtr pattern(PigmentType type) {
        PigmentPtr p = create_pigment();
        p->type = type;
        p->colour_map = grey_ramp();
        return p;
    }

    Colour at(const Pigment& p, const Vector3& point) {
        Colour c;
        evaluate_pigment(c, p, point, ctx);
        return c;
    }

    double value_at(const Pigment& p, const Vector3& point) { return at(p, point).red; }

    TraceContext ctx;
    std::unique_ptr<const NoiseTables> tables;
};

// Each pattern's value at a chosen point, worked out from its formula (the
// noise values are those of the noise tests).
TEST_F(PigmentPatterns, ValuesAtChosenPoints) {
    struct Case {
        const char* name;
        PigmentType type;
        Vector3 point;
        double value;
    };
    const double third_pi = std::numbers::pi / 6.0;
    const Case cases[] = {
        {"bozo is the noise", PigmentType::bozo, {0.5, 0.5, 0.5}, 0.244930},
        {"spotted is the noise", PigmentType::spotted, {0.5, 0.5, 0.5}, 0.244930},
        {"marble without turbulence", PigmentType::marble, {0.25, 3, -7}, 0.5},
        {"wood rings at radius 0.25", PigmentType::wood, {0.15, 0.2, 40}, 0.5},
        // 1.3 t + 1.1 z = 1.6022 with t = 0.809392; sin(0.602 * 2 pi) = -0.597905.
        {"agate", PigmentType::agate, {0.5, 0.5, 0.5}, 0.290764},
        // Six octaves at the origin, each |0.5 - 0.111437| / f.
        {"granite at the origin", PigmentType::granite, {0, 0, 0}, 0.764984},
        {"onion at distance 1.5", PigmentType::onion, {0.9, 1.2, 0}, 0.5},
        {"leopard", PigmentType::leopard, {third_pi, 0, 0}, 1.0 / 36.0},
        {"radial on the axis", PigmentType::radial, {0, 5, 0}, 0.25},
        {"radial towards +z", PigmentType::radial, {0, 0, 1}, 0.75},
        {"radial towards -x", PigmentType::radial, {-1, 0, 0}, 0.5},
        {"mandel escapes after 3 steps", PigmentType::mandel, {0.5, 0, 0}, 0.3},
        {"mandel escapes at once", PigmentType::mandel, {1, 1, 0}, 0.0},
    };
    for (const Case& c : cases) {
        PigmentPtr p = pattern(c.type);
        p->iterations = 10;
        EXPECT_NEAR(value_at(*p, c.point), c.value, 1e-6) << c.name;
    }
}

TEST_F(PigmentPatterns, MandelInsideTheSetAndWithoutIterations) {
    PigmentPtr p = pattern(PigmentType::mandel);
    p->iterations = 10;
    // Never escaping gives 1.0, which the lookup keeps as the last colour.
    EXPECT_EQ(at(*p, Vector3(0, 0, 0)), WHITE);
    // 0 / 0 is not a number: the first colour.
    p->iterations = 0;
    p->colour_map->entries.front().colour = RED;
    EXPECT_EQ(at(*p, Vector3(0.5, 0, 0)), RED);
}

// The orbit of a point inside the set, or of one that has become NaN, ends
// as soon as it repeats: the value is the one counting to the limit gives,
// and a limit of INT_MAX costs no more than a short one.
TEST(MandelValue, RepeatingOrbitsEndEarlyWithTheValueOfTheWholeCount) {
    auto counted = [](int iterations, double x, double y) {
        double zx = x, zy = y, x2 = zx * zx, y2 = zy * zy;
        int i = 0;
        for (; i < iterations; ++i) {
            zy = 2.0 * zx * zy + y;
            zx = x2 - y2 + x;
            x2 = zx * zx;
            y2 = zy * zy;
            if (x2 + y2 > 4.0) break;
        }
        return static_cast<double>(i) / iterations;
    };
    for (double x = -2.1; x < 0.7; x += 0.0625)
        for (double y = -1.2; y < 1.2; y += 0.0625)
            ASSERT_EQ(mandel_value(3000, Vector3(x, y, 0)), counted(3000, x, y)) << x << ", " << y;
    const double nan = std::nan("");
    for (const Vector3 p : {Vector3(0, 0, 0), Vector3(-1, 0, 0), Vector3(-0.1, 0.1, 0), Vector3(nan, 0, 0),
                            Vector3(1e200, 1e200, 0), Vector3(-2, 0, 0)})
        EXPECT_EQ(mandel_value(INT_MAX, p), 1.0) << p.x << ", " << p.y;
}

TEST_F(PigmentPatterns, GradientUsesTheAxesOfItsDirection) {
    PigmentPtr p = pattern(PigmentType::gradient);
    p->gradient = Vector3(0, 1, 0);
    EXPECT_NEAR(value_at(*p, Vector3(7, 2.25, 3)), 0.25, 1e-12);
    EXPECT_NEAR(value_at(*p, Vector3(7, -2.25, 3)), 0.25, 1e-12);
    p->gradient = Vector3(1, 1, 0);
    EXPECT_NEAR(value_at(*p, Vector3(0.5, 0.75, 9)), 0.25, 1e-12);
}

TEST_F(PigmentPatterns, TurbulenceOfMarbleAndOfTheOtherPatterns) {
    PigmentPtr marble = pattern(PigmentType::marble);
    marble->turbulence = Vector3(0.25, 0, 0);
    marble->flags |= PatternFlag::has_turbulence;
    // triangle_wave(0.5 + 0.25 * 0.809392)
    EXPECT_NEAR(value_at(*marble, Vector3(0.5, 0.5, 0.5)), 0.595304, 1e-6);
    EXPECT_EQ(ctx.stats.noise_calls, 6);
    EXPECT_EQ(ctx.stats.dnoise_calls, 0);

    // Other patterns are looked up where the turbulence moves the point.
    PigmentPtr onion = pattern(PigmentType::onion);
    onion->turbulence = Vector3(0.5, 0.25, 0);
    onion->flags |= PatternFlag::has_turbulence;
    onion->octaves = 2;
    const Vector3 p(0.5, 0.5, 0.5);
    const Vector3 d = dnoise(p, ctx) + dnoise(p * 2.0, ctx) * 0.5;
    const Vector3 moved(p.x + d.x * 0.5, p.y + d.y * 0.25, p.z);
    EXPECT_NEAR(value_at(*onion, p), std::fmod(length(moved), 1.0), 1e-12);
}

TEST_F(PigmentPatterns, PatternSpaceAndItsLimits) {
    PigmentPtr onion = pattern(PigmentType::onion);
    scale_pigment(onion.get(), Vector3(2, 2, 2));
    EXPECT_NEAR(value_at(*onion, Vector3(1.8, 2.4, 0)), 0.5, 1e-12);

    // Far points are kept at 1e17 (and points that are not a number at -1e17)
    // before the pattern sees them.
    PigmentPtr leopard = pattern(PigmentType::leopard);
    const double far = std::sin(1e17) / 3.0;
    EXPECT_NEAR(value_at(*leopard, Vector3(1e30, 0, 0)), far * far, 1e-12);
    EXPECT_NEAR(value_at(*leopard, Vector3(std::nan(""), 0, 0)), far * far, 1e-12);
}

TEST_F(PigmentPatterns, CheckerIsAUnitBoardOfTheListColours) {
    PigmentPtr p = create_pigment();
    p->type = PigmentType::checker;
    p->colour_map = colour_list({RED, BLUE});
    EXPECT_EQ(at(*p, Vector3(0.5, 0.5, 0.5)), RED);
    EXPECT_EQ(at(*p, Vector3(1.5, 0.5, 0.5)), BLUE);
    EXPECT_EQ(at(*p, Vector3(-0.5, 0.5, 0.5)), BLUE);
    EXPECT_EQ(at(*p, Vector3(-0.5, -0.5, 0.5)), RED);
    // Phase 1 swaps the colours.
    p->phase = 1.0;
    EXPECT_EQ(at(*p, Vector3(0.5, 0.5, 0.5)), BLUE);
    // A frequency above the number of colours makes one cell of everything.
    p->phase = 0.0;
    p->frequency = 3.0;
    EXPECT_EQ(at(*p, Vector3(1.5, 0.5, 0.5)), RED);
    p->frequency = 0.0;
    EXPECT_EQ(at(*p, Vector3(1.5, 0.5, 0.5)), RED);

    // Three colours take turns along each axis.
    p->frequency = 1.0;
    p->colour_map = colour_list({RED, BLUE, GREEN});
    EXPECT_EQ(at(*p, Vector3(0.5, 0.5, 0.5)), RED);
    EXPECT_EQ(at(*p, Vector3(1.5, 0.5, 0.5)), BLUE);
    EXPECT_EQ(at(*p, Vector3(2.5, 0.5, 0.5)), GREEN);
    EXPECT_EQ(at(*p, Vector3(1.5, 1.5, 0.5)), GREEN);
}

TEST_F(PigmentPatterns, HexagonCells) {
    PigmentPtr p = create_pigment();
    p->type = PigmentType::hexagon;
    p->colour_map = colour_list({RED, BLUE, GREEN});
    struct Case {
        Vector3 point;
        Colour colour;
    };
    const Case cases[] = {
        {{0, 0, 0}, RED},          // ix 0, iz 0
        {{1.25, 0, 0}, GREEN},     // ix 2, iz 0
        {{0.75, 0, 0}, RED},       // slanted border, below the slope
        {{0.75, 0, 0.8}, GREEN},   // slanted border, above it
        {{-1.25, 0, 0}, GREEN},    // mirrored in x
        {{0, 0, 0.9}, BLUE},       // ix 0, iz 1
    };
    for (const Case& c : cases) EXPECT_EQ(at(*p, c.point), c.colour) << c.point.x << " " << c.point.z;
    p->phase = 1.0;
    EXPECT_EQ(at(*p, Vector3(0, 0, 0)), BLUE);
    // Far out the cells stay on the board.
    Colour far = at(*p, Vector3(3e16, 0, -7e16));
    EXPECT_TRUE(far == RED || far == BLUE || far == GREEN);
}

TEST_F(PigmentPatterns, PaintedTestPatterns) {
    PigmentPtr p1 = create_pigment();
    p1->type = PigmentType::painted1;
    Colour c(0, 0, 0, 0.5);
    evaluate_pigment(c, *p1, Vector3(0.5, 0.5, 0.5), ctx);
    EXPECT_NEAR(c.red, -0.255070, 1e-6);
    EXPECT_EQ(c.filter, 0.5);

    PigmentPtr p2 = create_pigment();
    p2->type = PigmentType::painted2;
    Colour over(0.3, 0.3, 0.3, 0.3);
    evaluate_pigment(over, *p2, Vector3(0.5, 0, 0.5), ctx);
    EXPECT_EQ(over, GREEN);  // overwritten, not added
    EXPECT_EQ(at(*p2, Vector3(1.5, 0, 0.5)), WHITE);
    p2->colour_map = grey_ramp();
    EXPECT_NEAR(at(*p2, Vector3(-0.5, 0, 0.5)).red, 0.1, 1e-12);
    EXPECT_NEAR(at(*p2, Vector3(0.5, 0, 0.5)).red, 0.9, 1e-12);
}

TEST_F(PigmentPatterns, LookupAddsAllFourComponents) {
    PigmentPtr p = pattern(PigmentType::onion);
    p->colour_map->entries = {{0.0, Colour(0, 0, 0, 0)}, {1.0, Colour(1, 0.5, 0.25, 1)}};
    Colour c(0.1, 0.1, 0.1, 0.1);
    evaluate_pigment(c, *p, Vector3(0.5, 0, 0), ctx);
    EXPECT_NEAR(c.red, 0.6, 1e-12);
    EXPECT_NEAR(c.green, 0.35, 1e-12);
    EXPECT_NEAR(c.blue, 0.225, 1e-12);
    EXPECT_NEAR(c.filter, 0.6, 1e-12);
}

TEST_F(PigmentPatterns, BuiltInMapsColourThePatterns) {
    // Wood's own map: light below 0.6, dark from there on.
    PigmentPtr wood = create_pigment();
    wood->type = PigmentType::wood;
    wood->colour_map = builtin_colour_map(wood->type);
    EXPECT_EQ(at(*wood, Vector3(0.15, 0.2, 0)), Colour(0.666, 0.312, 0.2, 0));
    EXPECT_EQ(at(*wood, Vector3(0.3, 0.4, 0)), Colour(0.4, 0.1333, 0.066, 0));
}

}  // namespace
}  // namespace orv
