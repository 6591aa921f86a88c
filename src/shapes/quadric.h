#pragma once
// The quadric: the solid where A x² + B y² + C z² + D xy + E xz + F yz +
// G x + H y + I z + J is negative. It has no transform: transformations
// rewrite the ten coefficients, so every test works in world space.
#include <cstdint>
#include <memory>

#include "core/object.h"
#include "texture/texture.h"  // SceneObject holds its Texture

namespace orv {

constexpr double QUADRIC_MIN_DEPTH = 0.001;  // also the inside margin
constexpr double QUADRIC_MAX_DEPTH = 1e7;

class Quadric : public SceneObject {
public:
    // Creation defaults: x² + y² + z² + 1 (A = B = C = 1, J = 1).
    Quadric();

    bool all_intersections(const Ray& ray, IStack& stack, TraceContext& ctx) const override;
    bool inside(const Vector3& point, TraceContext& ctx) const override;
    Vector3 normal(const Vector3& point, TraceContext& ctx) const override;
    ObjectPtr copy() const override;
    void transform(const Transform& t) override;
    void invert() override;

    // The polynomial's value at a point.
    double evaluate(const Vector3& p) const;

    Vector3 square_terms{1, 1, 1};  // A, B, C
    Vector3 mixed_terms;            // D (xy), E (xz), F (yz)
    Vector3 terms;                  // G, H, I
    double constant = 1.0;          // J
    int16_t non_zero_square_term = 0;  // any of A to F non-zero
};

std::unique_ptr<Quadric> create_quadric();

// Both roots of the ray with the quadric (one copied onto the other when only
// one is acceptable). Counts one "Quadric" test and its success.
bool intersect_quadric(const Ray& ray, const Quadric& quadric, double& t1, double& t2, TraceContext& ctx);

}  // namespace orv
