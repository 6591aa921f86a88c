#pragma once
// Colours: red, green, blue and filter (the fraction of light passed through
// a surface, tinted by the surface colour). Components are nominally 0..1.
#include <cmath>
#include <memory>

namespace orv {

struct Colour {
    double red = 0.0, green = 0.0, blue = 0.0, filter = 0.0;

    constexpr Colour() = default;
    constexpr Colour(double r, double g, double b, double f = 0.0) : red(r), green(g), blue(b), filter(f) {}
    constexpr bool operator==(const Colour& o) const = default;

    // Component by component, filter included.
    constexpr Colour operator+(const Colour& o) const {
        return {red + o.red, green + o.green, blue + o.blue, filter + o.filter};
    }
    constexpr Colour operator-(const Colour& o) const {
        return {red - o.red, green - o.green, blue - o.blue, filter - o.filter};
    }
    constexpr Colour operator*(const Colour& o) const {
        return {red * o.red, green * o.green, blue * o.blue, filter * o.filter};
    }
    constexpr Colour operator*(double k) const { return {red * k, green * k, blue * k, filter * k}; }
    constexpr Colour& operator+=(const Colour& o) { return *this = *this + o; }
    constexpr Colour& operator*=(const Colour& o) { return *this = *this * o; }
    constexpr Colour& operator*=(double k) { return *this = *this * k; }
};

constexpr Colour operator*(double k, const Colour& c) { return c * k; }

// a at t = 0, b at t = 1: a + (b - a) * t in every component.
constexpr Colour lerp(const Colour& a, const Colour& b, double t) { return a + (b - a) * t; }

// Heap colours for the scene parser (pigment and quick colours). Running
// out of memory ends the run.
std::unique_ptr<Colour> create_colour();
std::unique_ptr<Colour> copy_colour(const Colour* c);  // null for null

// Sum of the absolute differences of red, green and blue; filter is ignored.
inline double colour_distance(const Colour& a, const Colour& b) {
    return std::fabs(a.red - b.red) + std::fabs(a.green - b.green) + std::fabs(a.blue - b.blue);
}

// Above 1 becomes 1, 0..1 stays, anything else (negative or NaN) becomes 0.
inline double clip_component(double v) {
    if (v > 1.0) return 1.0;
    if (v >= 0.0) return v;
    return 0.0;
}

inline Colour clip_colour(const Colour& c) {
    return {clip_component(c.red), clip_component(c.green), clip_component(c.blue), clip_component(c.filter)};
}

}  // namespace orv
