#pragma once
// Numbers, vectors, colours and colour maps of the scene language. The
// routines are members of the scene reader (scene/scene_reader.h); each
// evaluates at once (there is no expression tree). Below language version 1.5 float
// context has no infix operators and a vector parameter is one factor.
#include "core/colour.h"
#include "core/vector.h"
#include "texture/colour_map.h"

namespace orv {

// A colour map holds at most COLOUR_MAP_LIMIT - 1 entries written between
// brackets; a checker or hexagon colour list at most COLOUR_MAP_LIMIT colours.
constexpr int COLOUR_MAP_LIMIT = 40;

// A float or a vector, whichever the expression turns out to be
// (declarations and map orientations).
struct FloatOrVector {
    bool is_vector = false;
    Vector3 vector;  // for a float, the float in all three components
    double value() const { return vector.x; }
};

// Tokens that start a float-or-vector value: "clock", "-", a float
// identifier or constant, "<", "(", "+", a vector identifier, "version",
// "x", "y", "z".
bool starts_float_or_vector(int token_id);
// Tokens that start a bare float: "clock", "-", a float identifier or
// constant, "(", "+", "version".
bool starts_float(int token_id);

}  // namespace orv
