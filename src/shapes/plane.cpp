#include "shapes/plane.h"

#include <cmath>

#include "core/record_allocation.h"
#include "core/trace_context.h"
#include "shapes/shape_support.h"

namespace orv {

Plane::Plane() : SceneObject({}) {}

std::unique_ptr<Plane> create_plane() { return allocate_record<Plane>("plane"); }

bool intersect_plane(const Ray& ray, const Plane& plane, double& depth, TraceContext& ctx) {
    ++ctx.stats.plane.tests;
    const double c = dot(plane.normal_vector, ray.direction);
    if (c > -PLANE_TOLERANCE && c < PLANE_TOLERANCE) return false;

    depth = -(dot(plane.normal_vector, ray.origin) + plane.plane_offset) / c;
    // Written so that a depth that is not a number fails too.
    if (!(depth >= PLANE_TOLERANCE && depth <= PLANE_MAX_DEPTH)) return false;

    ++ctx.stats.plane.succeeded;
    return true;
}

bool Plane::all_intersections(const Ray& ray, IStack& stack, TraceContext& ctx) const {
    double depth;
    if (!intersect_plane(ray, *this, depth, ctx)) return false;
    // A depth of exactly the tolerance passes the test above but not here.
    if (depth <= PLANE_TOLERANCE) return false;
    return push_clipped_hit(stack, depth, ray.origin + ray.direction * depth, *this, ctx);
}

bool Plane::inside(const Vector3& point, TraceContext&) const {
    return dot(normal_vector, point) + plane_offset <= PLANE_TOLERANCE;
}

Vector3 Plane::normal(const Vector3&, TraceContext&) const { return normal_vector; }

ObjectPtr Plane::copy() const {
    std::unique_ptr<Plane> p = create_plane();
    p->normal_vector = normal_vector;
    p->plane_offset = plane_offset;
    return p;
}

// A translation moves the offset alone, a scaling divides the normal by the
// factors.
void Plane::transform(const Transform& t) {
    switch (t.kind) {
        case TransformKind::translation: plane_offset -= dot(normal_vector, t.amount); return;
        case TransformKind::scaling: {
            const Vector3& s = t.amount;
            const Vector3 n(normal_vector.x / s.x, normal_vector.y / s.y, normal_vector.z / s.z);
            const double l = length(n);
            normal_vector = n * (1.0 / l);
            plane_offset /= l;
            return;
        }
        case TransformKind::rotation:
        case TransformKind::general: transform_by_matrix(t); return;
    }
}

// A point P' = P M of the image satisfies (P', 1) M⁻¹ (N, K)ᵀ = 0, so the
// new plane is M⁻¹ (N, K)ᵀ, scaled to a unit normal. For a rotation this is
// the rotated normal with K unchanged.
void Plane::transform_by_matrix(const Transform& t) {
    const double h[4] = {normal_vector.x, normal_vector.y, normal_vector.z, plane_offset};
    double out[4];
    for (int i = 0; i < 4; ++i)
        out[i] = t.inverse[i][0] * h[0] + t.inverse[i][1] * h[1] + t.inverse[i][2] * h[2] + t.inverse[i][3] * h[3];
    const Vector3 n(out[0], out[1], out[2]);
    const double l = length(n);
    normal_vector = n / l;
    plane_offset = out[3] / l;
}

void Plane::invert() {
    normal_vector = -normal_vector;
    plane_offset = -plane_offset;
}

}  // namespace orv
