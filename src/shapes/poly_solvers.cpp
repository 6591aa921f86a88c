#include "shapes/poly_solvers.h"

#include <algorithm>
#include <cmath>

namespace orv {
namespace {

// Closed forms

constexpr double TWO_PI_3 = 2.0943951023931957;
constexpr double FOUR_PI_3 = 4.188790204786391;

// Below this a leading coefficient counts as zero in the quartic, and a
// discriminant as a double root.
constexpr double COEFFICIENT_EPSILON = 1e-20;
// A coefficient this many times smaller than the largest one is noise.
constexpr double TINY_COEFFICIENT_RATIO = 1e12;

// Sturm sequences

// A polynomial of the sequence, lowest power first.
struct SturmPolynomial {
    int order = 0;
    double coef[MAX_STURM_ORDER + 1] = {};
};

constexpr int MAX_ITERATIONS = 50;
constexpr double RELATIVE_ERROR = 1e-10;
constexpr double SMALL_ENOUGH = 1e-20;
// Nested interval splits that still find two groups of roots: with sound
// sign counts there is at most one per root; more means the counts are noise.
constexpr int MAX_SPLIT_DEPTH = 64;

double evaluate_polynomial(double x, int n, const double* coef) {
    double value = coef[n];
    for (int i = n - 1; i >= 0; --i) value = value * x + coef[i];
    return value;
}

double evaluate(const SturmPolynomial& p, double x) { return evaluate_polynomial(x, p.order, p.coef); }

// r := the remainder of u divided by v, whose leading coefficient is +1 or
// -1 (so the quotient's coefficients need no rounding division). Returns
// the remainder's order after trimming vanishing leading terms.
int polynomial_remainder(const SturmPolynomial& u, const SturmPolynomial& v, SturmPolynomial& r) {
    r = u;
    const int m = u.order;
    const int n = v.order;
    const double lead = v.coef[n];
    for (int k = m - n; k >= 0; --k) {
        const double q = r.coef[n + k] / lead;
        for (int j = n + k - 1; j >= k; --j) r.coef[j] -= q * v.coef[j - k];
    }
    int j = n - 1;
    while (j >= 0 && std::fabs(r.coef[j]) < SMALL_ENOUGH) {
        r.coef[j] = 0.0;
        --j;
    }
    r.order = j < 0 ? 0 : j;
    return r.order;
}

// Fills seq[1..] from seq[0] (order 2 or more, non-zero leading
// coefficient); returns the index of the last polynomial, a constant.
int build_sturm_sequence(SturmPolynomial* seq) {
    const int n = seq[0].order;
    const double f = std::fabs(n * seq[0].coef[n]);
    seq[1].order = n - 1;
    for (int i = 1; i <= n; ++i) seq[1].coef[i - 1] = i * seq[0].coef[i] / f;

    int k = 2;
    for (; k <= MAX_STURM_ORDER; ++k) {
        if (polynomial_remainder(seq[k - 2], seq[k - 1], seq[k]) == 0) break;
        const double scale = -std::fabs(seq[k].coef[seq[k].order]);
        for (int i = 0; i <= seq[k].order; ++i) seq[k].coef[i] /= scale;
    }
    if (k > MAX_STURM_ORDER) k = MAX_STURM_ORDER;  // not reached: orders fall by one at least
    seq[k].coef[0] = -seq[k].coef[0];
    return k;
}

// Sign changes between consecutive values; a zero value counts as a change
// with the value after it.
int count_changes(const double* values, int count) {
    int changes = 0;
    for (int i = 0; i + 1 < count; ++i)
        if (values[i] == 0.0 || values[i] * values[i + 1] < 0.0) ++changes;
    return changes;
}

int sign_changes_at(const SturmPolynomial* seq, int last, double x) {
    double values[MAX_STURM_ORDER + 1];
    for (int i = 0; i <= last; ++i) values[i] = evaluate(seq[i], x);
    return count_changes(values, last + 1);
}

// Changes at 0 (the constants) minus changes at +infinity (the leading
// coefficients).
int positive_root_count(const SturmPolynomial* seq, int last) {
    double at_zero[MAX_STURM_ORDER + 1];
    double at_infinity[MAX_STURM_ORDER + 1];
    for (int i = 0; i <= last; ++i) {
        at_zero[i] = seq[i].coef[0];
        at_infinity[i] = seq[i].coef[seq[i].order];
    }
    return count_changes(at_zero, last + 1) - count_changes(at_infinity, last + 1);
}

bool converged(double x, double error) {
    return std::fabs(x) > RELATIVE_ERROR ? std::fabs(error / x) < RELATIVE_ERROR : std::fabs(error) < RELATIVE_ERROR;
}

// Regula falsi with halving of the end that stays, on [a, b] where p
// changes sign.
bool refine_root(const SturmPolynomial& p, double a, double b, double& root) {
    double fa = evaluate(p, a);
    double fb = evaluate(p, b);
    if (fa * fb > 0.0) return false;
    if (std::fabs(fa) < SMALL_ENOUGH) {
        root = a;
        return true;
    }
    if (std::fabs(fb) < SMALL_ENOUGH) {
        root = b;
        return true;
    }

    double last = fa;
    for (int i = 0; i < MAX_ITERATIONS; ++i) {
        const double x = (fb * a - fa * b) / (fb - fa);
        const double fx = evaluate(p, x);
        if (converged(x, fx)) {
            root = x;
            return true;
        }
        if (fa < 0.0) {
            if (fx < 0.0) {
                a = x;
                fa = fx;
                if (last * fx > 0.0) fb /= 2.0;
            } else {
                b = x;
                fb = fx;
                if (last * fx > 0.0) fa /= 2.0;
            }
        } else {
            if (fx < 0.0) {
                b = x;
                fb = fx;
                if (last * fx > 0.0) fa /= 2.0;
            } else {
                a = x;
                fa = fx;
                if (last * fx > 0.0) fb /= 2.0;
            }
        }
        if (std::fabs(b - a) < RELATIVE_ERROR) {
            root = x;
            return true;
        }
        last = fx;
    }
    return false;
}

struct Isolation {
    const SturmPolynomial* seq;
    int last;
    double* roots;
    int capacity;
    int found = 0;

