#include "shapes/disc.h"

#include <cmath>

#include "core/record_allocation.h"
#include "core/trace_context.h"
#include "shapes/shape_support.h"

namespace orv {

Disc::Disc() : SceneObject({}) {
    bbox_lower = {-1, -1e-5, -1};
    bbox_lengths = {2, 2e-5, 2};
}

std::unique_ptr<Disc> create_disc() { return allocate_record<Disc>("disc"); }

bool intersect_disc(const Ray& ray, const Disc& disc, double& depth, TraceContext& ctx) {
    ++ctx.stats.disc.tests;
    const Vector3 p = inverse_transform_point(ray.origin, disc.trans);
    Vector3 v = inverse_transform_direction(ray.direction, disc.trans);
    const double m = length(v);
    v = v / m;

    const double c = dot(disc.normal_vector, v);
    if (std::fabs(c) < DISC_PARALLEL_TOLERANCE) return false;
    // Solves N · (p + t v) + K = 0. From (0, 3, 0) looking along (0, -1, 0) at the default disc, c
    // = -1 and t = -(3 + 0) / -1 = 3.
    const double t = -(dot(disc.normal_vector, p) + disc.plane_offset) / c;
    if (t < 0.0) return false;

    const Vector3 offset = p + v * t - disc.center;
    const double r2 = dot(offset, offset);
    if (r2 < disc.inner_radius_squared || r2 > disc.outer_radius_squared) return false;

    // Dividing by m turns the object-space distance into a world depth, so the depth limits below
    // apply in world units.
    depth = t / m;
    // Written so that a depth that is not a number fails too.
    if (!(depth >= DISC_MIN_DEPTH && depth <= DISC_MAX_DEPTH)) return false;
    ++ctx.stats.disc.succeeded;
    return true;
}

bool Disc::all_intersections(const Ray& ray, IStack& stack, TraceContext& ctx) const {
    double depth;
    if (!intersect_disc(ray, *this, depth, ctx)) return false;
    return push_clipped_hit(stack, depth, ray.origin + ray.direction * depth, *this, ctx);
}

// Points on the plane (within the tolerance) are in neither the disc's
// half-space nor its inverse's.
bool Disc::inside(const Vector3& point, TraceContext&) const {
    const Vector3 p = inverse_transform_point(point, trans);
    const double v = dot(normal_vector, p) + plane_offset;
    const double e = inverted ? -DISC_INSIDE_TOLERANCE : DISC_INSIDE_TOLERANCE;
    return v + e > 0.0 ? inverted != 0 : inverted == 0;
}

// The normal is the same over the whole disc and does not turn when the disc is inverted. Scaling
// can change its length, hence the division.
Vector3 Disc::normal(const Vector3&, TraceContext&) const {
    const Vector3 n = transform_normal_vector(normal_vector, trans);
    return n / length(n);
}

ObjectPtr Disc::copy() const {
    std::unique_ptr<Disc> d = create_disc();
    d->trans = trans;
    d->center = center;
    d->normal_vector = normal_vector;
    d->plane_offset = plane_offset;
    d->inner_radius_squared = inner_radius_squared;
    d->outer_radius_squared = outer_radius_squared;
    d->inverted = inverted;
    return d;
}

void Disc::transform(const Transform& t) {
    trans *= t;
    compute_disc_bbox();
}

// The cube holds the disc whichever way its normal points. It is rebuilt from object space each
// time, so the radius and centre must be set first.
void Disc::compute_disc_bbox() {
    const double r = std::sqrt(outer_radius_squared);
    bbox_lower = center - Vector3(r, r, r);
    bbox_lengths = Vector3(2 * r, 2 * r, 2 * r);
    transform_bbox(bbox_lower, bbox_lengths, trans);
}

void Disc::invert() { inverted = inverted ? 0 : 1; }

}  // namespace orv
