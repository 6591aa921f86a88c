/*
 * Mixes fog into an already shaded colour, in place.
 */
#include "render/fog.h"

#include <cmath>

namespace orv {

void apply_fog(double depth, const Colour& fog_colour, double fog_distance, Colour& result) {
    const double k = std::exp(-depth / fog_distance);
    // Saved because the blend below changes filter too.
    const double filter = result.filter;
    result = result * k + fog_colour * (1.0 - k);
    result.filter = filter;
}

}  // namespace orv
