#pragma once
// The plane: the half-space N · P + K <= 0, the side the unit normal points
// away from. It has no transform; every transformation rewrites N and K.
#include <memory>

#include "core/object.h"
#include "texture/texture.h"  // SceneObject holds its Texture

namespace orv {

constexpr double PLANE_TOLERANCE = 1e-8;  // parallel test, smallest depth, inside margin
constexpr double PLANE_MAX_DEPTH = 1e7;

class Plane : public SceneObject {
public:
    // Creation defaults: the plane y = 0 (N = (0, 1, 0), K = 0), unbounded box.
    Plane();

    bool all_intersections(const Ray& ray, IStack& stack, TraceContext& ctx) const override;
    bool inside(const Vector3& point, TraceContext& ctx) const override;
    Vector3 normal(const Vector3& point, TraceContext& ctx) const override;
    ObjectPtr copy() const override;
    // The image of the plane, with a unit normal.
    void transform(const Transform& t) override;
    void invert() override;

    Vector3 normal_vector{0, 1, 0};
    double plane_offset = 0.0;  // K

private:
    // The image under any matrix, with a unit normal.
    void transform_by_matrix(const Transform& t);
};

// A plane with the creation defaults ("plane" on out of memory).
std::unique_ptr<Plane> create_plane();

// The depth at which the ray meets the plane, if it does between the
// tolerance and the largest depth. Counts one "Plane" test and its success.
bool intersect_plane(const Ray& ray, const Plane& plane, double& depth, TraceContext& ctx);

}  // namespace orv
