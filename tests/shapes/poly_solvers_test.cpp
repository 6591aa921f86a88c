#include "shapes/poly_solvers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace orv {
namespace {

// The coefficients (highest power first) of lead × ∏ (t - root).
std::vector<double> with_roots(const std::vector<double>& roots, double lead = 1.0) {
    std::vector<double> c{lead};
    for (double r : roots) {
        c.push_back(0.0);
        // Multiplies by (t - r) in place. The index runs downwards so that c[i - 1] still holds
        // its old value when c[i] needs it. With roots 1 and 2, {1, 0} becomes {1, -1}, then {1,
        // -1, 0} becomes {1, -3, 2}.
        for (size_t i = c.size() - 1; i > 0; --i) c[i] -= r * c[i - 1];
    }
    return c;
}

// Reads only the first count entries, since a solver leaves the rest of the array unset. The
// solver call may stand as the second argument: it has finished before this body reads the array.
std::vector<double> sorted(const double* roots, int count) {
    std::vector<double> v(roots, roots + count);
    std::sort(v.begin(), v.end());
    return v;
}

void expect_roots(const std::vector<double>& got, const std::vector<double>& want, double tolerance,
                  const char* what) {
    // A wrong count leaves this helper before got is indexed past its end. The calling test itself
    // goes on.
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], tolerance) << what << " root " << i;
}

// Closed forms

TEST(SolveQuadratic, DoubleRootNoRootAndLinearFallback) {
    double roots[2];
    // The discriminant is 4 - 4 = 0, and the double root is reported once.
    const double square[] = {1, -2, 1};
    ASSERT_EQ(solve_quadratic(square, roots), 1);
    EXPECT_EQ(roots[0], 1.0);

    const double none[] = {1, 0, 1};
    EXPECT_EQ(solve_quadratic(none, roots), 0);

    // With no t² term this is 2t - 4 = 0.
    const double linear[] = {0, 2, -4};
    ASSERT_EQ(solve_quadratic(linear, roots), 1);
    EXPECT_EQ(roots[0], 2.0);

    const double constant[] = {0, 0, 3};
    EXPECT_EQ(solve_quadratic(constant, roots), 0);
}

TEST(SolveQuadratic, TwoRootsLargerFirstForAPositiveLead) {
    double roots[2];
    // The discriminant is 64 - 48 = 16, so the roots are (8 + 4) / 4 and (8 - 4) / 4, in that
    // order.
    const double x[] = {2, -8, 6};  // 2 (t - 1)(t - 3)
    ASSERT_EQ(solve_quadratic(x, roots), 2);
    EXPECT_DOUBLE_EQ(roots[0], 3.0);
    EXPECT_DOUBLE_EQ(roots[1], 1.0);
}

TEST(SolveCubic, ThreeRootsComeInTheOrderOfTheFormulas) {
    double roots[3];
    const double x[] = {1, -6, 11, -6};
    ASSERT_EQ(solve_cubic(x, roots), 3);
    // The order is neither rising nor falling, so a caller that needs sorted roots has to sort
    // them.
    EXPECT_NEAR(roots[0], 1.0, 1e-12);
    EXPECT_NEAR(roots[1], 3.0, 1e-12);
    EXPECT_NEAR(roots[2], 2.0, 1e-12);
}

TEST(SolveCubic, OneRealRoot) {
    double roots[3];
    const double cubic[] = {1, 0, 1, 2};  // (t + 1)(t² - t + 2)
    ASSERT_EQ(solve_cubic(cubic, roots), 1);
    EXPECT_NEAR(roots[0], -1.0, 1e-12);
}

TEST(SolveCubic, DoubleAndTripleRoots) {
    double roots[3];
    const auto twice = with_roots({1, 1, 2});
    const int n = solve_cubic(twice.data(), roots);
    ASSERT_GE(n, 1);
    // The count is left open here. What must hold is that each reported value satisfies t³ - 4t² +
    // 5t - 2 = 0 and that the simple root 2 is among them.
    for (int i = 0; i < n; ++i) {
        const double t = roots[i];
        EXPECT_NEAR(((t - 4) * t + 5) * t - 2, 0.0, 1e-9) << t;
    }
    EXPECT_TRUE(std::any_of(roots, roots + n, [](double t) { return std::fabs(t - 2) < 1e-9; }));

    // At a triple root the trigonometric form has no angle (0 / 0).
    const auto thrice = with_roots({2, 2, 2});
    // Unlike the double root of the quadratic, the triple root fills all three places, so callers
    // must expect repeats.
    ASSERT_EQ(solve_cubic(thrice.data(), roots), 3);
    for (double t : roots) EXPECT_EQ(t, 2.0);
}

