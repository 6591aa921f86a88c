#include "scene/shape_parser.h"

#include <array>

#include "scene/keywords.h"
#include "scene/scene_reader.h"
#include "scene/tokenizer.h"

namespace orv {
namespace {

struct ShapeEntry {
    int token_id;
    ShapeParseRoutine routine;
};

// One entry per shape kind of the scene language.
constexpr std::array<ShapeEntry, 16> SHAPE_TABLE{{
    {TOKEN_SPHERE, &SceneReader::parse_sphere},
    {TOKEN_PLANE, &SceneReader::parse_plane},
    {TOKEN_BOX, &SceneReader::parse_box},
    {TOKEN_QUADRIC, &SceneReader::parse_quadric},
    {TOKEN_CONE, &SceneReader::parse_cone},
    {TOKEN_CYLINDER, &SceneReader::parse_cylinder},
    {TOKEN_DISC, &SceneReader::parse_disc},
    {TOKEN_TRIANGLE, &SceneReader::parse_triangle},
    {TOKEN_SMOOTH_TRIANGLE, &SceneReader::parse_smooth_triangle},
    {TOKEN_BICUBIC_PATCH, &SceneReader::parse_bicubic_patch},
    {TOKEN_HEIGHT_FIELD, &SceneReader::parse_height_field},
    {TOKEN_POLY, &SceneReader::parse_poly_block},
    {TOKEN_CUBIC, &SceneReader::parse_cubic_block},
    {TOKEN_QUARTIC, &SceneReader::parse_quartic_block},
    {TOKEN_TORUS, &SceneReader::parse_torus},
    {TOKEN_BLOB, &SceneReader::parse_blob},
}};

}  // namespace

ShapeParseRoutine shape_parse_routine(int token_id) {
    for (const ShapeEntry& entry : SHAPE_TABLE)
        if (entry.token_id == token_id) return entry.routine;
    return nullptr;
}

ObjectPtr SceneReader::parse_shape(int token_id) {
    if (ShapeParseRoutine routine = shape_parse_routine(token_id)) return (this->*routine)();
    tokenizer.unget_token();
    return nullptr;
}

}  // namespace orv
