#include "shapes/quadric.h"

#include <cmath>

#include "core/record_allocation.h"
#include "core/trace_context.h"
#include "shapes/shape_support.h"

namespace orv {

namespace {

// Both comparisons fail for a NaN, so a depth that is not a number is rejected too.
bool acceptable_depth(double t) { return t >= QUADRIC_MIN_DEPTH && t <= QUADRIC_MAX_DEPTH; }

// The part of the ray equation that depends on the origin alone: the
// polynomial's value there.
double origin_constant(const Quadric& q, const Vector3& o) {
    const double k = q.terms.x * o.x + q.terms.y * o.y + q.terms.z * o.z + q.constant + q.square_terms.x * o.x * o.x +
                     q.square_terms.y * o.y * o.y + q.square_terms.z * o.z * o.z;
    return q.mixed_terms.x * o.x * o.y + q.mixed_terms.y * o.x * o.z + q.mixed_terms.z * o.y * o.z + k;
}

}  // namespace

Quadric::Quadric() : SceneObject({}) {}

std::unique_ptr<Quadric> create_quadric() { return allocate_record<Quadric>("quadric"); }

double Quadric::evaluate(const Vector3& p) const { return origin_constant(*this, p); }

// Substituting O + t D gives a t² + b t + c.
bool intersect_quadric(const Ray& ray, const Quadric& q, double& t1, double& t2, TraceContext& ctx) {
    ++ctx.stats.quadric.tests;
    const Vector3& o = ray.origin;
    const Vector3& d = ray.direction;
    const Vector3& sq = q.square_terms;
    const Vector3& mx = q.mixed_terms;

    // With the flag at 0, a stays exactly 0.0, which selects the linear branch below.
    double a = 0.0;
    if (q.non_zero_square_term)
        a = sq.x * d.x * d.x + sq.y * d.y * d.y + sq.z * d.z * d.z + mx.x * d.x * d.y + mx.y * d.x * d.z +
            mx.z * d.y * d.z;
    const double b = mx.x * (o.x * d.y + o.y * d.x) + mx.y * (o.x * d.z + o.z * d.x) + mx.z * (o.y * d.z + o.z * d.y) +
                     q.terms.x * d.x + q.terms.y * d.y + q.terms.z * d.z +
                     2.0 * (sq.x * o.x * d.x + sq.y * o.y * d.y + sq.z * o.z * d.z);
    const double c = origin_constant(q, o);

    // For x² + y² + z² - 1, origin (0, 0, -3) and direction (0, 0, 1), a = 1, b = -6 and c = 8, so
    // disc = 4, t1 = 4 and t2 = 2. A negative a swaps which root is the nearer.
    if (a != 0.0) {
        const double disc = b * b - 4.0 * a * c;
        if (disc < 0.0) return false;
        const double s = std::sqrt(disc);
        t1 = (-b + s) / (2.0 * a);
        t2 = (-b - s) / (2.0 * a);
    } else {
        // The polynomial is constant along the ray, so there is no crossing to divide out.
        if (b == 0.0) return false;
        t1 = t2 = -c / b;
    }

    // From the centre of that sphere the roots are 1 and -1; the rejected -1 is overwritten, and
    // both come back as 1.
    if (!acceptable_depth(t1)) {
        if (!acceptable_depth(t2)) return false;
        t1 = t2;
    } else if (!acceptable_depth(t2)) {
        t2 = t1;
    }
    ++ctx.stats.quadric.succeeded;
    return true;
}

bool Quadric::all_intersections(const Ray& ray, IStack& stack, TraceContext& ctx) const {
    double t1, t2;
    if (!intersect_quadric(ray, *this, t1, t2, ctx)) return false;
    bool pushed = push_clipped_hit(stack, t1, ray.origin + ray.direction * t1, *this, ctx);
    // Equal depths mean a tangent ray or a copied root, which must not be pushed twice.
    if (t2 != t1 && push_clipped_hit(stack, t2, ray.origin + ray.direction * t2, *this, ctx)) pushed = true;
    return pushed;
}

// The margin applies to the polynomial's value, not to a distance, so points slightly outside the
// surface also count as inside.
bool Quadric::inside(const Vector3& point, TraceContext&) const { return evaluate(point) < QUADRIC_MIN_DEPTH; }

Vector3 Quadric::normal(const Vector3& p, TraceContext&) const {
    const Vector3& sq = square_terms;
    const Vector3& mx = mixed_terms;
    const Vector3 g(2 * sq.x * p.x + mx.x * p.y + mx.y * p.z + terms.x,
                    2 * sq.y * p.y + mx.x * p.x + mx.z * p.z + terms.y,
                    2 * sq.z * p.z + mx.y * p.x + mx.z * p.y + terms.z);
    const double l = length(g);
    // The gradient vanishes at a centre or a cone's apex; a fixed unit vector avoids dividing by
    // zero.
    if (l == 0.0) return {1, 0, 0};
    return g / l;
}

// Fields are copied one by one, so a new coefficient field has to be added here as well.
ObjectPtr Quadric::copy() const {
    std::unique_ptr<Quadric> q = create_quadric();
    q->square_terms = square_terms;
    q->mixed_terms = mixed_terms;
    q->terms = terms;
    q->constant = constant;
    q->non_zero_square_term = non_zero_square_term;
    return q;
}

// The coefficients as the upper-triangular matrix Q with rows and columns
// x, y, z, 1; the image under M is M⁻¹ · Q · (M⁻¹)ᵀ, whose symmetric pairs
// sum to the new mixed and linear coefficients.
void Quadric::transform(const Transform& t) {
    Matrix q{};
    q[0][0] = square_terms.x;
    q[1][1] = square_terms.y;
    q[2][2] = square_terms.z;
    q[0][1] = mixed_terms.x;
    q[0][2] = mixed_terms.y;
    q[1][2] = mixed_terms.z;
    q[0][3] = terms.x;
    q[1][3] = terms.y;
    q[2][3] = terms.z;
    q[3][3] = constant;

    const Matrix r = t.inverse * q * transpose(t.inverse);

    // Moving x² + y² + z² - 1 by 2 along x gives r[0][3] = r[3][0] = -2 and r[3][3] = 3, hence x²
    // - 4x + 3 in x.
    square_terms = {r[0][0], r[1][1], r[2][2]};
    mixed_terms = {r[0][1] + r[1][0], r[0][2] + r[2][0], r[1][2] + r[2][1]};
    terms = {r[0][3] + r[3][0], r[1][3] + r[3][1], r[2][3] + r[3][2]};
    constant = r[3][3];
}

// Negating every coefficient keeps the surface, where the value is 0, but exchanges inside and
// outside and reverses the normal.
void Quadric::invert() {
    square_terms = -square_terms;
    mixed_terms = -mixed_terms;
    terms = -terms;
    constant = -constant;
}

}  // namespace orv
