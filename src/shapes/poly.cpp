#include "shapes/poly.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>

#include "core/record_allocation.h"
#include "core/trace_context.h"
#include "shapes/poly_solvers.h"
#include "shapes/sphere.h"  // transform_bbox

namespace orv {
namespace {

constexpr int MAX_TERMS_PER_AXIS = MAX_POLY_ORDER + 1;
// A linear polynomial whose slope along the ray is below this has no root.
constexpr double LINEAR_SLOPE_EPSILON = 1e-5;
constexpr double QUADRATIC_EPSILON = 1e-20;

// Pascal's triangle up to the largest order.
constexpr auto BINOMIALS = [] {
    std::array<std::array<double, MAX_TERMS_PER_AXIS>, MAX_TERMS_PER_AXIS> table{};
    for (int n = 0; n < MAX_TERMS_PER_AXIS; ++n) {
        table[n][0] = table[n][n] = 1.0;
        for (int k = 1; k < n; ++k) table[n][k] = table[n - 1][k - 1] + table[n - 1][k];
    }
    return table;
}();

// p^0 .. p^order by repeated multiplication.
void powers_of(double p, int order, double* out) {
    out[0] = 1.0;
    for (int i = 1; i <= order; ++i) out[i] = out[i - 1] * p;
}

// Calls f(i, j, k, coefficient) for every non-zero term, in term order.
template <class F>
void for_each_term(int order, const double* coefficients, F&& f) {
    int index = 0;
    for (int i = order; i >= 0; --i)
        for (int j = order - i; j >= 0; --j)
            for (int k = order - i - j; k >= 0; --k, ++index)
                if (coefficients[index] != 0.0) f(i, j, k, coefficients[index]);
}

int intersect_poly_linear(const Vector3& o, const Vector3& d, const double* c, double* roots) {
    const double g = c[0] * d.x + c[1] * d.y + c[2] * d.z;
    if (std::fabs(g) < LINEAR_SLOPE_EPSILON) return 0;
    roots[0] = -(c[3] + c[0] * o.x + c[1] * o.y + c[2] * o.z) / g;
    return 1;
}

// Order 2 in its own term order: x², xy, xz, x, y², yz, y, z², z, 1.
int intersect_poly_quadratic(const Vector3& o, const Vector3& d, const double* c, double* roots) {
    const double X = o.x, Y = o.y, Z = o.z;
    const double U = d.x, V = d.y, W = d.z;
    const double a = c[0] * U * U + c[1] * U * V + c[2] * U * W + c[4] * V * V + c[5] * V * W + c[7] * W * W;
    const double b = c[1] * (V * X + U * Y) + 2.0 * c[0] * U * X + c[2] * (W * X + U * Z) + c[3] * U +
                     2.0 * c[4] * V * Y + c[5] * (W * Y + V * Z) + c[6] * V + 2.0 * c[7] * W * Z + c[8] * W;
    const double cc = c[0] * X * X + c[1] * X * Y + c[2] * X * Z + c[3] * X + c[4] * Y * Y + c[5] * Y * Z +
                      c[6] * Y + c[7] * Z * Z + c[8] * Z + c[9];
    if (std::fabs(a) >= QUADRATIC_EPSILON) {
        const double disc = b * b - 4.0 * a * cc;
        if (disc < 0.0) return 0;
        const double s = std::sqrt(disc);
        roots[0] = (-b + s) / (2.0 * a);
        roots[1] = (-b - s) / (2.0 * a);
        return 2;
    }
    if (std::fabs(b) >= QUADRATIC_EPSILON) {
        roots[0] = -cc / b;
        return 1;
    }
    return 0;
}

// (o + t d)^p as a polynomial in t, lowest power first, for p = 0 .. order:
// the binomial expansion, built row by row as in Pascal's triangle.
void expand_axis(double o, double d, int order, double out[][MAX_TERMS_PER_AXIS]) {
    out[0][0] = 1.0;
    for (int p = 1; p <= order; ++p) {
        out[p][0] = out[p - 1][0] * o;
        for (int k = 1; k < p; ++k) out[p][k] = out[p - 1][k] * o + out[p - 1][k - 1] * d;
        out[p][p] = out[p - 1][p - 1] * d;
    }
}

// The t polynomial of a ray, highest power first, trimmed of leading
// coefficients that are exactly 0; returns its degree (-1 if all vanish).
// Zero coefficients are skipped, and the x-y product is shared by the terms
// that differ only in their z power (they follow each other).
int ray_polynomial(const Vector3& o, const Vector3& d, int order, const double* coefficients,
                   double* highest_first) {
    double ex[MAX_TERMS_PER_AXIS][MAX_TERMS_PER_AXIS];
    double ey[MAX_TERMS_PER_AXIS][MAX_TERMS_PER_AXIS];
    double ez[MAX_TERMS_PER_AXIS][MAX_TERMS_PER_AXIS];
    expand_axis(o.x, d.x, order, ex);
    expand_axis(o.y, d.y, order, ey);
    expand_axis(o.z, d.z, order, ez);

    double sum[MAX_TERMS_PER_AXIS] = {};
    const double* c = coefficients;
    for (int i = order; i >= 0; --i) {
        for (int j = order - i; j >= 0; --j) {
            const int zs = order - i - j + 1;  // terms with this i and j
            bool any = false;
            for (int k = 0; k < zs && !any; ++k) any = c[k] != 0.0;
            if (any) {
                double xy[MAX_TERMS_PER_AXIS];
                for (int n = 0; n <= i + j; ++n) xy[n] = 0.0;
                for (int a = 0; a <= i; ++a)
                    for (int b = 0; b <= j; ++b) xy[a + b] += ex[i][a] * ey[j][b];
                for (int n = 0; n < zs; ++n) {
                    const double coefficient = c[n];
                    if (coefficient == 0.0) continue;
                    const int k = zs - 1 - n;
                    for (int ab = 0; ab <= i + j; ++ab) {
                        const double scaled = coefficient * xy[ab];
                        for (int e = 0; e <= k; ++e) sum[ab + e] += scaled * ez[k][e];
                    }
                }
            }
            c += zs;
        }
    }

    int degree = order;
    while (degree >= 0 && sum[degree] == 0.0) --degree;
    for (int p = 0; p <= degree; ++p) highest_first[p] = sum[degree - p];
    return degree;
}

}  // namespace

int poly_term_index(int order, int i, int j, int k) {
    int index = 0;
    for (int ii = order; ii > i; --ii) {
        const int m = order - ii;
        index += (m + 1) * (m + 2) / 2;
    }
    for (int jj = order - i; jj > j; --jj) index += order - i - jj + 1;
    return index + (order - i - j - k);
}

double binomial(int n, int k) {
    if (n < 0 || k < 0 || k > n) return 0.0;
    if (n < MAX_TERMS_PER_AXIS) return BINOMIALS[n][k];
    // Beyond the table: the multiplicative form, exact while the values fit
    // a double's mantissa (every order the shapes take is in the table).
    if (k > n - k) k = n - k;
    double result = 1.0;
    for (int i = 1; i <= k; ++i) result = result * (n - k + i) / i;
    return std::round(result);
}

double evaluate_poly(const Vector3& p, int order, const double* coefficients) {
    double px[MAX_TERMS_PER_AXIS], py[MAX_TERMS_PER_AXIS], pz[MAX_TERMS_PER_AXIS];
    powers_of(p.x, order, px);
    powers_of(p.y, order, py);
    powers_of(p.z, order, pz);
    double value = 0.0;
    for_each_term(order, coefficients, [&](int i, int j, int k, double c) { value += c * px[i] * py[j] * pz[k]; });
    return value;
}

Vector3 poly_gradient(const Vector3& p, int order, const double* coefficients) {
    double px[MAX_TERMS_PER_AXIS], py[MAX_TERMS_PER_AXIS], pz[MAX_TERMS_PER_AXIS];
    powers_of(p.x, order, px);
    powers_of(p.y, order, py);
    powers_of(p.z, order, pz);
    Vector3 g;
    for_each_term(order, coefficients, [&](int i, int j, int k, double c) {
        if (i > 0) g.x += i * c * px[i - 1] * py[j] * pz[k];
        if (j > 0) g.y += j * c * px[i] * py[j - 1] * pz[k];
        if (k > 0) g.z += k * c * px[i] * py[j] * pz[k - 1];
    });
    return g;
}

int intersect_poly(const Vector3& origin, const Vector3& direction, int order, const double* coefficients,
                   bool sturm, double* roots) {
    if (order == 1) return intersect_poly_linear(origin, direction, coefficients, roots);
    if (order == 2) return intersect_poly_quadratic(origin, direction, coefficients, roots);
    if (order < 1 || order > MAX_POLY_ORDER) return 0;

    // The closed forms judge coefficients by their size relative to the
    // largest, and seen from far away the constant term grows with the
    // distance to the power of the order: the leading terms would be
    // dropped as noise (a phantom surface halfway, or none). So they solve
    // the polynomial about the ray's point nearest to the object-space
    // origin and move the roots back. The Sturm solver only searches ahead
    // of its origin and keeps the ray as given.
    const bool about_nearest = !sturm && order <= 4;
    const double shift = about_nearest ? -dot(origin, direction) : 0.0;
    double x[MAX_TERMS_PER_AXIS];
    const int degree = ray_polynomial(origin + direction * shift, direction, order, coefficients, x);
    if (degree <= 0) return 0;

    // The quartic may drop tiny coefficients of x in place.
    double expanded[MAX_TERMS_PER_AXIS];
    std::copy(x, x + degree + 1, expanded);
    int count;
    if (degree == 1) {
        // Only the linear part is left along this ray (the surface y = x³
        // seen along y): it still meets the surface once.
        roots[0] = -x[1] / x[0];
        count = 1;
    } else if (!sturm && degree < 5) {
        switch (degree) {
        case 4:
            // About the nearest point the odd terms of a symmetric surface
            // (a torus) nearly vanish. Dropping them is harmless, but the
            // quartic would then hand the rest to the Sturm solver, which
            // sees no roots behind that point; dropped here, the closed
            // form takes them all.
            if (shift != 0.0) drop_tiny_coefficients(4, x);
            count = solve_quartic(x, roots);
            break;
        case 3:
            count = solve_cubic(x, roots);
            break;
        default:
            count = solve_quadratic(x, roots);
            break;
        }
    } else {
        count = solve_sturm(degree, x, roots);
    }
    // Newton steps bring every root onto the surface: the closed forms lose
    // digits where roots lie close together beside a far one (a cubic whose
    // leading term nearly vanishes), and the Sturm solver stops at a relative
    // error of the polynomial's value. They run on the polynomial expanded
    // about the ray's point nearest to the object-space origin, which is well
    // conditioned (about a far origin the coefficients cancel).
    double polished_about = shift;
    if (!about_nearest && count > 0) {
        const double nearest = -dot(origin, direction);
        double y[MAX_TERMS_PER_AXIS];
        // Rounding may change the degree there; then the polynomial solved serves.
        if (ray_polynomial(origin + direction * nearest, direction, order, coefficients, y) == degree) {
            std::copy(y, y + degree + 1, expanded);
            for (int i = 0; i < count; ++i) roots[i] += shift - nearest;
            polished_about = nearest;
        }
    }
    polish_roots(roots, count, [&](double t, double& value, double& slope) {
        value = expanded[0];
        slope = 0.0;
        for (int i = 1; i <= degree; ++i) {
            slope = slope * t + value;
            value = value * t + expanded[i];
        }
    });
    for (int i = 0; i < count; ++i) roots[i] += polished_about;
    return count;
}

// Poly Public Methods

Poly::Poly(int order_) : SceneObject(ObjectFlag::sturm_allowed), order(order_) {}

std::unique_ptr<Poly> create_poly(int order) {
    std::unique_ptr<Poly> poly = allocate_record<Poly>("poly", order);
    try {
        poly->coefficients.assign(static_cast<size_t>(poly_term_count(order)), 0.0);
    } catch (const std::bad_alloc&) {
        out_of_memory("coefficients for POLY");
    }
    return poly;
}

bool Poly::all_intersections(const Ray& ray, IStack& stack, TraceContext& ctx) const {
    Vector3 origin = ray.origin;
    Vector3 direction = ray.direction;
    if (trans) {
        origin = inverse_transform_point(ray.origin, *trans);
        direction = inverse_transform_direction(ray.direction, *trans);
    }
    const double length_squared = dot(direction, direction);
    if (length_squared == 0.0) return false;
    direction = direction / std::sqrt(length_squared);

    ++ctx.stats.poly.tests;
    double roots[MAX_POLY_ORDER];
    const int count = intersect_poly(origin, direction, order, coefficients.data(), sturm != 0, roots);
    if (count > 0) ++ctx.stats.poly.succeeded;

    bool pushed = false;
    for (int i = 0; i < count; ++i) {
        const double t = roots[i];
        // NaN and infinities from a degenerate polynomial are no depth.
        if (!(t >= POLY_DEPTH_TOLERANCE) || !std::isfinite(t)) continue;
        bool repeated = false;
        for (int j = 0; j < i; ++j) repeated = repeated || roots[j] == t;
        if (repeated) continue;

        Vector3 point = origin + direction * t;
        if (trans) point = transform_point(point, *trans);
        if (!point_in_clips(point, clip.get(), ctx)) continue;
        stack.push_intersection(length(point - ray.origin), point, this);
        pushed = true;
    }
    return pushed;
}

bool Poly::inside(const Vector3& point, TraceContext&) const {
    const Vector3 p = trans ? inverse_transform_point(point, *trans) : point;
    const bool outside = evaluate_poly(p, order, coefficients.data()) >= POLY_INSIDE_TOLERANCE;
    return outside ? inverted != 0 : inverted == 0;
}

Vector3 Poly::normal(const Vector3& point, TraceContext&) const {
    const Vector3 p = trans ? inverse_transform_point(point, *trans) : point;
    Vector3 n = poly_gradient(p, order, coefficients.data());
    if (trans) n = transform_normal_vector(n, *trans);
    const double length_squared = dot(n, n);
    if (length_squared > 0.0) return n / std::sqrt(length_squared);
    return {1.0, 0.0, 0.0};
}

ObjectPtr Poly::copy() const {
    std::unique_ptr<Poly> p = create_poly(order);
    p->sturm = sturm;
    p->inverted = inverted;
    p->trans = copy_transform(trans.get());
    p->coefficients = coefficients;
    return p;
}

// The box goes through t alone: it already holds everything before.
void Poly::transform(const Transform& t) {
    if (!trans) trans = create_transform();
    transform_bbox(bbox_lower, bbox_lengths, t);
    *trans *= t;
}

void Poly::invert() { inverted = inverted ? 0 : 1; }

}  // namespace orv