TEST(SolveCubic, ZeroLeadingCoefficientIsAQuadratic) {
    double roots[3];
    const double x[] = {0, 1, -4, 3};
    expect_roots(sorted(roots, solve_cubic(x, roots)), {1, 3}, 1e-12, "t² - 4t + 3");
}

TEST(SolveQuartic, FourDistinctRoots) {
    double roots[4];
    auto x = with_roots({1, 2, 3, 4});
    expect_roots(sorted(roots, solve_quartic(x.data(), roots)), {1, 2, 3, 4}, 1e-9, "(t-1)(t-2)(t-3)(t-4)");
    // The lead of 3 scales every coefficient but must not move the roots.
    auto y = with_roots({-2.5, -0.5, 0.75, 6}, 3.0);
    expect_roots(sorted(roots, solve_quartic(y.data(), roots)), {-2.5, -0.5, 0.75, 6}, 1e-9, "mixed signs");
}

TEST(SolveQuartic, TwoRealRootsAndNone) {
    double roots[4];
    // (t - 1)(t - 2)(t² + 1)
    double x[] = {1, -3, 3, -3, 2};
    expect_roots(sorted(roots, solve_quartic(x, roots)), {1, 2}, 1e-9, "two real");
    double y[] = {1, 0, 2, 0, 1};  // (t² + 1)²
    EXPECT_EQ(solve_quartic(y, roots), 0);
}

TEST(SolveQuartic, DoubleRootsAreFound) {
    double roots[4];
    for (const auto& r : {std::vector<double>{1, 1, 3, 5}, std::vector<double>{-1, -1, 1, 1},
                          std::vector<double>{2, 2, -3, -3}}) {
        auto x = with_roots(r);
        // Near a double root the polynomial changes with the square of the distance, so a root
        // 1e-6 off shifts the value by only about 1e-12. Hence the roots are held to 1e-6 and the
        // values to 1e-9.
        const int n = solve_quartic(x.data(), roots);
        const auto got = sorted(roots, n);
        // Each true root is within reach of a reported one, and every
        // reported one is a root.
        for (double want : r)
            EXPECT_TRUE(std::any_of(got.begin(), got.end(), [&](double t) { return std::fabs(t - want) < 1e-6; }))
                << want;
        // Built again because solve_quartic may zero coefficients in the array it is given.
        auto p = with_roots(r);
        for (double t : got) {
            const double v = (((p[0] * t + p[1]) * t + p[2]) * t + p[3]) * t + p[4];
            EXPECT_NEAR(v, 0.0, 1e-9) << t;
        }
    }
}

TEST(SolveQuartic, ZeroConstantDoesNotReportTheRootZero) {
    double roots[4];
    double x[] = {1, -6, 11, -6, 0};  // t (t-1)(t-2)(t-3)
    expect_roots(sorted(roots, solve_quartic(x, roots)), {1, 2, 3}, 1e-12, "zero constant");
}

TEST(SolveQuartic, NearZeroLeadingCoefficientFallsToTheCubic) {
    double roots[4];
    double x[] = {1e-25, 1, -6, 11, -6};
    expect_roots(sorted(roots, solve_quartic(x, roots)), {1, 2, 3}, 1e-12, "leading 1e-25");
    EXPECT_EQ(x[0], 0.0);  // dropped as noise against the others
    // Both leading terms go, which leaves t² - 3t + 2.
    double y[] = {0, 1e-30, 1, -3, 2};
    expect_roots(sorted(roots, solve_quartic(y, roots)), {1, 2}, 1e-12, "two leading terms vanish");
}

TEST(SolveQuartic, TinyInnerCoefficientIsDroppedAndSturmTakesOver) {
    double roots[4];
    // (t² - 1)(t² - 4) with a t³ term 5e13 times smaller than the largest:
    // zeroed, and the Sturm solver reports only the positive roots.
    double x[] = {1, 1e-13, -5, 0, 4};
    expect_roots(sorted(roots, solve_quartic(x, roots)), {1, 2}, 1e-9, "dropped t³");
    EXPECT_EQ(x[1], 0.0);
}

TEST(DropTinyCoefficients, ZeroesOnlyWhatIsFarBelowTheLargest) {
    // The first argument is the order, one less than the number of coefficients. The result tells
    // whether anything was zeroed.
    double x[] = {1e-13, 2, 1.5e-12, 0, -3};
    EXPECT_TRUE(drop_tiny_coefficients(4, x));
    EXPECT_EQ(x[0], 0.0);
    EXPECT_EQ(x[2], 0.0);       // 3 / 1.5e-12 = 2e12
    double y[] = {3.5e-12, 3};  // 3 / 3.5e-12 is below 1e12
    EXPECT_FALSE(drop_tiny_coefficients(1, y));
    EXPECT_EQ(y[0], 3.5e-12);
    // With no non-zero coefficient there is nothing to measure against, and nothing counts as
    // dropped.
    double zeros[] = {0, 0, 0};
    EXPECT_FALSE(drop_tiny_coefficients(2, zeros));
}

