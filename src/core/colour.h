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
};

// Heap colours for the scene parser (pigment and quick colours). Running
// out of memory ends the run.
std::unique_ptr<Colour> create_colour();
std::unique_ptr<Colour> copy_colour(const Colour* c);  // null for null

// Sum of the absolute differences of red, green and blue; filter is ignored.
inline double colour_distance(const Colour& a, const Colour& b) {
    return std::fabs(a.red - b.red) + std::fabs(a.green - b.green) + std::fabs(a.blue - b.blue);
}

inline void add_colours(Colour& result, const Colour& a, const Colour& b) {
    result = Colour(a.red + b.red, a.green + b.green, a.blue + b.blue, a.filter + b.filter);
}

inline void scale_colour(Colour& result, const Colour& c, double k) {
    result = Colour(c.red * k, c.green * k, c.blue * k, c.filter * k);
}

// Above 1 becomes 1, 0..1 stays, anything else (negative or NaN) becomes 0.
inline double clip_component(double v) {
    if (v > 1.0) return 1.0;
    if (v >= 0.0) return v;
    return 0.0;
}

inline void clip_colour(Colour& result, const Colour& c) {
    result = Colour(clip_component(c.red), clip_component(c.green), clip_component(c.blue),
                    clip_component(c.filter));
}

}  // namespace orv
