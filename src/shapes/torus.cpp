#include "shapes/torus.h"

#include <algorithm>
#include <cmath>

namespace orv {

// (x² + y² + z² + a² - b²)² - 4 a² (x² + z²), expanded.
std::unique_ptr<Poly> create_torus(double major_radius, double minor_radius) {
    std::unique_ptr<Poly> torus = create_poly(4);
    const double a2 = major_radius * major_radius;
    const double b2 = minor_radius * minor_radius;
    auto set = [&](int i, int j, int k, double value) { torus->coefficients[poly_term_index(4, i, j, k)] = value; };
    set(4, 0, 0, 1.0);
    set(0, 4, 0, 1.0);
    set(0, 0, 4, 1.0);
    set(2, 2, 0, 2.0);
    set(2, 0, 2, 2.0);
    set(0, 2, 2, 2.0);
    set(2, 0, 0, -2.0 * (a2 + b2));
    set(0, 0, 2, -2.0 * (a2 + b2));
    set(0, 2, 0, 2.0 * (a2 - b2));
    set(0, 0, 0, (a2 - b2) * (a2 - b2));

    // The tube reaches a + b from the axis and b above and below the plane
    // y = 0; the box is a high, or b where the tube is the thicker (a torus
    // that passes through its own axis). Radii count by their size.
    const double a = std::fabs(major_radius);
    const double b = std::fabs(minor_radius);
    const double half_height = std::max(a, b);
    torus->bbox_lower = Vector3(-(a + b), -half_height, -(a + b));
    torus->bbox_lengths = Vector3(2.0 * (a + b), 2.0 * half_height, 2.0 * (a + b));
    return torus;
}

}  // namespace orv
