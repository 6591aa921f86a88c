#pragma once
// Pigments: the colour pattern of a surface. The record holds every pattern's
// parameters; the pattern code in `type` says which of them are read.
#include <memory>
#include <optional>

#include "core/colour.h"
#include "core/flag_set.h"
#include "core/transform.h"
#include "core/vector.h"
#include "texture/colour_map.h"
#include "texture/deep_ptr.h"

namespace orv {

struct Image;
struct TraceContext;

// Pattern codes (`type`). Code 16 is not assigned.
enum class PigmentType : int {
    none = 0,
    colour = 1,
    bozo = 2,
    marble = 3,
    wood = 4,
    checker = 5,
    spotted = 6,
    agate = 7,
    granite = 8,
    gradient = 9,
    image_map = 10,
    painted1 = 11,
    painted2 = 12,
    painted3 = 13,
    onion = 14,
    leopard = 15,
    mandel = 17,
    hexagon = 18,
    radial = 19,
};

// The `flags` of pigments and normal modifiers.
enum class PatternFlag : unsigned {
    has_turbulence = 4,  // some turbulence component is not 0
    finished = 8,        // completed (scene/texture_finishing.h)
};
template <> inline constexpr bool is_flag_enum<PatternFlag> = true;
using PatternFlags = FlagSet<PatternFlag>;

struct Pigment {
    PigmentType type = PigmentType::none;
    int octaves = 6;  // the parser keeps it within 1..10
    PatternFlags flags;
    Vector3 turbulence;
    double omega = 0.5;   // turbulence amplitude factor per octave
    double lambda = 2.0;  // turbulence frequency factor per octave
    double frequency = 1.0;
    double phase = 0.0;
    std::shared_ptr<Image> image;  // image map; shared by every copy
    DeepPtr<Transform> transform;
    std::optional<Colour> colour;  // the colour of a plain colour pigment
    Colour quick_colour{0.5, 0.5, 0.5, 0.0};
    ColourMapPtr colour_map;  // or the colour list of checker and hexagon
    Vector3 gradient;
    double agate_turb = 1.0;
    int iterations = 0;  // mandel
};

// A copy (the defaulted one) has its own transform, the same image and the
// colour map shared.
using PigmentPtr = DeepPtr<Pigment>;
inline const char* record_name(const Pigment*) { return "pigment"; }

// A pigment with the defaults above ("pigment" on out of memory).
PigmentPtr create_pigment();
// A copy; none for none.
PigmentPtr copy_pigment(const Pigment* pigment);

// Nothing for none. A pigment without a transform starts from the identity.
void translate_pigment(Pigment* pigment, const Vector3& v);
void rotate_pigment(Pigment* pigment, const Vector3& angles);
void scale_pigment(Pigment* pigment, const Vector3& s);
void transform_pigment(Pigment* pigment, const Transform& t);

// Adds the pattern's colour at a point in object space into result (which
// the caller clears first): the point is taken into pattern space, moved by
// the turbulence, kept within +-1e17 and handed to the pattern
// (texture/pigment_patterns.cpp). Noise calls count into ctx.
void evaluate_pigment(Colour& result, const Pigment& pigment, const Vector3& point, TraceContext& ctx);

}  // namespace orv
