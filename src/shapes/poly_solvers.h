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

// Newton steps on x[0] t^n + ... + x[n] (degree 1 to MAX_STURM_ORDER) for
// each of the count roots, in place and in their order. A root stays
// within its bracket, the half-way points to its nearest neighbours among
// the roots, and a step is kept only if it makes the polynomial's magnitude
// smaller; a root repeated exactly stays as it is.
void polish_roots(int n, const double* x, double* roots, int count);

// Sets every non-zero x[i] that is more than 1e12 times smaller in
// magnitude than the largest coefficient to 0. True if any was set.
bool drop_tiny_coefficients(int n, double* x);

}  // namespace orv
