#pragma once
// Cones and cylinders, one record for both, intersected in a canonical
// frame: the cylinder x² + y² = 1 for 0 <= z <= 1, the cone x² + y² = z² for
// dist <= z <= 1 (its tip at the origin). `trans`, always present, carries
// the frame to the scene; the ends are capped unless the scene says "open".
#include <cstdint>
#include <memory>

#include "core/object.h"
#include "texture/texture.h"  // SceneObject holds its Texture

namespace orv {

constexpr double CONE_TOLERANCE = 1e-5;  // near-zero coefficients, inside margin, end-point distance
constexpr double CONE_MIN_DEPTH = 1e-6;
constexpr double CONE_MAX_DEPTH = 1e7;

class Cone : public SceneObject {
public:
    // Creation defaults of "cone" (cylinder false) or "cylinder" (true).
    explicit Cone(bool is_cylinder);

    bool all_intersections(const Ray& ray, IStack& stack, TraceContext& ctx) const override;
    bool inside(const Vector3& point, TraceContext& ctx) const override;
    Vector3 normal(const Vector3& point, TraceContext& ctx) const override;
    ObjectPtr copy() const override;
    void transform(const Transform& t) override;
    void invert() override;

    Transform trans;  // canonical frame to world
    int16_t cylinder = 0;
    int16_t closed = 1;
    int16_t inverted = 0;
    Vector3 base{0, 0, 1};  // after the setup: the wide end
    Vector3 apex;
    double base_radius = 1.0;
    double apex_radius = 0.0;
    double dist = 0.0;  // canonical z of the apex end

private:
    void set_canonical_bbox();
    friend bool compute_cylinder_frame(Cone& cone);
    friend bool compute_cone_frame(Cone& cone);
};

std::unique_ptr<Cone> create_cone();
std::unique_ptr<Cone> create_cylinder();

// The setups the parser runs before the modifiers. False, with nothing set
// up, for end points closer than the tolerance (the syntax then ends the run
// with "Degenerate cylinder, base point = apex point" or "Degenerate
// cone/cylinder"; `cylinder` tells which).
bool compute_cylinder_frame(Cone& cone);
bool compute_cone_frame(Cone& cone);

// Every acceptable world depth, sides first, then the cap at z = 1, then the
// cap at z = dist; returns their number. Counts one "Cone\Cyl." test and one
// success per depth.
int intersect_cone(const Ray& ray, const Cone& cone, double depths[4], TraceContext& ctx);

}  // namespace orv
