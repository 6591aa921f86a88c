/*
 * Checks the arithmetic of four-component colours: clipping, distance, operators, blending and
 * separately allocated records. Exact comparison is used where the inputs and results are exact in
 * binary or merely passed through, and EXPECT_DOUBLE_EQ where rounding may enter.
 */
#include "core/colour.h"

#include <gtest/gtest.h>

#include <limits>

namespace orv {
namespace {

struct ClipCase {
    double in, out;
};

TEST(ClipColour, KeepsComponentsWithinZeroAndOne) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // NaN must become 0, which a plain pair of comparisons can miss, since every ordered
    // comparison with NaN is false.
    for (const ClipCase& c : {ClipCase{1.5, 1}, {-0.2, 0}, {0.5, 0.5}, {2.0, 1}, {1.0, 1}, {0.0, 0},
                              {-0.0, 0}, {nan, 0}, {inf, 1}, {-inf, 0}}) {
        EXPECT_EQ(clip_colour(Colour(c.in, c.in, c.in, c.in)), Colour(c.out, c.out, c.out, c.out)) << c.in;
    }
}

TEST(ClipColour, ClipsEachComponentOnItsOwn) {
    EXPECT_EQ(clip_colour(Colour(1.5, -0.2, 0.5, 2.0)), Colour(1, 0, 0.5, 1));
}

TEST(ColourDistance, SumsRedGreenBlueDifferencesIgnoringFilter) {
    EXPECT_EQ(colour_distance(Colour(0, 0, 0, 1), Colour(0, 0, 0, 0)), 0.0);
    // The absolute differences are 0.2, 0.25 and 1.0; the filter difference of 0.9 must not be
    // added.
    EXPECT_DOUBLE_EQ(colour_distance(Colour(0.1, 0.5, 1.0, 0), Colour(0.3, 0.25, 0.0, 0.9)), 0.2 + 0.25 + 1.0);
    EXPECT_EQ(colour_distance(Colour(1, 0, 0), Colour(0, 1, 0)), colour_distance(Colour(0, 1, 0), Colour(1, 0, 0)));
}

TEST(ColourArithmetic, OperatorsTouchAllFourComponents) {
    Colour a(0.25, 0.5, 0.75, 1.0);
    a += Colour(0.25, 0.25, 0.25, 0.5);
    // The filter of 1.5 shows that the operators do not clip; results may leave the range 0 to 1.
    EXPECT_EQ(a, Colour(0.5, 0.75, 1.0, 1.5));
    a *= 2.0;
    EXPECT_EQ(a, Colour(1.0, 1.5, 2.0, 3.0));
    EXPECT_EQ(0.5 * a, a * 0.5);
    EXPECT_EQ(a - Colour(1, 1, 1, 1), Colour(0, 0.5, 1.0, 2.0));
    EXPECT_EQ(a * Colour(2, 0, 0.5, 1), Colour(2.0, 0, 1.0, 3.0));
    a *= Colour(1, 2, 0, 0.5);
    EXPECT_EQ(a, Colour(1.0, 3.0, 0, 1.5));
}

TEST(ColourArithmetic, LerpRunsFromFirstToSecond) {
    const Colour a(0.2, 0.4, 1.0, 0.0), b(0.6, 0.0, 1.0, 1.0);
    EXPECT_EQ(lerp(a, b, 0.0), a);
    EXPECT_EQ(lerp(a, b, 1.0), b);
    const Colour mid = lerp(a, b, 0.5);
    EXPECT_DOUBLE_EQ(mid.red, 0.4);
    EXPECT_DOUBLE_EQ(mid.green, 0.2);
    EXPECT_EQ(mid.blue, 1.0);
    EXPECT_EQ(mid.filter, 0.5);
}

TEST(ColourRecords, CreateIsBlackAndCopyIsIndependent) {
    auto c = create_colour();
    EXPECT_EQ(*c, Colour(0, 0, 0, 0));
    EXPECT_EQ(copy_colour(nullptr), nullptr);
    c->red = 0.5;
    auto copy = copy_colour(c.get());
    // The change comes after the copy was taken, so a copy that shared storage would read 0.9.
    c->red = 0.9;
    EXPECT_EQ(copy->red, 0.5);
}

}  // namespace
}  // namespace orv
