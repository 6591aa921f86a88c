#pragma once
// Normal modifiers: bump patterns that tilt the surface normal without
// changing the geometry. The leading fields are those of a pigment.
#include <memory>

#include "core/transform.h"
#include "core/vector.h"
#include "texture/pigment.h"

namespace orv {

struct Image;
struct TraceContext;

// Perturbation codes (`type`).
enum class NormalType : int {
    none = 0,
    waves = 1,
    ripples = 2,
    wrinkles = 3,
    bumps = 4,
    dents = 5,
    bumpy1 = 6,
    bumpy2 = 7,
    bumpy3 = 8,
    bump_map = 9,
};

struct NormalModifier {
    NormalType type = NormalType::none;
    int octaves = 6;
    PatternFlags flags;  // has_turbulence, finished (texture/pigment.h)
    Vector3 turbulence;
    double omega = 0.5;
    double lambda = 2.0;
    double frequency = 1.0;  // wave frequency of ripples and waves
    double phase = 0.0;      // wave phase of ripples and waves
    std::shared_ptr<Image> image;  // bump map; shared by every copy
    DeepPtr<Transform> transform;
    double amount = 0.0;  // strength (the number after the keyword, or "bump_size")
};

// A copy (the defaulted one) has its own transform and the same image.
using NormalPtr = DeepPtr<NormalModifier>;
inline const char* record_name(const NormalModifier*) { return "normal"; }

// A modifier with the defaults above ("normal" on out of memory).
NormalPtr create_normal();
// An exact copy; none for none.
NormalPtr copy_normal(const NormalModifier* normal);

// Nothing for none. A modifier without a transform starts from the identity.
void translate_normal(NormalModifier* normal, const Vector3& v);
void rotate_normal(NormalModifier* normal, const Vector3& angles);
void scale_normal(NormalModifier* normal, const Vector3& s);
void transform_normal(NormalModifier* normal, const Transform& t);

// Tilts the normal at a point in object space (texture/normal_patterns.cpp):
// the point is taken into pattern space and moved by the turbulence, and
// the pattern adds its tilt and normalises (bumps, dents and wrinkles with
// amount 0 do nothing at all). Noise calls count into ctx.
void perturb_normal(Vector3& normal, const NormalModifier& modifier, const Vector3& point, TraceContext& ctx);

}  // namespace orv
