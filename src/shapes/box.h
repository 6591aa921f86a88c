#pragma once
// The box: the solid between two corners, faces parallel to the coordinate
// planes of its own space. Moves and scales keep the corners in world space;
// the first rotation or general transform gives it `trans`, for good, after
// which rays are carried into its space.
#include <cstdint>
#include <memory>

#include "core/object.h"
#include "texture/texture.h"  // SceneObject holds its Texture

namespace orv {

constexpr double BOX_PARALLEL_TOLERANCE = 1e-5;  // direction components and face distances
constexpr double BOX_MIN_DEPTH = 0.001;
constexpr double BOX_MAX_DEPTH = 1e7;

class Box : public SceneObject {
public:
    // Creation defaults: corners (-1, -1, -1) and (1, 1, 1), no transform.
    Box();

    bool all_intersections(const Ray& ray, IStack& stack, TraceContext& ctx) const override;
    bool inside(const Vector3& point, TraceContext& ctx) const override;
    Vector3 normal(const Vector3& point, TraceContext& ctx) const override;
    ObjectPtr copy() const override;
    void transform(const Transform& t) override;
    void invert() override;

    // Sorts two corners per axis into corner1 and corner2 and sets the box.
    void set_corners(const Vector3& a, const Vector3& b);

    std::unique_ptr<Transform> trans;  // none until the first rotation or transform
    Vector3 corner1{-1, -1, -1};       // per axis the smaller
    Vector3 corner2{1, 1, 1};
    int16_t inverted = 0;
};

std::unique_ptr<Box> create_box();

// Entry and exit depths (t1 <= t2, one copied onto the other when only one is
// acceptable). Counts one "Box" test and its success.
bool intersect_box(const Ray& ray, const Box& box, double& t1, double& t2, TraceContext& ctx);

}  // namespace orv
