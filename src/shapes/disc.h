#pragma once
// The disc: a flat annulus (centre, unit normal, outer and hole radius) in
// its own space, carried to the scene by `trans`, which is always present.
// For inside tests it stands for the half-space behind its plane.
#include <cstdint>
#include <memory>

#include "core/object.h"
#include "texture/texture.h"  // SceneObject holds its Texture

namespace orv {

constexpr double DISC_PARALLEL_TOLERANCE = 1e-10;
constexpr double DISC_INSIDE_TOLERANCE = 1e-5;
constexpr double DISC_MIN_DEPTH = 0.001;
constexpr double DISC_MAX_DEPTH = 1e7;

class Disc : public SceneObject {
public:
    // Creation defaults: unit disc at the origin facing +y, identity transform.
    Disc();

    bool all_intersections(const Ray& ray, IStack& stack, TraceContext& ctx) const override;
    bool inside(const Vector3& point, TraceContext& ctx) const override;
    Vector3 normal(const Vector3& point, TraceContext& ctx) const override;
    ObjectPtr copy() const override;
    void transform(const Transform& t) override;
    void invert() override;

    // The object-space box (a cube of half-side the outer radius around the
    // centre) carried through `trans`.
    void compute_disc_bbox();

    Transform trans;  // object space to world
    Vector3 center;
    Vector3 normal_vector{0, 1, 0};
    double plane_offset = 0.0;  // K = -N · center
    double inner_radius_squared = 0.0;
    double outer_radius_squared = 1.0;
    int16_t inverted = 0;
};

std::unique_ptr<Disc> create_disc();

// The world depth of the ray's hit with the disc. Counts one "Disc" test and
// its success.
bool intersect_disc(const Ray& ray, const Disc& disc, double& depth, TraceContext& ctx);

}  // namespace orv
