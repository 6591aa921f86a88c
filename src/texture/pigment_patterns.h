#pragma once
// The pigment patterns: one row per pattern code in one table, holding how
// the pattern is evaluated and what its syntax and completion need to know;
// the number each colour-map pattern computes at a point of pattern space,
// and the colour-list patterns checker and hexagon. evaluate_pigment
// (texture/pigment.h) takes the point into pattern space and calls the row;
// nothing here allocates.
#include <cmath>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/trace_context.h"
#include "core/vector.h"
#include "texture/pigment.h"

namespace orv {

// What follows a pattern's keyword in a scene, before the common items.
enum class PatternArgument : uint8_t {
    none,
    colour_list,     // colour_list_size colours (checker, hexagon)
    vector,          // the gradient direction
    iterations,      // mandel's iteration limit
    picture,         // an image map block
    further_pattern  // radial: another pattern keyword may follow and replaces it
};

// One pigment pattern. A pattern either computes a value that the pigment's
// colour map turns into a colour, or adds a colour itself; a pattern with
// neither adds nothing.
struct PigmentPatternRow {
    PigmentType type;     // the code in Pigment::type
    const char* keyword;  // its scene keyword; none for the codes no keyword names
    double (*value)(const Pigment& pigment, const Vector3& p, TraceContext& ctx) = nullptr;
    void (*colour)(Colour& result, const Pigment& pigment, const Vector3& p, TraceContext& ctx) = nullptr;
    // False for the patterns evaluated at the object-space point as it is
    // (no transform, turbulence or limits): none and the plain colour.
    bool in_pattern_space = true;
    // Whether turbulence moves the point before the pattern sees it; marble
    // and wood use it in their own way.
    bool displaced_by_turbulence = true;
    BuiltinMap builtin_map = BuiltinMap::none;  // what a pattern without a map gets when completed
    bool takes_colour_map = true;               // false: a colour map is warned about and unused
    PatternArgument argument = PatternArgument::none;
    int colour_list_size = 0;  // for PatternArgument::colour_list
};

// The row of a pattern code; codes no pattern has get a row that adds nothing.
const PigmentPatternRow& pigment_pattern(PigmentType type);
// The row a scene keyword names, or none.
const PigmentPatternRow* find_pigment_pattern(std::string_view keyword);
// Every row, one per code from 0 up to the highest (codes no pattern has
// included, without a keyword).
std::span<const PigmentPatternRow> pigment_pattern_rows();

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
