#include "shapes/sphere.h"

#include <algorithm>
#include <cmath>

#include "core/record_allocation.h"
#include "core/trace_context.h"

namespace orv {

namespace {

// The shared root finder, counted; `origin` and `direction` are in the
// sphere's own space (world space for a plain sphere).
bool counted_sphere_roots(const Vector3& origin, const Vector3& direction, const Sphere& sphere, double& t1,
                          double& t2, TraceContext& ctx) {
    ++ctx.stats.sphere.tests;
    if (!sphere_roots(origin, direction, sphere.center, sphere.radius_squared(), t1, t2)) return false;
    ++ctx.stats.sphere.succeeded;
    return true;
}

// Pushes a hit of the sphere's surface when its point lies inside every clip.
bool push_unclipped_hit(IStack& stack, double depth, const Vector3& point, const Sphere& sphere, TraceContext& ctx) {
    if (!point_in_clips(point, sphere.clip.get(), ctx)) return false;
    stack.push_intersection(depth, point, &sphere);
    return true;
}

}  // namespace

// Sphere Public Methods

// Large scenes hold millions: keep the record from growing unnoticed.
static_assert(sizeof(Sphere) <= 152, "the sphere record grew");

Sphere::Sphere() : SceneObject({}) {}

std::unique_ptr<Sphere> create_sphere() { return allocate_record<Sphere>("sphere"); }

bool intersect_sphere(const Ray& ray, const Sphere& sphere, double& t1, double& t2, TraceContext& ctx) {
    return counted_sphere_roots(ray.origin, ray.direction, sphere, t1, t2, ctx);
}

void Sphere::set_radius(double r) {
    radius = r;
    set_object_box();
}

// The box of the sphere in its own space. A negative radius (written in the
// scene or left by a negative scale) still spans the same box.
void Sphere::set_object_box() {
    const double r = std::fabs(radius);
    bbox_lower = center - Vector3(r, r, r);
    bbox_lengths = Vector3(2.0 * r, 2.0 * r, 2.0 * r);
}

bool Sphere::all_intersections(const Ray& ray, IStack& stack, TraceContext& ctx) const {
    if (trans) return ellipsoid_intersections(ray, stack, ctx);

    double t1, t2;
    if (!intersect_sphere(ray, *this, t1, t2, ctx)) return false;

    bool pushed = push_unclipped_hit(stack, t1, ray.origin + ray.direction * t1, *this, ctx);
    if (t2 != t1 && push_unclipped_hit(stack, t2, ray.origin + ray.direction * t2, *this, ctx)) pushed = true;
    return pushed;
}

// The ray goes into object space, where the ellipsoid is the sphere; the
// depths pushed are world distances to the world hit points.
bool Sphere::ellipsoid_intersections(const Ray& ray, IStack& stack, TraceContext& ctx) const {
    const Vector3 origin = inverse_transform_point(ray.origin, *trans);
    Vector3 direction = inverse_transform_direction(ray.direction, *trans);
    const double length_squared = dot(direction, direction);
    if (length_squared == 0.0) return false;
    direction = direction / std::sqrt(length_squared);

    double t1, t2;
    if (!counted_sphere_roots(origin, direction, *this, t1, t2, ctx)) return false;

    const Vector3 p1 = transform_point(origin + direction * t1, *trans);
    bool pushed = push_unclipped_hit(stack, length(p1 - ray.origin), p1, *this, ctx);
    if (t2 != t1) {
        const Vector3 p2 = transform_point(origin + direction * t2, *trans);
        if (push_unclipped_hit(stack, length(p2 - ray.origin), p2, *this, ctx)) pushed = true;
    }
    return pushed;
}

bool Sphere::inside(const Vector3& point, TraceContext&) const {
    const Vector3 p = trans ? inverse_transform_point(point, *trans) : point;
    const Vector3 offset = center - p;
    const double r = dot(offset, offset) - radius_squared();
    return inverted ? r > SPHERE_DEPTH_TOLERANCE : r < SPHERE_DEPTH_TOLERANCE;
}

Vector3 Sphere::normal(const Vector3& point, TraceContext&) const {
    if (!trans) return (point - center) * inverse_radius();
    const Vector3 p = inverse_transform_point(point, *trans);
    const Vector3 n = transform_normal_vector((p - center) * inverse_radius(), *trans);
    return n / length(n);
}

ObjectPtr Sphere::copy() const { return allocate_record<Sphere>("sphere", *this); }

// Without a transform of its own a sphere moves its centre for a translation
// and a rotation, and scales centre and radius for a uniform scaling; any
// other transform gives it one.
void Sphere::transform(const Transform& t) {
    if (!trans) {
        switch (t.kind) {
            case TransformKind::translation:
                center += t.amount;
                bbox_lower += t.amount;
                return;
            case TransformKind::rotation:
                center = transform_point(center, t);
                set_object_box();
                return;
            case TransformKind::scaling:
                if (t.amount.x == t.amount.y && t.amount.x == t.amount.z) {
                    center = center * t.amount.x;
                    set_radius(radius * t.amount.x);
                    return;
                }
                break;
            case TransformKind::general: break;
        }
        trans = create_transform();
    }
    *trans *= t;
    set_object_box();
    transform_bbox(bbox_lower, bbox_lengths, *trans);
}

void Sphere::invert() { inverted = inverted ? 0 : 1; }

}  // namespace orv
