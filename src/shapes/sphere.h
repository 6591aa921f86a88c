#pragma once
// The sphere: a centre and a radius in world space. A transformation that
// moving the centre and changing the radius cannot express (a non-uniform
// scale, a general transform) turns the sphere, for good, into an ellipsoid:
// the centre and radius stay as they were, in object space, and the rest is
// carried by `trans`.
#include <cmath>
#include <cstdint>
#include <memory>

#include "core/object.h"
#include "core/trace_context.h"
#include "shapes/shape_support.h"  // transform_bbox
#include "texture/deep_ptr.h"
#include "texture/texture.h"  // SceneObject holds its Texture

namespace orv {

// Depths accepted by the sphere: at least the tolerance, at most the limit.
constexpr double SPHERE_DEPTH_TOLERANCE = 1e-8;
constexpr double SPHERE_MAX_DEPTH = 1e7;

class Sphere : public SceneObject {
public:
    // Creation defaults: unit sphere at the origin, no transform.
    Sphere();

    bool all_intersections(const Ray& ray, IStack& stack, TraceContext& ctx) const override;
    bool inside(const Vector3& point, TraceContext& ctx) const override;
    // Sphere: (P - center) / radius. Ellipsoid: the transformed normal, unit
    // length. Neither is turned for `inverted`.
    Vector3 normal(const Vector3& point, TraceContext& ctx) const override;
    ObjectPtr copy() const override;
    void transform(const Transform& t) override;
    void invert() override;

    // Sets radius and the values derived from it, and the world box of a
    // plain sphere (what the parser does after reading centre and radius).
    void set_radius(double r);

    // 1 / radius and radius², computed where they are needed rather than
    // stored: the same values, and sixteen bytes less in every sphere of a
    // large scene.
    double inverse_radius() const { return 1.0 / radius; }
    double radius_squared() const { return radius * radius; }

    // The record is kept small: a scene may hold millions of spheres. The
    // values that depend on the camera (offset and distance from the camera
    // location) are computed per ray; they cost less than a cache would.
    int16_t inverted = 0;  // first: it packs into the header's tail
    DeepPtr<Transform> trans;  // set exactly when the sphere is an ellipsoid
    Vector3 center;
    double radius = 1.0;

private:
    bool ellipsoid_intersections(const Ray& ray, IStack& stack, TraceContext& ctx) const;
    void set_object_box();
};

// A sphere with the creation defaults ("sphere" on out of memory).
std::unique_ptr<Sphere> create_sphere();

// The two roots (far t1, near t2) of a ray with the sphere, both within the
// accepted depths (one copied onto the other when only one is). Counts one
// "Sphere" test and, on success, one success. The ray direction must be of
// unit length.
bool intersect_sphere(const Ray& ray, const Sphere& sphere, double& t1, double& t2, TraceContext& ctx);

// The roots as above from the centre and squared radius alone, uncounted:
// the one root finder of every sphere query.
inline bool sphere_roots(const Vector3& origin, const Vector3& direction, const Vector3& center,
                         double radius_squared, double& t1, double& t2) {
    const Vector3 offset = center - origin;
    const double distance_squared = dot(offset, offset);
    const bool origin_inside = distance_squared < radius_squared;

    const double b = dot(offset, direction);
    if (!origin_inside && b < SPHERE_DEPTH_TOLERANCE) return false;

    const double d = radius_squared - distance_squared + b * b;
    if (d < SPHERE_DEPTH_TOLERANCE) return false;

    const double s = std::sqrt(d);
    t1 = b + s;
    t2 = b - s;
    const bool t1_ok = t1 >= SPHERE_DEPTH_TOLERANCE && t1 <= SPHERE_MAX_DEPTH;
    const bool t2_ok = t2 >= SPHERE_DEPTH_TOLERANCE && t2 <= SPHERE_MAX_DEPTH;
    if (!t1_ok) {
        if (!t2_ok) return false;
        t1 = t2;
    } else if (!t2_ok) {
        t2 = t1;
    }
    return true;
}

// The hit intersect_object finds on a sphere without transform, bounds or
// clips (its nearer accepted root), counted as that query counts it: one
// "Sphere" test and, when the ray meets the sphere, one success. Only a hit
// closer than best.depth is made into a hit record, straight into best.
inline bool closer_plain_sphere_hit(const Ray& ray, const Vector3& center, double radius_squared,
                                    const SceneObject* const& object, Intersection& best, TraceContext& ctx) {
    ++ctx.stats.sphere.tests;
    double t1, t2;
    if (!sphere_roots(ray.origin, ray.direction, center, radius_squared, t1, t2)) return false;
    ++ctx.stats.sphere.succeeded;
    // The near root is pushed last and so popped first: it wins.
    if (!(t2 < best.depth)) return false;
    best.depth = t2;
    best.point = ray.origin + ray.direction * t2;
    best.normal_valid = 0;
    best.object = object;
    return true;
}

}  // namespace orv
