#include "shapes/triangle.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/record_allocation.h"
#include "core/trace_context.h"
#include "shapes/shape_support.h"

namespace orv {

namespace {

double axis(const Vector3& v, int i) { return i == 0 ? v.x : i == 1 ? v.y : v.z; }

// The two axes other than the dominant one, in order.
void other_axes(int dominant, int& u, int& v) {
    u = dominant == 0 ? 1 : 0;
    v = dominant == 2 ? 1 : 2;
}

void compute_smooth_values(SmoothTriangle& t) {
    const Vector3 d = t.vertex3 - t.vertex2;
    const Vector3 a(std::fabs(d.x), std::fabs(d.y), std::fabs(d.z));
    const int k = (a.x > a.y && a.x > a.z) ? 0 : (a.y > a.z ? 1 : 2);
    t.interpolation_axis_index = static_cast<uint8_t>(k);
    t.base_delta = axis(d, k);

    const Vector3 e = normalize(t.vertex2 - t.vertex3);
    const Vector3 tv = t.vertex1 - t.vertex3;
    const Vector3 q = normalize(e * dot(e, tv) - tv);
    t.perp = -q / dot(tv, q);
}

}  // namespace

// Meshes hold millions: keep the record from growing unnoticed.
static_assert(sizeof(Triangle) <= 216, "the triangle record grew");

Triangle::Triangle() : SceneObject(ObjectFlag::patch) {}
SmoothTriangle::SmoothTriangle() : Triangle(ObjectFlag::patch | ObjectFlag::unculled_lights) {}

std::unique_ptr<Triangle> create_triangle() { return allocate_record<Triangle>("triangle"); }
std::unique_ptr<SmoothTriangle> create_smooth_triangle() {
    return allocate_record<SmoothTriangle>("smooth triangle");
}

bool compute_triangle(Triangle& t) {
    Vector3 n = cross(t.vertex1 - t.vertex2, t.vertex3 - t.vertex2);
    const double l = length(n);
    // Too short, or so long (corners near the largest doubles) that no unit
    // normal comes out of it.
    if (!(l >= TRIANGLE_DEGENERATE_TOLERANCE) || !std::isfinite(l)) {
        t.degenerate = 1;
        return false;
    }
    n = n / l;
    t.normal_vector = n;
    t.plane_offset = -dot(n, t.vertex1);

    const double ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    const int dominant = (ax > ay && ax > az) ? 0 : (ay > az ? 1 : 2);
    t.dominant_axis_index = static_cast<uint8_t>(dominant);

    // A fixed winding in the projection plane, so the edge test needs one sign.
    int u, v;
    other_axes(dominant, u, v);
    // The kind, not the type bits: the parser may set ObjectFlag::unculled_lights on
    // any object whose texture has a normal modifier.
    auto* smooth = dynamic_cast<SmoothTriangle*>(&t);
    if ((axis(t.vertex2, v) - axis(t.vertex1, v)) * (axis(t.vertex2, u) - axis(t.vertex3, u)) <
        (axis(t.vertex2, u) - axis(t.vertex1, u)) * (axis(t.vertex2, v) - axis(t.vertex3, v))) {
        std::swap(t.vertex1, t.vertex2);
        if (smooth) std::swap(smooth->normal1, smooth->normal2);
    }
    if (smooth) compute_smooth_values(*smooth);

    const Vector3 lo(std::min({t.vertex1.x, t.vertex2.x, t.vertex3.x}), std::min({t.vertex1.y, t.vertex2.y, t.vertex3.y}),
                     std::min({t.vertex1.z, t.vertex2.z, t.vertex3.z}));
    const Vector3 hi(std::max({t.vertex1.x, t.vertex2.x, t.vertex3.x}), std::max({t.vertex1.y, t.vertex2.y, t.vertex3.y}),
                     std::max({t.vertex1.z, t.vertex2.z, t.vertex3.z}));
    t.bbox_lower = lo;
    t.bbox_lengths = hi - lo + Vector3(1e-5, 1e-5, 1e-5);
    return true;
}

// Whether the point (hu, hv) of the projection lies beyond the edge a-b;
// points on an edge are inside. Always inlined: it runs three times per test,
// and GCC otherwise leaves it a call or not depending on the rest of the file.
[[gnu::always_inline]] inline bool beyond_edge(const Vector3& a, const Vector3& b, int u, int v, double hu, double hv) {
    return (axis(b, v) - hv) * (axis(b, u) - axis(a, u)) > (axis(b, u) - hu) * (axis(b, v) - axis(a, v));
}

// No camera cache: keeping -(N · O + K) for camera rays would cost every
// triangle the camera origin beside it, for a saving of one dot product.
bool intersect_triangle(const Ray& ray, const Triangle& t, double& depth, TraceContext& ctx) {
    ++ctx.stats.triangle.tests;
    if (t.degenerate) return false;

    const double c = dot(t.normal_vector, ray.direction);
    if (c > -TRIANGLE_PARALLEL_TOLERANCE && c < TRIANGLE_PARALLEL_TOLERANCE) return false;
    depth = -(dot(t.normal_vector, ray.origin) + t.plane_offset) / c;
    if (depth < TRIANGLE_MIN_DEPTH || depth > TRIANGLE_MAX_DEPTH) return false;

    int u, v;
    other_axes(t.dominant_axis(), u, v);
    const Vector3 h = ray.origin + ray.direction * depth;
    const double hu = axis(h, u), hv = axis(h, v);
    if (beyond_edge(t.vertex1, t.vertex2, u, v, hu, hv) || beyond_edge(t.vertex2, t.vertex3, u, v, hu, hv) ||
        beyond_edge(t.vertex3, t.vertex1, u, v, hu, hv))
        return false;

    ++ctx.stats.triangle.succeeded;
    return true;
}

bool Triangle::all_intersections(const Ray& ray, IStack& stack, TraceContext& ctx) const {
    double depth;
    if (!intersect_triangle(ray, *this, depth, ctx)) return false;
    return push_clipped_hit(stack, depth, ray.origin + ray.direction * depth, *this, ctx);
}

bool Triangle::inside(const Vector3&, TraceContext&) const { return false; }

Vector3 Triangle::normal(const Vector3&, TraceContext&) const { return normal_vector; }

Vector3 SmoothTriangle::normal(const Vector3& p, TraceContext&) const {
    const Vector3 offset = p - vertex1;
    const double d = dot(offset, perp);
    if (d < TRIANGLE_DEGENERATE_TOLERANCE) return normal1;
    const int k = interpolation_axis();
    // Where the line from vertex1 through P meets the edge vertex2-vertex3.
    const double s = (axis(vertex1, k) + axis(offset, k) / d - axis(vertex2, k)) / base_delta;
    const Vector3 n = normal1 * (1.0 - d) + (normal2 * (1.0 - s) + normal3 * s) * d;
    // Opposed vertex normals may cancel here: the plane normal stands in.
    const double l = length(n);
    return l > 0.0 ? n / l : normal_vector;
}

void Triangle::copy_triangle_into(Triangle& to) const {
    to.normal_vector = normal_vector;
    to.plane_offset = plane_offset;
    to.vertex1 = vertex1;
    to.vertex2 = vertex2;
    to.vertex3 = vertex3;
    to.dominant_axis_index = dominant_axis_index;
    to.interpolation_axis_index = interpolation_axis_index;
    to.degenerate = degenerate;
}

ObjectPtr Triangle::copy() const {
    std::unique_ptr<Triangle> t = create_triangle();
    copy_triangle_into(*t);
    return t;
}

ObjectPtr SmoothTriangle::copy() const {
    std::unique_ptr<SmoothTriangle> t = create_smooth_triangle();
    copy_triangle_into(*t);
    t->normal1 = normal1;
    t->normal2 = normal2;
    t->normal3 = normal3;
    t->perp = perp;
    t->base_delta = base_delta;
    return t;
}

// Transformations (all skipped once degenerate)

void Triangle::transform(const Transform& t) {
    if (degenerate) return;
    move_vertices(t);
}

// A translation moves the vertices and the plane as they are, a scaling
// scales the vertices; any other transform takes them through the matrix.
void Triangle::move_vertices(const Transform& t) {
    switch (t.kind) {
        case TransformKind::translation:
            plane_offset -= dot(normal_vector, t.amount);
            vertex1 += t.amount;
            vertex2 += t.amount;
            vertex3 += t.amount;
            bbox_lower += t.amount;
            return;
        case TransformKind::scaling:
            vertex1 = multiply(vertex1, t.amount);
            vertex2 = multiply(vertex2, t.amount);
            vertex3 = multiply(vertex3, t.amount);
            break;
        case TransformKind::rotation:
        case TransformKind::general:
            vertex1 = transform_point(vertex1, t);
            vertex2 = transform_point(vertex2, t);
            vertex3 = transform_point(vertex3, t);
            break;
    }
    compute_triangle(*this);
}

namespace {

// A normal carried through a matrix: the inverse transpose, unit length.
Vector3 carried_normal(const Vector3& n, const Transform& t) {
    const Vector3 w = transform_normal_vector(n, t);
    const double l = length(w);
    return l > 0.0 ? w / l : n;
}

}  // namespace

// The vertex normals follow the surface under any matrix (for a rotation:
// rotated); a translation leaves them unchanged, and so does a uniform scale
// (they are unit vectors and keep their direction).
void SmoothTriangle::transform(const Transform& t) {
    if (degenerate) return;
    if (t.kind == TransformKind::translation) {
        move_vertices(t);
        compute_triangle(*this);
        return;
    }
    const bool uniform_scale =
        t.kind == TransformKind::scaling && t.amount.x == t.amount.y && t.amount.x == t.amount.z;
    if (!uniform_scale) {
        normal1 = carried_normal(normal1, t);
        normal2 = carried_normal(normal2, t);
        normal3 = carried_normal(normal3, t);
    }
    move_vertices(t);
}

void Triangle::invert() {}

}  // namespace orv