    // A zero of the polynomial at 0 itself counts as a sign change there and
    // can come back as the root 0, which lies outside the range.
    void store(double root) {
        if (!(root > 0.0 && root <= STURM_MAX_DEPTH)) return;
        if (found < capacity) roots[found++] = root;
    }

    // The roots in (lo, hi], where the sequence has atlo and athi changes.
    void isolate(double lo, double hi, int atlo, int athi, int depth) {
        if (found >= capacity) return;
        if (atlo - athi == 1) {
            isolate_one(lo, hi, atlo);
            return;
        }
        double mid = lo;
        for (int i = 0; i < MAX_ITERATIONS; ++i) {
            mid = (lo + hi) / 2.0;
            const int atmid = sign_changes_at(seq, last, mid);
            if (atlo - atmid != 0 && atmid - athi != 0 && depth < MAX_SPLIT_DEPTH) {
                isolate(lo, mid, atlo, atmid, depth + 1);
                isolate(mid, hi, atmid, athi, depth + 1);
                return;
            }
            if (atlo == atmid)
                lo = mid;
            else
                hi = mid;
        }
        store(mid);
    }

    // Exactly one root in (lo, hi]: regula falsi, else bisection.
    void isolate_one(double lo, double hi, int atlo) {
        double root;
        if (refine_root(seq[0], lo, hi, root)) {
            store(root);
            return;
        }
        double mid = lo;
        for (int i = 0; i < MAX_ITERATIONS; ++i) {
            mid = (lo + hi) / 2.0;
            const int atmid = sign_changes_at(seq, last, mid);
            if (converged(mid, hi - lo)) break;
            if (atlo == atmid)
                lo = mid;
            else
                hi = mid;
        }
        store(mid);
    }
};

}  // namespace

// Closed forms

int solve_quadratic(const double* x, double* roots) {
    const double a = x[0];
    const double b = -x[1];
    const double c = x[2];
    if (a == 0.0) {
        if (b == 0.0) return 0;
        roots[0] = c / b;
        return 1;
    }
    const double d = b * b - 4.0 * a * c;
    if (d < 0.0) return 0;
    if (std::fabs(d) < COEFFICIENT_EPSILON) {
        roots[0] = b / (2.0 * a);
        return 1;
    }
    const double e = std::sqrt(d);
    roots[0] = (b + e) / (2.0 * a);
    roots[1] = (b - e) / (2.0 * a);
    return 2;
}

int solve_cubic(const double* x, double* roots) {
    if (x[0] == 0.0) return solve_quadratic(x + 1, roots);

    double a1 = x[1], a2 = x[2], a3 = x[3];
    if (x[0] != 1.0) {
        a1 /= x[0];
        a2 /= x[0];
        a3 /= x[0];
    }
    const double q = (a1 * a1 - 3.0 * a2) / 9.0;
    const double r = (2.0 * a1 * a1 * a1 - 9.0 * a1 * a2 + 27.0 * a3) / 54.0;
    const double s = a1 / 3.0;
    const double q3 = q * q * q;
    const double r2 = r * r;

    if (q3 - r2 >= 0.0) {
        // Three real roots. With q = 0 (and so r = 0) they meet in a triple
        // root, where the angle below would be 0 / 0.
        if (q == 0.0) {
            roots[0] = roots[1] = roots[2] = -s;
            return 3;
        }
        // Rounding may put the cosine a hair outside [-1, 1].
        const double theta = std::acos(std::clamp(r / std::sqrt(q3), -1.0, 1.0));
        const double m = -2.0 * std::sqrt(q);
        roots[0] = m * std::cos(theta / 3.0) - s;
        roots[1] = m * std::cos(theta / 3.0 + TWO_PI_3) - s;
        roots[2] = m * std::cos(theta / 3.0 + FOUR_PI_3) - s;
        return 3;
    }

    double a = std::cbrt(std::sqrt(r2 - q3) + std::fabs(r));
    a += q / a;
    roots[0] = r >= 0.0 ? -a - s : a - s;
    return 1;
}

bool drop_tiny_coefficients(int n, double* x) {
    double big = 0.0;
    for (int i = 0; i <= n; ++i) big = std::max(big, std::fabs(x[i]));
    if (big == 0.0) return false;
    bool dropped = false;
    for (int i = 0; i <= n; ++i) {
        if (x[i] != 0.0 && std::fabs(big / x[i]) > TINY_COEFFICIENT_RATIO) {
            x[i] = 0.0;
            dropped = true;
        }
    }
    return dropped;
}

// Ferrari's method through the resolvent cubic.
int solve_quartic(double* x, double* roots) {
    if (drop_tiny_coefficients(4, x)) {
        if (std::fabs(x[0]) >= COEFFICIENT_EPSILON) return solve_sturm(4, x, roots);
        if (std::fabs(x[1]) < COEFFICIENT_EPSILON) return solve_quadratic(x + 2, roots);
        return solve_cubic(x + 1, roots);
    }
    if (std::fabs(x[0]) < COEFFICIENT_EPSILON) return solve_cubic(x + 1, roots);
    if (std::fabs(x[4]) < COEFFICIENT_EPSILON) return solve_cubic(x, roots);

    double c1 = x[1], c2 = x[2], c3 = x[3], c4 = x[4];
    if (x[0] != 1.0) {
        c1 /= x[0];
        c2 /= x[0];
        c3 /= x[0];
        c4 /= x[0];
    }

    // The depressed quartic y⁴ + p y² + q y + r, with t = y - c1 / 4.
    const double c12 = c1 * c1;
    const double p = -0.375 * c12 + c2;
    const double q = 0.125 * c12 * c1 - 0.5 * c1 * c2 + c3;
    const double r = -0.01171875 * c12 * c12 + 0.0625 * c12 * c2 - 0.25 * c1 * c3 + c4;

    const double resolvent[4] = {1.0, -0.5 * p, -r, 0.5 * r * p - 0.125 * q * q};
    double cubic_roots[3];
    if (solve_cubic(resolvent, cubic_roots) == 0) return 0;
    const double z = cubic_roots[0];

    double d1 = 2.0 * z - p;
    if (d1 < 0.0) {
        if (d1 > -1e-10)
            d1 = 0.0;
        else
            return 0;
    }
    double d2;
    if (d1 < 1e-10) {
        d2 = z * z - r;
        if (d2 < 0.0) return 0;
        d2 = std::sqrt(d2);
    } else {
        d1 = std::sqrt(d1);
        d2 = 0.5 * q / d1;
    }

    const double h = -0.25 * c1;
    int count = 0;
    const double u = d1 * d1 - 4.0 * (z - d2);
    if (u == 0.0) {
        roots[count++] = -0.5 * d1 + h;
    } else if (u > 0.0) {
        const double w = std::sqrt(u);
        roots[count++] = -0.5 * (d1 + w) + h;
        roots[count++] = -0.5 * (d1 - w) + h;
    }
    const double v = d1 * d1 - 4.0 * (z + d2);
    if (v == 0.0) {
        roots[count++] = 0.5 * d1 + h;
    } else if (v > 0.0) {
        const double w = std::sqrt(v);
        roots[count++] = 0.5 * (d1 + w) + h;
        roots[count++] = 0.5 * (d1 - w) + h;
    }
    return count;
}

// Sturm sequences

int solve_sturm(int n, const double* x, double* roots) {
    if (n < 1 || n > MAX_STURM_ORDER || x[0] == 0.0) return 0;
    if (n == 1) {
        // A derivative of order 0 leaves no sequence to build.
        const double root = -x[1] / x[0];
        if (!(root > 0.0 && root <= STURM_MAX_DEPTH)) return 0;
        roots[0] = root;
        return 1;
    }

    SturmPolynomial seq[MAX_STURM_ORDER + 1];
    seq[0].order = n;
    for (int i = 0; i <= n; ++i) seq[0].coef[n - i] = x[i];
    const int last = build_sturm_sequence(seq);

    if (positive_root_count(seq, last) <= 0) return 0;
    const int at_zero = sign_changes_at(seq, last, 0.0);
    const int at_max = sign_changes_at(seq, last, STURM_MAX_DEPTH);
    if (at_zero <= at_max) return 0;

    Isolation isolation{seq, last, roots, n};
    isolation.isolate(0.0, STURM_MAX_DEPTH, at_zero, at_max, 0);
    return isolation.found;
}

}  // namespace orv
