#include "render/fog.h"

#include <cmath>

namespace orv {

void apply_fog(double depth, const Colour& fog_colour, double fog_distance, Colour& result) {
    const double k = std::exp(-depth / fog_distance);
    result.red = result.red * k + fog_colour.red * (1.0 - k);
    result.green = result.green * k + fog_colour.green * (1.0 - k);
    result.blue = result.blue * k + fog_colour.blue * (1.0 - k);
}

}  // namespace orv