// Sturm sequences

TEST(SolveSturm, EachOrderFindsItsPositiveRoots) {
    for (int n = 1; n <= MAX_STURM_ORDER; ++n) {
        // Roots alternate in sign, spread between 0.5 and n / 2 + 0.5.
        std::vector<double> all, positive;
        for (int i = 0; i < n; ++i) {
            // For n = 4 the roots are 0.5, -1, 1.5 and -2, of which 0.5 and 1.5 are expected back.
            const double r = (i % 2 == 0 ? 1.0 : -1.0) * (0.5 + 0.5 * i);
            all.push_back(r);
            if (r > 0) positive.push_back(r);
        }
        std::sort(positive.begin(), positive.end());
        const auto x = with_roots(all, 2.0);
        double roots[MAX_STURM_ORDER];
        const int found = solve_sturm(n, x.data(), roots);
        expect_roots(sorted(roots, found), positive, 1e-6, ("order " + std::to_string(n)).c_str());
    }
}

// A multiple root leaves a remainder of rounding noise at the end of the
// sequence, so its count near that root is not to be trusted: the simple
// roots are found, and a multiple root, where reported, is reported once.
TEST(SolveSturm, MultipleRootsAreReportedAtMostOnce) {
    double roots[5];
    auto twice = with_roots({1, 1, 2});
    const auto got = sorted(roots, solve_sturm(3, twice.data(), roots));
    ASSERT_GE(got.size(), 1u);
    EXPECT_LE(got.size(), 2u);
    EXPECT_NEAR(got.back(), 2.0, 1e-7);
    if (got.size() == 2) {
        EXPECT_NEAR(got.front(), 1.0, 1e-4);
    }

    auto thrice = with_roots({2, 2, 2, 5});
    // Around a triple root the polynomial is flatter still, changing with the cube of the
    // distance, hence the wide tolerance of 1e-3.
    expect_roots(sorted(roots, solve_sturm(4, thrice.data(), roots)), {2, 5}, 1e-3, "triple");
}

TEST(SolveSturm, OnlyRootsInTheDepthRangeAreReported) {
    double roots[4];
    auto x = with_roots({-1, -2, 3, 2e7});
    expect_roots(sorted(roots, solve_sturm(4, x.data(), roots)), {3}, 1e-7, "beyond 1e7");
    auto negative = with_roots({-1, -2, -3});
    EXPECT_EQ(solve_sturm(3, negative.data(), roots), 0);
    // The coefficients reach about 4e14 here, so the root just inside the limit is only held to
    // 1.0, about one part in 1e7.
    auto near_limit = with_roots({9.9e6, 1.01e7, -4});
    expect_roots(sorted(roots, solve_sturm(3, near_limit.data(), roots)), {9.9e6}, 1.0, "near the limit");
    auto zero = with_roots({0, 4});
    expect_roots(sorted(roots, solve_sturm(2, zero.data(), roots)), {4}, 1e-7, "root 0");
}

// A divisor with leading coefficient -1 two orders below the polynomial it
// divides: the remainder keeps its sign, so t⁴ + 4t - 5 keeps its root 1.
TEST(SolveSturm, SequenceWithAnOrderGapOfTwoKeepsItsSigns) {
    double roots[4];
    // The derivative is 4(t³ + 1) and the remainder 3t - 5. Negated, that is a multiple of -t +
    // 5/3, two orders below the cubic it divides next.
    const double x[] = {1, 0, 0, 4, -5};
    expect_roots(sorted(roots, solve_sturm(4, x, roots)), {1}, 1e-7, "t⁴ + 4t - 5");
}

TEST(SolveSturm, DegenerateInputHasNoRoots) {
    double roots[16];
    // As a plain polynomial, t - 1 has the root 1, yet none is reported: leading zeros have to be
    // removed before the call.
    const double zero_lead[] = {0, 1, -1};
    EXPECT_EQ(solve_sturm(2, zero_lead, roots), 0);
    const double x[17] = {1};
    EXPECT_EQ(solve_sturm(16, x, roots), 0);
    EXPECT_EQ(solve_sturm(0, x, roots), 0);
}

