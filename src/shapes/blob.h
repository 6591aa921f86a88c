#pragma once
// The blob: an iso-surface of a density field summed from spherical
// components. A component of strength s and radius r adds
// s (1 - d²/r²)² at distance d < r from its centre and nothing beyond; the
// surface is where the density equals the threshold, the solid where it is
// larger. Along a ray each component's density is a quartic in the depth,
// so the ray is cut where it enters and leaves component spheres and each
// piece is solved with poly_solvers.h. The per-ray working space lives in
// the trace context, so a blob is read-only while rays are traced.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/object.h"
#include "core/shape_scratch.h"
#include "texture/texture.h"      // SceneObject owns its Texture

namespace orv {

// Interval depths below this become 0 (the ray starts inside the sphere).
constexpr double BLOB_INTERVAL_MINIMUM = 0.01;
// Roots nearer than this are the surface the ray starts on.
constexpr double BLOB_DEPTH_TOLERANCE = 1e-3;
// Strength or radius below this makes a component degenerate.
constexpr double BLOB_DEGENERATE_LIMIT = 1e-5;

// Density at squared distance d² < radius_squared:
// coeff4 d⁴ + coeff2 d² + strength.
struct BlobComponent {
    Vector3 center;
    double radius_squared = 0.0;
    double coeff4 = 0.0;    // strength / r⁴
    double coeff2 = 0.0;    // -2 strength / r²
    double strength = 0.0;  // may be negative
};

// A component as the scene writes it, before make_blob.
struct WrittenBlobComponent {
    double strength = 0.0;
    double radius = 0.0;
    Vector3 center;
};

class Blob : public SceneObject, public ShapeKeywordTarget {
public:
    Blob();

    bool all_intersections(const Ray& ray, IStack& stack, TraceContext& ctx) const override;
    // Inside where the density exceeds threshold - 1e-6.
    bool inside(const Vector3& point, TraceContext& ctx) const override;
    // The unit negative density gradient; (1, 0, 0) where it vanishes.
    Vector3 normal(const Vector3& point, TraceContext& ctx) const override;
    ObjectPtr copy() const override;
    void transform(const Transform& t) override;
    void invert() override;
    void set_sturm() override { sturm = 1; }

    int32_t sturm = 0;
    std::unique_ptr<Transform> trans;  // none until the first transformation
    int16_t inverted = 0;
    double threshold = 0.0;
    std::vector<BlobComponent> components;  // object space
};

// A blob with no components ("blob" on out of memory).
std::unique_ptr<Blob> create_blob();

// Fills the blob from the parsed components, given in list order (the last
// written first): no component is the parse error "Need at least one
// component in a blob."; a component with |strength| or radius below 1e-5
// prints "Degenerate blob element\n" on the error stream (one whose radius
// is that small contributes nothing). Sets the box around all component
// spheres.
void make_blob(Blob& blob, double threshold, const std::vector<WrittenBlobComponent>& list, bool sturm);

// The density at a point (object space).
double blob_density(const Blob& blob, const Vector3& point);

// The points where the ray P + t V (V of unit length, object space) enters
// and leaves component spheres, ascending by depth (at equal depths the one
// found later first); depths below `minimum` become 0. Returns their number.
int blob_intervals(const Blob& blob, const Vector3& origin, const Vector3& direction, double minimum,
                   std::vector<BlobInterval>& intervals);

}  // namespace orv
