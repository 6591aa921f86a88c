#include "shapes/box.h"

#include <cfloat>
#include <cmath>
#include <utility>

#include "core/record_allocation.h"
#include "core/trace_context.h"
#include "shapes/shape_support.h"

namespace orv {

namespace {

double axis(const Vector3& v, int i) { return i == 0 ? v.x : i == 1 ? v.y : v.z; }

// Both limits are inclusive, and a NaN depth fails the comparisons.
bool acceptable_depth(double t) { return t >= BOX_MIN_DEPTH && t <= BOX_MAX_DEPTH; }

}  // namespace

Box::Box() : SceneObject({}) {
    bbox_lower = corner1;
    bbox_lengths = corner2 - corner1;
}

std::unique_ptr<Box> create_box() { return allocate_record<Box>("box"); }

// Sorts each axis separately: (1, 0, 5) and (0, 2, 3) become (0, 0, 3) and (1, 2, 5). The slab and
// inside tests rely on corner1 <= corner2.
void Box::set_corners(const Vector3& a, const Vector3& b) {
    corner1 = Vector3(std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmin(a.z, b.z));
    corner2 = Vector3(std::fmax(a.x, b.x), std::fmax(a.y, b.y), std::fmax(a.z, b.z));
    bbox_lower = corner1;
    bbox_lengths = corner2 - corner1;
}

// The slab method: the ray's span inside each pair of faces, narrowed axis
// by axis. With a transform the direction is not renormalised, so depths
// along it are world depths.
bool intersect_box(const Ray& ray, const Box& box, double& t1, double& t2, TraceContext& ctx) {
    ++ctx.stats.box.tests;
    Vector3 p = ray.origin, v = ray.direction;
    if (box.trans) {
        p = inverse_transform_point(ray.origin, *box.trans);
        v = inverse_transform_direction(ray.direction, *box.trans);
    }

    // Starting at 0 drops the span behind the origin. For z faces at -1 and 1, a ray from z = -3
    // along +z gets 2 to 4; one from z = 0 gets 0 to 1.
    double tmin = 0.0, tmax = DBL_MAX;
    for (int i = 0; i < 3; ++i) {
        const double lo = axis(box.corner1, i), hi = axis(box.corner2, i);
        const double pi = axis(p, i), vi = axis(v, i);
        // A smaller component would make the divisions blow up, so such a ray is judged by its
        // position alone.
        if (vi < -BOX_PARALLEL_TOLERANCE || vi > BOX_PARALLEL_TOLERANCE) {
            const double far = ((vi < 0 ? lo : hi) - pi) / vi;
            const double near = ((vi < 0 ? hi : lo) - pi) / vi;
            if (far < tmin) return false;
            if (far <= tmax) tmax = far;
            if (near >= tmin) {
                if (near > tmax) return false;
                tmin = near;
            }
        } else if (pi < lo || pi > hi) {
            return false;  // parallel to this slab and outside it
        }
    }

    t1 = tmin;
    t2 = tmax;
    // If only one end is in range, both depths take its value, which the caller sees as a single
    // hit.
    if (!acceptable_depth(t1)) {
        if (!acceptable_depth(t2)) return false;
        t1 = t2;
    } else if (!acceptable_depth(t2)) {
        t2 = t1;
    }
    ++ctx.stats.box.succeeded;
    return true;
}

bool Box::all_intersections(const Ray& ray, IStack& stack, TraceContext& ctx) const {
    double t1, t2;
    if (!intersect_box(ray, *this, t1, t2, ctx)) return false;
    bool pushed = push_clipped_hit(stack, t1, ray.origin + ray.direction * t1, *this, ctx);
    if (t2 != t1 && push_clipped_hit(stack, t2, ray.origin + ray.direction * t2, *this, ctx)) pushed = true;
    return pushed;
}

bool Box::inside(const Vector3& point, TraceContext&) const {
    const Vector3 p = trans ? inverse_transform_point(point, *trans) : point;
    const bool in = p.x >= corner1.x && p.x <= corner2.x && p.y >= corner1.y && p.y <= corner2.y &&
                    p.z >= corner1.z && p.z <= corner2.z;
    return in != (inverted != 0);
}

Vector3 Box::normal(const Vector3& point, TraceContext&) const {
    const Vector3 p = trans ? inverse_transform_point(point, *trans) : point;
    Vector3 n(1, 0, 0);
    // The first matching face wins, so a point on an edge shared by x and y faces gets the x
    // normal.
    if (std::fabs(p.x - corner2.x) < BOX_PARALLEL_TOLERANCE) n = {1, 0, 0};
    else if (std::fabs(p.x - corner1.x) < BOX_PARALLEL_TOLERANCE) n = {-1, 0, 0};
    else if (std::fabs(p.y - corner2.y) < BOX_PARALLEL_TOLERANCE) n = {0, 1, 0};
    else if (std::fabs(p.y - corner1.y) < BOX_PARALLEL_TOLERANCE) n = {0, -1, 0};
    else if (std::fabs(p.z - corner2.z) < BOX_PARALLEL_TOLERANCE) n = {0, 0, 1};
    else if (std::fabs(p.z - corner1.z) < BOX_PARALLEL_TOLERANCE) n = {0, 0, -1};
    if (!trans) return n;
    const Vector3 w = transform_normal_vector(n, *trans);
    return w / length(w);
}

ObjectPtr Box::copy() const {
    std::unique_ptr<Box> b = create_box();
    b->corner1 = corner1;
    b->corner2 = corner2;
    b->inverted = inverted;
    b->trans = copy_transform(trans.get());
    return b;
}

// Without a transform of its own a box moves or scales its corners for a
// translation or a scaling; any other transform gives it one.
void Box::transform(const Transform& t) {
    if (!trans) {
        switch (t.kind) {
            case TransformKind::translation:
                corner1 += t.amount;
                corner2 += t.amount;
                bbox_lower = corner1;
                return;
            case TransformKind::scaling:
                // A negative factor swaps the corners on its axis; set_corners sorts them.
                set_corners(multiply(corner1, t.amount), multiply(corner2, t.amount));
                return;
            case TransformKind::rotation:
            case TransformKind::general: break;
        }
        trans = create_transform();
    }
    *trans *= t;
    bbox_lower = corner1;
    bbox_lengths = corner2 - corner1;
    transform_bbox(bbox_lower, bbox_lengths, *trans);
}

void Box::invert() { inverted = inverted ? 0 : 1; }

}  // namespace orv
