#pragma once
// Real roots of polynomials in one variable, for the shapes that reduce a
// ray test to a polynomial in the ray depth t (poly, cubic, quartic, torus,
// blob). Pure functions over coefficient arrays: no state between calls and
// no allocation; the Sturm sequence lives on the caller's stack.
//
// Coefficients run from the highest power down: for degree n, x[0]
// multiplies t^n and x[n] is the constant. Roots go into a caller's array
// of at least n entries; the result is their number.
//
// The closed forms (degrees 2 to 4) report every real root they find,
// negative ones included; callers filter the depths. The Sturm solver only
// looks in (0, STURM_MAX_DEPTH] and reports each distinct root once.

#include <algorithm>
#include <cmath>

namespace orv {

// The largest degree the Sturm solver takes.
constexpr int MAX_STURM_ORDER = 15;
// Sturm roots lie in (0, STURM_MAX_DEPTH].
constexpr double STURM_MAX_DEPTH = 1e7;

// x[0] t² + x[1] t + x[2]: 0, 1 or 2 roots; a double root is reported once.
int solve_quadratic(const double* x, double* roots);

// x[0] t³ + ... + x[3]: 0 to 3 roots. With three real roots they come in
// the order of the trigonometric formulas (a double root appears twice, a
// triple root three times).
int solve_cubic(const double* x, double* roots);

// x[0] t⁴ + ... + x[4]: 0 to 4 roots. It may zero coefficients of x that
// are more than 1e12 times smaller than the largest one (and then hands the
// rest to the Sturm solver or a lower degree). A zero constant does not
// report the root 0.
int solve_quartic(double* x, double* roots);

// Degree n (1 to MAX_STURM_ORDER) with x[0] non-zero: the distinct roots in
// (0, STURM_MAX_DEPTH], ascending. A degree out of range yields none.
int solve_sturm(int n, const double* x, double* roots);

// Sets every non-zero x[i] that is more than 1e12 times smaller in
// magnitude than the largest coefficient to 0. True if any was set.
bool drop_tiny_coefficients(int n, double* x);

// Steps per root: Newton doubles the good digits on each, so this takes a
// root from the closed forms' worst cancellation to full precision.
constexpr int POLISH_STEPS = 8;

// Newton steps on each of the count roots of a function of t, given as
// value_and_slope(t, value, slope), in place and in their order. A root
// stays within its bracket, the half-way points to its nearest neighbours
// among the roots as given (so two rough roots of a close pair never run
// onto the same root), and a step is kept only if it makes the function's
// magnitude smaller. A root repeated exactly, or not finite, stays as it
// is; with more than MAX_STURM_ORDER roots none is touched.
template <class ValueAndSlope>
void polish_roots(double* roots, int count, ValueAndSlope&& value_and_slope) {
    if (count <= 0 || count > MAX_STURM_ORDER) return;
    double sorted[MAX_STURM_ORDER];
    int finite = 0;
    for (int r = 0; r < count; ++r) {
        if (!std::isfinite(roots[r])) continue;
        int i = finite++;  // insertion: a handful of roots
        for (; i > 0 && sorted[i - 1] > roots[r]; --i) sorted[i] = sorted[i - 1];
        sorted[i] = roots[r];
    }
    for (int r = 0; r < count; ++r) {
        double t = roots[r];
        if (!std::isfinite(t)) continue;
        // The bracket comes from the roots as given, not as polished, so
        // neighbours never cross whatever order they are polished in.
        const int at = static_cast<int>(std::lower_bound(sorted, sorted + finite, t) - sorted);
        if (at + 1 < finite && sorted[at + 1] == t) continue;
        const double lo = at > 0 ? 0.5 * (sorted[at - 1] + t) : -HUGE_VAL;
        const double hi = at + 1 < finite ? 0.5 * (sorted[at + 1] + t) : HUGE_VAL;
        double value, slope;
        value_and_slope(t, value, slope);
        for (int step = 0; step < POLISH_STEPS && value != 0.0 && slope != 0.0; ++step) {
            const double next = t - value / slope;
            if (!(next > lo && next < hi)) break;
            double next_value, next_slope;
            value_and_slope(next, next_value, next_slope);
            if (!(std::fabs(next_value) < std::fabs(value))) break;
            t = next;
            value = next_value;
            slope = next_slope;
        }
        roots[r] = t;
    }
}

}  // namespace orv
