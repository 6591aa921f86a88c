#pragma once
// Texture syntax: "texture" blocks (plain and layered, "tiles"), "pigment",
// "normal" and "finish" blocks, and the older flat syntax in which pigment,
// normal and finish items stand directly in a texture block (warned from
// language version 1.5). A block that starts from an existing record (a
// default or an identifier) modifies a copy, so declared values and defaults
// never change through their users.
//
// Every pigment pattern and normal perturbation is read here; the
// picture-based blocks ("image_map", "bump_map", "material_map") are read by
// scene/map_parser.cpp.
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

}  // namespace orv
