#include "shapes/blob.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "core/record_allocation.h"
#include "core/trace_context.h"
#include "shapes/poly_solvers.h"
#include "shapes/sphere.h"  // transform_bbox

namespace orv {
namespace {

// A ray must pass this far inside a component's sphere (as r² minus the
// squared distance of the ray from the centre) to enter it.
constexpr double BLOB_GRAZE_LIMIT = 1e-5;
constexpr double INSIDE_TOLERANCE = 1e-6;
constexpr double LEADING_EPSILON = 1e-20;

// Unscoped: the values are the int32_t kind of a BlobInterval (shapes/blob.h).
enum IntervalKind : int32_t { ENTERS = 0, LEAVES = 1 };

// The component's density along P + t V as a quartic in t, highest power
// first.
std::array<double, 5> component_ray_poly(const BlobComponent& c, const Vector3& origin, const Vector3& direction) {
    const Vector3 delta = origin - c.center;
    const double l = dot(delta, delta);
    const double e = dot(delta, direction);
    const double a = c.coeff4;
    const double c2 = c.coeff2;
    return {a, 4.0 * a * e, 2.0 * a * (2.0 * e * e + l) + c2, 2.0 * e * (2.0 * a * l + c2),
            a * l * l + c2 * l + c.strength};
}

// The real roots of the running density polynomial. The solvers may zero
// coefficients they judge too small, so they work on a copy: the running
// sum must stay exact for the pieces of the ray that follow.
int solve_piece(const double* running, bool sturm, double* roots) {
    double x[5];
    std::copy(running, running + 5, x);
    if (!sturm) return solve_quartic(x, roots);
    if (std::fabs(x[0]) >= LEADING_EPSILON) return solve_sturm(4, x, roots);
    if (std::fabs(x[1]) >= LEADING_EPSILON) return solve_sturm(3, x + 1, roots);
    return solve_quadratic(x + 2, roots);
}

}  // namespace

// Blob Public Methods

Blob::Blob() : SceneObject(ObjectFlag::sturm_allowed) {}

std::unique_ptr<Blob> create_blob() { return allocate_record<Blob>("blob"); }

void make_blob(Blob& blob, double threshold, const std::vector<WrittenBlobComponent>& list, bool sturm) {
    blob.threshold = threshold;
    blob.sturm = sturm ? 1 : 0;
    try {
        blob.components.assign(list.size(), BlobComponent{});
    } catch (const std::bad_alloc&) {
        out_of_memory("blob data");
    }

    Vector3 lower, upper;
    for (size_t i = 0; i < list.size(); ++i) {
        const WrittenBlobComponent& written = list[i];
        BlobComponent& c = blob.components[i];
        c.center = written.center;
        c.strength = written.strength;
        // A sphere too small to hold a point contributes nothing (its
        // coefficients would divide by zero); a negative radius counts by
        // its size.
        // So is one whose strength or radius is no finite number: its
        // coefficients would turn the running sum of every ray through it
        // into NaN.
        const bool finite = std::isfinite(written.strength) && std::isfinite(written.radius);
        const double r = finite ? std::fabs(written.radius) : 0.0;
        if (finite && r >= BLOB_DEGENERATE_LIMIT) {
            const double r2 = r * r;
            c.radius_squared = r2;
            c.coeff2 = -2.0 * written.strength / r2;
            c.coeff4 = written.strength / (r2 * r2);
        } else {
            c.strength = 0.0;
        }
        const Vector3 lo = c.center - Vector3(r, r, r);
        const Vector3 hi = c.center + Vector3(r, r, r);
        if (i == 0) {
            lower = lo;
            upper = hi;
        } else {
            lower = Vector3(std::min(lower.x, lo.x), std::min(lower.y, lo.y), std::min(lower.z, lo.z));
            upper = Vector3(std::max(upper.x, hi.x), std::max(upper.y, hi.y), std::max(upper.z, hi.z));
        }
    }
    blob.bbox_lower = lower;
    blob.bbox_lengths = upper - lower;
}

double blob_density(const Blob& blob, const Vector3& point) {
    double density = 0.0;
    for (const BlobComponent& c : blob.components) {
        const Vector3 delta = point - c.center;
        const double d2 = dot(delta, delta);
        if (d2 < c.radius_squared) density += d2 * (d2 * c.coeff4 + c.coeff2) + c.strength;
    }
    return density;
}

int blob_intervals(const Blob& blob, const Vector3& origin, const Vector3& direction, double minimum,
                   std::vector<BlobInterval>& intervals) {
    intervals.clear();
    int32_t sequence = 0;
    for (size_t j = 0; j < blob.components.size(); ++j) {
        const BlobComponent& c = blob.components[j];
        const Vector3 offset = c.center - origin;
        const double b = dot(offset, direction);
        const double disc = b * b - dot(offset, offset) + c.radius_squared;
        // NaN from an overflowing distance misses too: it would break the
        // depth order of the sort below.
        if (!(disc >= BLOB_GRAZE_LIMIT)) continue;
        const double s = std::sqrt(disc);
        double exit = b + s;
        double entry = b - s;
        if (std::isnan(entry) || std::isnan(exit)) continue;
        if (entry < minimum) entry = 0.0;
        if (exit < minimum) exit = 0.0;
        if (entry == exit) continue;  // both behind the origin
        const auto component = static_cast<int32_t>(j);
        intervals.push_back({ENTERS, component, entry, sequence++});
        intervals.push_back({LEAVES, component, exit, sequence++});
    }
    std::sort(intervals.begin(), intervals.end(), [](const BlobInterval& a, const BlobInterval& b) {
        return a.depth < b.depth || (a.depth == b.depth && a.sequence > b.sequence);
    });
    return static_cast<int>(intervals.size());
}

bool Blob::all_intersections(const Ray& ray, IStack& stack, TraceContext& ctx) const {
    ++ctx.stats.blob.tests;

    Vector3 origin = ray.origin;
    Vector3 direction = ray.direction;
    if (trans) {
        origin = inverse_transform_point(ray.origin, *trans);
        direction = inverse_transform_direction(ray.direction, *trans);
    }
    const double len = length(direction);
    if (len == 0.0) return false;
    direction = direction / len;

    ShapeScratch& scratch = ctx.scratch;
    const int n = blob_intervals(*this, origin, direction, BLOB_INTERVAL_MINIMUM, scratch.blob_intervals);
    if (n == 0) return false;
    if (scratch.blob_ray_polys.size() < components.size()) scratch.blob_ray_polys.resize(components.size());

    // The polynomials are taken about a point near the first component the
    // ray enters: about a far origin their constant terms would grow with
    // the fourth power of the distance and swamp the others. The point lies
    // one radius before the entry, not on the sphere, where the entered
    // component's lowest terms vanish and the quartic would give up its
    // closed form. Every root that counts lies beyond it.
    const BlobInterval& first = scratch.blob_intervals[0];
    const double start =
        std::max(0.0, first.depth - std::sqrt(components[first.component].radius_squared));
    const Vector3 near_origin = origin + direction * start;

    double running[5] = {0.0, 0.0, 0.0, 0.0, -threshold};
    int active = 0;
    bool pushed = false;
    for (int i = 0; i + 1 < n; ++i) {
        const BlobInterval& interval = scratch.blob_intervals[i];
        std::array<double, 5>& poly = scratch.blob_ray_polys[interval.component];
        if (interval.kind == LEAVES) {
            for (int k = 0; k < 5; ++k) running[k] -= poly[k];
            if (--active == 0) continue;
        } else {
            ++active;
            poly = component_ray_poly(components[interval.component], near_origin, direction);
            for (int k = 0; k < 5; ++k) running[k] += poly[k];
        }

        double roots[4];
        const int count = solve_piece(running, sturm != 0, roots);
        const double lo = interval.depth;
        const double hi = scratch.blob_intervals[i + 1].depth;
        for (int r = 0; r < count; ++r) {
            const double t = start + roots[r];
            if (!(t >= lo && t <= hi && t > BLOB_DEPTH_TOLERANCE)) continue;
            Vector3 point = origin + direction * t;
            if (trans) point = transform_point(point, *trans);
            if (!point_in_clips(point, clip.get(), ctx)) continue;
            stack.push_intersection(length(point - ray.origin), point, this);
            pushed = true;
        }
    }
    if (pushed) ++ctx.stats.blob.succeeded;
    return pushed;
}

bool Blob::inside(const Vector3& point, TraceContext&) const {
    const Vector3 p = trans ? inverse_transform_point(point, *trans) : point;
    const bool outside = blob_density(*this, p) <= threshold - INSIDE_TOLERANCE;
    return outside ? inverted != 0 : inverted == 0;
}

// The fallback is kept for a gradient that vanishes exactly: a weak or wide
// blob has small gradients everywhere and still needs their direction.
Vector3 Blob::normal(const Vector3& point, TraceContext&) const {
    const Vector3 p = trans ? inverse_transform_point(point, *trans) : point;
    Vector3 n;
    for (const BlobComponent& c : components) {
        const Vector3 delta = p - c.center;
        const double d2 = dot(delta, delta);
        if (d2 <= c.radius_squared) n -= delta * (2.0 * (2.0 * c.coeff4 * d2 + c.coeff2));
    }
    const double length_squared = dot(n, n);
    n = length_squared > 0.0 ? n / std::sqrt(length_squared) : Vector3(1.0, 0.0, 0.0);
    if (trans) n = normalize(transform_normal_vector(n, *trans));
    return n;
}

ObjectPtr Blob::copy() const {
    std::unique_ptr<Blob> b = create_blob();
    b->sturm = sturm;
    b->trans = copy_transform(trans.get());
    b->inverted = inverted;
    b->threshold = threshold;
    try {
        b->components = components;
    } catch (const std::bad_alloc&) {
        out_of_memory("blob data");
    }
    return b;
}

// The box goes through t alone: it already holds everything before.
void Blob::transform(const Transform& t) {
    if (!trans) trans = create_transform();
    transform_bbox(bbox_lower, bbox_lengths, t);
    *trans *= t;
}

void Blob::invert() { inverted = inverted ? 0 : 1; }

}  // namespace orv
