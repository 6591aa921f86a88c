#pragma once
// Numbers, vectors, colours and colour maps of the scene language. Each
// routine reads tokens from the current parse's tokenizer and evaluates at
// once (there is no expression tree). Below language version 1.5 float
// context has no infix operators and a vector parameter is one factor.
#include "core/colour.h"
#include "core/vector.h"
#include "texture/colour_map.h"

namespace orv {

// A colour map holds at most COLOUR_MAP_LIMIT - 1 entries written between
// brackets; a checker or hexagon colour list at most COLOUR_MAP_LIMIT colours.
constexpr int COLOUR_MAP_LIMIT = 40;

// Every float parameter: terms joined by "+" and "-", factors by "*" and "/"
// (from version 1.5; below it one factor).
double parse_float();

// A vector expression ("+", "-", "*", "/" component by component, in every
// version). Returns true when a vector-only element ("<...>", a vector
// identifier, "x", "y", "z") was part of it; a float alone fills all three
// components and returns false.
bool parse_vector_expression(Vector3& result);

// Every vector parameter. From version 1.5 a float-only expression is the
// error "Vector expected but float only expression found"; below it one
// factor is read, so a float fills all three components.
Vector3 parse_vector();
inline void parse_vector(Vector3& result) { result = parse_vector(); }

// Every scale parameter: a vector expression (a float scales uniformly);
// zero components become 1 with a warning.
Vector3 parse_scale_vector();
inline void parse_scale_vector(Vector3& result) { result = parse_scale_vector(); }

// A float or a vector, whichever the expression turns out to be
// (declarations and map orientations).
struct FloatOrVector {
    bool is_vector = false;
    Vector3 vector;  // for a float, the float in all three components
    double value() const { return vector.x; }
};
FloatOrVector parse_float_or_vector();

// Colour syntax: a colour identifier, "rgb <r, g, b>" or "rgbf <r, g, b, f>",
// then any number of "red", "green", "blue", "filter", "alpha" items and
// colour identifiers. An empty colour is black with filter 0.
Colour parse_colour();
inline void parse_colour(Colour& colour) { colour = parse_colour(); }

// After "colour_map" or "color_map": "{", a colour map identifier (shared)
// or bracketed entries, "}".
ColourMapPtr parse_colour_map();

// The colours that follow a checker (minimum 2) or hexagon (minimum 3)
// keyword, padded with blue, green and red up to the minimum. None when no
// colour is given and the minimum is 0.
ColourMapPtr parse_colour_list(int minimum_count);

// Tokens that start a float-or-vector value: "clock", "-", a float
// identifier or constant, "<", "(", "+", a vector identifier, "version",
// "x", "y", "z".
bool starts_float_or_vector(int token_id);
// Tokens that start a bare float: "clock", "-", a float identifier or
// constant, "(", "+", "version".
bool starts_float(int token_id);

}  // namespace orv
