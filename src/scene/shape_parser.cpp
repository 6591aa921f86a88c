/*
 * Finds the syntax routine for a shape keyword in a fixed table and runs it. shape_parse_routine
 * is the bare lookup, and parse_shape adds the token handling around it. A shape becomes available
 * by adding one row that pairs its token with a routine taking no arguments.
 */
#include "scene/shape_parser.h"

#include <array>

#include "scene/keywords.h"
#include "scene/parser.h"
#include "scene/tokenizer.h"
#include "shapes/bicubic_patch.h"
#include "shapes/blob.h"
#include "shapes/box.h"
#include "shapes/cone.h"
#include "shapes/disc.h"
#include "shapes/height_field.h"
#include "shapes/plane.h"
#include "shapes/poly.h"
#include "shapes/quadric.h"
#include "shapes/sphere.h"
#include "shapes/torus.h"
#include "shapes/triangle.h"

namespace orv {
namespace {

struct ShapeEntry {
    int token_id;
    ShapeParseRoutine routine;
};

// The table holds routines without arguments, so these wrappers fix the argument of parse_poly: 3
// for a cubic, 4 for a quartic.
ObjectPtr parse_poly_block() { return parse_poly(0); }
ObjectPtr parse_cubic_block() { return parse_poly(3); }
ObjectPtr parse_quartic_block() { return parse_poly(4); }

// One entry per shape kind of the scene language.
constexpr std::array<ShapeEntry, 16> SHAPE_TABLE{{
    {TOKEN_SPHERE, parse_sphere},
    {TOKEN_PLANE, parse_plane},
    {TOKEN_BOX, parse_box},
    {TOKEN_QUADRIC, parse_quadric},
    {TOKEN_CONE, parse_cone},
    {TOKEN_CYLINDER, parse_cylinder},
    {TOKEN_DISC, parse_disc},
    {TOKEN_TRIANGLE, parse_triangle},
    {TOKEN_SMOOTH_TRIANGLE, parse_smooth_triangle},
    {TOKEN_BICUBIC_PATCH, parse_bicubic_patch},
    {TOKEN_HEIGHT_FIELD, parse_height_field},
    {TOKEN_POLY, parse_poly_block},
    {TOKEN_CUBIC, parse_cubic_block},
    {TOKEN_QUARTIC, parse_quartic_block},
    {TOKEN_TORUS, parse_torus},
    {TOKEN_BLOB, parse_blob},
}};

}  // namespace

ShapeParseRoutine shape_parse_routine(int token_id) {
    for (const ShapeEntry& entry : SHAPE_TABLE)
        if (entry.token_id == token_id) return entry.routine;
    return nullptr;
}

ObjectPtr parse_shape(int token_id) {
    if (ShapeParseRoutine routine = shape_parse_routine(token_id)) return routine();
    // Only a miss pushes the token back; on a hit the routine continues right after the keyword.
    current_parse().tokenizer.unget_token();
    return nullptr;
}

}  // namespace orv
