#pragma once
// Distance fog: the farther a surface, the more of the fog colour it shows.
#include "core/colour.h"

namespace orv {

// result.rgb blends towards the fog colour by e^(-depth / fog_distance); the
// filter component is left alone. The caller applies fog only for a fog
// distance above 0.
void apply_fog(double depth, const Colour& fog_colour, double fog_distance, Colour& result);

}  // namespace orv
