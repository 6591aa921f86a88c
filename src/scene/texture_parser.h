#pragma once
// Texture syntax: "texture" blocks (plain and layered, "tiles"), "pigment",
// "normal" and "finish" blocks, and the older flat syntax in which pigment,
// normal and finish items stand directly in a texture block (warned from
// language version 1.5). A block that starts from an existing record (a
// default or an identifier) modifies a copy, so declared values and defaults
// never change through their users.
//
// Pattern keywords join the syntax as their patterns join the renderer: a
// keyword whose pattern cannot be rendered yet is an "expected" error at
// that keyword, never a silently different picture. Accepted now: colour
// pigments, "image_map", "painted3" (which adds nothing), the normals
// "bump_map", "bumpy1", "bumpy2", "bumpy3" (which leave the normal as it
// is), every finish item, "tiles" and "material_map" (the picture-based
// blocks are read by scene/map_parser.cpp).
#include "texture/texture.h"

namespace orv {

// After "texture": one texture ("tiles" holds its own lists). Plain
// textures start from the parse's default texture (shared until changed).
TexturePtr parse_texture();

// After "pigment", "normal", "finish": modify the record in place or
// replace it (an identifier, or none given).
void parse_pigment(PigmentPtr& pigment);
void parse_normal(NormalPtr& normal);
void parse_finish(FinishPtr& finish);

// Whether the renderer can show a pigment pattern or a normal perturbation
// of this code; the parser accepts only those.
bool pigment_pattern_available(int type);
bool normal_pattern_available(int type);

}  // namespace orv
