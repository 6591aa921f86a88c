#pragma once
// The pigment patterns: the number each colour-map pattern computes at a
// point of pattern space, and the colour-list patterns checker and hexagon.
// evaluate_pigment (texture/pigment.h) takes the point into pattern space
// and dispatches here; nothing here allocates.
#include <cmath>

#include "core/trace_context.h"
#include "core/vector.h"
#include "texture/pigment.h"

namespace orv {

// The cell of a coordinate as tiles and checker count it: floor(d) for
// d >= 0, else -floor(-d) - 1 (one less than floor at negative whole numbers).
inline double pattern_cell(double d) { return d >= 0.0 ? std::floor(d) : -std::floor(-d) - 1.0; }

// Colour-map pattern values; the point is in pattern space, turbulence
// already applied where the pattern takes it that way.
double marble_value(const Pigment& pigment, const Vector3& p, TraceContext& ctx);
double wood_value(const Pigment& pigment, const Vector3& p, TraceContext& ctx);
double agate_value(const Pigment& pigment, const Vector3& p, TraceContext& ctx);
double granite_value(const Vector3& p, TraceContext& ctx);
double gradient_value(const Vector3& gradient, const Vector3& p);
double onion_value(const Vector3& p);
double leopard_value(const Vector3& p);
double radial_value(const Vector3& p);
double mandel_value(int iterations, const Vector3& p);

// The entry of a colour list (entry k has value k) that checker and hexagon
// choose at a point: its index in the list.
int checker_entry(const Pigment& pigment, const Vector3& p);
int hexagon_entry(const Pigment& pigment, const Vector3& p);

}  // namespace orv
