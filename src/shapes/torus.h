#pragma once
// The torus: a quartic poly around the y axis, built from its major radius
// (centre of the tube to the axis) and its minor radius (the tube's).
#include <memory>

#include "shapes/poly.h"

namespace orv {

// An order-4 poly with the torus coefficients and the box around the tube.
std::unique_ptr<Poly> create_torus(double major_radius, double minor_radius);

}  // namespace orv
