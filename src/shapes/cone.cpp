#include "shapes/cone.h"

#include <cmath>
#include <utility>

#include "core/record_allocation.h"
#include "core/trace_context.h"
#include "shapes/shape_support.h"

namespace orv {

Cone::Cone(bool is_cylinder) : SceneObject({}), cylinder(is_cylinder ? 1 : 0), apex_radius(is_cylinder ? 1.0 : 0.0) {
    set_canonical_bbox();
}

// Both keywords name the record "cone" when memory runs out.
std::unique_ptr<Cone> create_cone() { return allocate_record<Cone>("cone", false); }
std::unique_ptr<Cone> create_cylinder() { return allocate_record<Cone>("cone", true); }

// Restarts from the canonical extents, so `trans` must be set before the call and repeated
// transforms do not widen the box step by step. A cone cut at `dist` is still boxed from z = 0.
void Cone::set_canonical_bbox() {
    bbox_lower = {-1, -1, 0};
    bbox_lengths = {2, 2, 1};
    transform_bbox(bbox_lower, bbox_lengths, trans);
}

bool compute_cylinder_frame(Cone& cone) {
    Vector3 axis = cone.base - cone.apex;
    const double l = length(axis);
    if (!(l >= CONE_TOLERANCE)) return false;
    axis = axis / l;
    cone.trans = orientation_transform(cone.apex, axis, cone.base_radius, l);
    cone.dist = 0.0;
    cone.set_canonical_bbox();
    return true;
}

bool compute_cone_frame(Cone& cone) {
    // Equal radii have no tip and would make the divisor of k zero. The flag is set before the
    // frame is tried, so it stays set even when the setup fails.
    if (cone.base_radius >= cone.apex_radius && cone.base_radius - cone.apex_radius < CONE_TOLERANCE) {
        cone.cylinder = 1;
        return compute_cylinder_frame(cone);
    }
    // End points and radii swap together, so the axis runs from narrow to wide and the divisor of
    // k is positive.
    if (cone.base_radius < cone.apex_radius) {
        std::swap(cone.base, cone.apex);
        std::swap(cone.base_radius, cone.apex_radius);
    }
    Vector3 axis = cone.base - cone.apex;
    const double l = length(axis);
    if (!(l >= CONE_TOLERANCE)) return false;
    axis = axis / l;

    // The canonical tip lies k beyond the apex end, where the side meets the axis.
    const double k = cone.apex_radius * l / (cone.base_radius - cone.apex_radius);
    const Vector3 tip = cone.apex - axis * k;
    const double h = l + k;
    // With radii 2 and 1 and l = 3, k = 3 and h = 6, so the apex end sits at z = 0.5, where the
    // radius is 2 * 0.5 = 1. A pointed cone has k = 0 and `dist` = 0.
    cone.dist = k / h;
    cone.trans = orientation_transform(tip, axis, cone.base_radius, h);
    cone.set_canonical_bbox();
    return true;
}

namespace {

bool depth_ok(double t) { return t > CONE_MIN_DEPTH && t < CONE_MAX_DEPTH; }

}  // namespace

int intersect_cone(const Ray& ray, const Cone& cone, double depths[4], TraceContext& ctx) {
    ++ctx.stats.cone.tests;
    const Vector3 p = inverse_transform_point(ray.origin, cone.trans);
    Vector3 v = inverse_transform_direction(ray.direction, cone.trans);
    const double m = length(v);
    v = v / m;

    int n = 0;
    // Keeps a root only between the ends. The equation x² + y² = z² also describes a mirrored cone
    // at negative z, which a `dist` of 0 or more cuts off.
    const auto side_root = [&](double t, double z_low) {
        if (!depth_ok(t)) return;
        const double z = p.z + t * v.z;
        if (z >= z_low && z <= 1.0) depths[n++] = t;
    };

    if (cone.cylinder) {
        const double a = v.x * v.x + v.y * v.y;
        if (a > CONE_TOLERANCE) {
            const double b = p.x * v.x + p.y * v.y;
            const double c = p.x * p.x + p.y * p.y - 1.0;
            const double d = b * b - a * c;
            if (d >= 0.0) {
                const double s = std::sqrt(d);
                side_root((-b + s) / a, 0.0);
                side_root((-b - s) / a, 0.0);
            }
        }
    } else {
        const double a = v.x * v.x + v.y * v.y - v.z * v.z;
        const double b = v.x * p.x + v.y * p.y - v.z * p.z;
        const double c = p.x * p.x + p.y * p.y - p.z * p.z;
        // Parallel to a line on the cone, the ray makes a t² + 2 b t + c lose its first term,
        // leaving the one root t = -c / (2 b).
        if (std::fabs(a) < CONE_TOLERANCE) {
            if (std::fabs(b) > CONE_TOLERANCE) side_root(-0.5 * c / b, cone.dist);
        } else {
            const double d = b * b - a * c;
            if (d >= 0.0) {
                const double s = std::sqrt(d);
                side_root((-b - s) / a, cone.dist);
                side_root((-b + s) / a, cone.dist);
            }
        }
    }

    if (cone.closed) {
        // A zero v.z gives an infinite or undefined t, which depth_ok rejects.
        const auto cap = [&](double z, double limit) {
            const double t = (z - p.z) / v.z;
            const double x = p.x + t * v.x, y = p.y + t * v.y;
            if (x * x + y * y <= limit && depth_ok(t)) depths[n++] = t;
        };
        cap(1.0, 1.0);
        cap(cone.dist, cone.cylinder ? 1.0 : cone.dist * cone.dist);
    }

    // With a uniform scale of 2 in `trans`, a unit world direction has m = 0.5, so t = 3 becomes
    // world depth 6. The depths are not sorted.
    for (int i = 0; i < n; ++i) depths[i] /= m;
    ctx.stats.cone.succeeded += n;
    return n;
}

bool Cone::all_intersections(const Ray& ray, IStack& stack, TraceContext& ctx) const {
    double depths[4];
    const int n = intersect_cone(ray, *this, depths, ctx);
    bool pushed = false;
    for (int i = 0; i < n; ++i)
        if (push_clipped_hit(stack, depths[i], ray.origin + ray.direction * depths[i], *this, ctx)) pushed = true;
    return pushed;
}

// The tolerance changes sign with the inverted state, so a point on the
// surface is inside both the solid and its inverse.
bool Cone::inside(const Vector3& point, TraceContext&) const {
    const Vector3 p = inverse_transform_point(point, trans);
    const double w = p.x * p.x + p.y * p.y;
    const double e = inverted ? -CONE_TOLERANCE : CONE_TOLERANCE;
    const bool in = cylinder ? (w <= 1.0 + e && p.z >= -e && p.z <= 1.0 + e)
                             : (w <= p.z * p.z + e && p.z >= dist - e && p.z <= 1.0 + e);
    return in != (inverted != 0);
}

// The ends are recognised by z alone. Between them the normal is half the gradient of the side
// equation, hence -z for the cone; the inverted state plays no part.
Vector3 Cone::normal(const Vector3& point, TraceContext&) const {
    const Vector3 p = inverse_transform_point(point, trans);
    Vector3 n;
    if (p.z > 1.0 - CONE_TOLERANCE)
        n = {0, 0, 1};
    else if (p.z < dist + CONE_TOLERANCE)
        n = {0, 0, -1};
    else
        n = cylinder ? Vector3(p.x, p.y, 0) : Vector3(p.x, p.y, -p.z);
    n = transform_normal_vector(n, trans);
    return n / length(n);
}

// Takes `trans` and `dist` as already computed, so the frame setup must not be run again on the
// copy.
ObjectPtr Cone::copy() const {
    std::unique_ptr<Cone> c = allocate_record<Cone>("cone", cylinder != 0);
    c->trans = trans;
    c->cylinder = cylinder;
    c->closed = closed;
    c->inverted = inverted;
    c->base = base;
    c->apex = apex;
    c->base_radius = base_radius;
    c->apex_radius = apex_radius;
    c->dist = dist;
    return c;
}

void Cone::transform(const Transform& t) {
    trans *= t;
    set_canonical_bbox();
}

void Cone::invert() { inverted = inverted ? 0 : 1; }

}  // namespace orv