TEST(SolveSturm, AgreesWithTheClosedFormsOnPositiveRoots) {
    std::mt19937 random(14);
    std::uniform_real_distribution<double> root(-5.0, 5.0);
    for (int trial = 0; trial < 200; ++trial) {
        // The order cycles through 2, 3 and 4, and the lead runs from 0.5 to 6.5.
        const int n = 2 + trial % 3;
        std::vector<double> r;
        for (int i = 0; i < n; ++i) r.push_back(root(random));
        auto x = with_roots(r, 0.5 + trial % 7);
        // A copy for the closed forms, as solve_quartic may change its input and the Sturm solver
        // must see the original.
        auto closed_in = x;
        double closed[4], sturm[4];
        int nc = 0;
        if (n == 2) nc = solve_quadratic(closed_in.data(), closed);
        if (n == 3) nc = solve_cubic(closed_in.data(), closed);
        if (n == 4) nc = solve_quartic(closed_in.data(), closed);
        std::vector<double> positive;
        for (double t : sorted(closed, nc))
            if (t > 1e-9) positive.push_back(t);
        // Nearly equal roots are one root for the Sturm solver.
        std::vector<double> distinct;
        for (double t : positive)
            if (distinct.empty() || t - distinct.back() > 1e-6) distinct.push_back(t);
        expect_roots(sorted(sturm, solve_sturm(n, x.data(), sturm)), distinct, 1e-6,
                     ("trial " + std::to_string(trial)).c_str());
    }
}

// Polishing

// The value and slope of a polynomial (highest power first) at t.
auto polynomial(const std::vector<double>& c) {
    return [c](double t, double& value, double& slope) {
        value = c[0];
        slope = 0;
        for (size_t i = 1; i < c.size(); ++i) slope = slope * t + value, value = value * t + c[i];
    };
}

TEST(PolishRoots, NewtonStepsBringRoughRootsToTheirRootsInTheirOrder) {
    const auto f = polynomial(with_roots({-3, 0.5, 2, 7}));
    double roots[] = {7.1, 0.45, -2.8, 2.2};
    polish_roots(roots, 4, f);
    EXPECT_NEAR(roots[0], 7, 1e-14);
    EXPECT_NEAR(roots[1], 0.5, 1e-14);
    EXPECT_NEAR(roots[2], -3, 1e-14);
    EXPECT_NEAR(roots[3], 2, 1e-14);
}

TEST(PolishRoots, ARootNeverLeavesItsBracketNorGetsWorse) {
    // (t - 1)(t - 1.01)(t - 5) with both roots of the close pair rough and
    // on the same side of its turning point: Newton would take both to 1.
    // The one at 1.004 would have to leave its bracket (above 1.003, half-way
    // to 1.002) and stays; the one at 1.002 reaches 1.
    const auto f = polynomial(with_roots({1, 1.01, 5}));
    double near_pair[] = {1.004, 1.002, 5.2};
    polish_roots(near_pair, 3, f);
    EXPECT_EQ(near_pair[0], 1.004);
    EXPECT_NEAR(near_pair[1], 1, 1e-12);
    EXPECT_NEAR(near_pair[2], 5, 1e-14);
    // At the turning point of t² - 1 (slope 0) no step is taken; where a
    // step would raise the magnitude (far beyond the minimum of t² + 1,
    // which has no root) the root stays too.
    double flat[] = {0};
    polish_roots(flat, 1, polynomial({1, 0, -1}));
    EXPECT_EQ(flat[0], 0);
    double none[] = {0.5};
    polish_roots(none, 1, polynomial({1, 0, 1}));
    EXPECT_EQ(none[0], 0.5);
}

TEST(PolishRoots, RepeatedAndNonFiniteRootsStayAsTheyAre) {
    const auto f = polynomial(with_roots({2, 2, 3}));
    double roots[] = {2.001, 2.001, 3.01, NAN};
    polish_roots(roots, 4, f);
    EXPECT_EQ(roots[0], 2.001);
    EXPECT_EQ(roots[1], 2.001);
    EXPECT_NEAR(roots[2], 3, 1e-14);
    EXPECT_TRUE(std::isnan(roots[3]));
}

TEST(PolishRoots, TheClosedFormCubicsLostDigitsComeBack) {
    // A cubic whose leading term nearly vanishes: two roots near ±1 beside
    // one near -3.6e7, where the trigonometric formulas cancel.
    const std::vector<double> x{2.7551709846733724e-08, 0.9999964175796007, 0.0001552684750279581,
                                -0.9639775679667372};
    double roots[3];
    ASSERT_EQ(solve_cubic(x.data(), roots), 3);
    const auto f = polynomial(x);
    // The Newton step's length relative to the root: how far it is off.
    auto worst = [&] {
        double w = 0, value, slope;
        for (double t : roots) f(t, value, slope), w = std::max(w, std::fabs(value / slope) / std::max(1.0, std::fabs(t)));
        return w;
    };
    EXPECT_GT(worst(), 1e-4);  // the digits the formulas lose
    polish_roots(roots, 3, f);
    EXPECT_LT(worst(), 1e-14);
}

}  // namespace
}  // namespace orv
