#pragma once
// Flat and smooth triangles: patches without an inside, intersected as a
// plane followed by an edge test in the coordinate plane onto which the
// triangle projects largest. They have no transform; every transformation
// rewrites the vertices and runs the setup again. Scenes hold them by the
// hundred thousand, so the records carry nothing beyond the geometry.
#include <cstdint>
#include <memory>

#include "core/object.h"
#include "texture/texture.h"  // SceneObject holds its Texture

namespace orv {

constexpr double TRIANGLE_DEGENERATE_TOLERANCE = 1e-9;
constexpr double TRIANGLE_PARALLEL_TOLERANCE = 0.001;
constexpr double TRIANGLE_MIN_DEPTH = 0.001;
constexpr double TRIANGLE_MAX_DEPTH = 1e7;

class Triangle : public SceneObject {
public:
    // Creation defaults: vertices (0,0,0), (1,0,0), (0,1,0), not yet set up.
    Triangle();

    bool all_intersections(const Ray& ray, IStack& stack, TraceContext& ctx) const override;
    bool inside(const Vector3& point, TraceContext& ctx) const override;  // always false
    Vector3 normal(const Vector3& point, TraceContext& ctx) const override;
    ObjectPtr copy() const override;
    void transform(const Transform& t) override;
    void invert() override;  // nothing: a patch has no inside

    // 0, 1 or 2 for x, y or z.
    int dominant_axis() const { return dominant_axis_index; }
    int interpolation_axis() const { return interpolation_axis_index; }  // smooth only

    // First: they pack into the header's tail.
    uint8_t dominant_axis_index = 0;
    uint8_t interpolation_axis_index = 0;
    uint8_t degenerate = 0;  // never hit, ignores transformations
    Vector3 normal_vector{0, 1, 0};
    double plane_offset = 0.0;  // K: the plane is N · P + K = 0
    Vector3 vertex1, vertex2{1, 0, 0}, vertex3{0, 1, 0};

protected:
    explicit Triangle(ObjectFlags type_bits) : SceneObject(type_bits) {}
    // Copies the fields of this record into another triangle record.
    void copy_triangle_into(Triangle& to) const;
    // The vertices (and the plane, box and axes) after the transform.
    void move_vertices(const Transform& t);
};

class SmoothTriangle : public Triangle {
public:
    SmoothTriangle();

    // Interpolated from the vertex normals, unit length.
    Vector3 normal(const Vector3& point, TraceContext& ctx) const override;
    ObjectPtr copy() const override;
    void transform(const Transform& t) override;

    Vector3 normal1{0, 1, 0}, normal2{0, 1, 0}, normal3{0, 1, 0};
    Vector3 perp;  // (P - vertex1) · perp is 0 at vertex1 and 1 on the edge vertex2-vertex3
    double base_delta = 0.0;  // vertex3 - vertex2 along the interpolation axis
};

std::unique_ptr<Triangle> create_triangle();
std::unique_ptr<SmoothTriangle> create_smooth_triangle();

// Normal, offset, dominant axis, winding (may swap vertex1 and vertex2) and
// box from the vertices; the smooth values too for a smooth triangle. False
// (and `degenerate` set) when the vertices span no plane.
bool compute_triangle(Triangle& triangle);

// The depth of the ray's hit with the triangle. Counts one "Triangle" test
// and its success.
bool intersect_triangle(const Ray& ray, const Triangle& triangle, double& depth, TraceContext& ctx);

}  // namespace orv
