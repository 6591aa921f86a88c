#pragma once
// The picture-based texture syntax: "image_map" in pigments, "bump_map" in
// normals, "material_map" textures, and the picture clause that loads
// their pictures at once ("gif", "pot", "dump", "iff", "tga", "png" and a
// string).
#include "texture/image.h"
#include "texture/texture.h"

namespace orv {

// Bits of parse_map_file's allowed set besides the file types: an
// orientation vector (or a map type number) may come before the file type.
constexpr int MAP_ORIENTATION_ALLOWED = 32;
// Image, bump and material maps: gif, dump, iff, tga, png and the
// orientation.
constexpr int MAP_FILE_TYPES = GIF_FILE | DUMP_FILE | IFF_FILE | TGA_FILE | PNG_FILE | MAP_ORIENTATION_ALLOWED;
// Height fields: gif, pot, tga and png, no orientation.
constexpr int HEIGHT_FIELD_FILE_TYPES = GIF_FILE | POT_FILE | TGA_FILE | PNG_FILE;

// A new image read from the file the tokens name; a type outside the
// allowed set is the error "File type not supported here" once it is read.
ImagePtr parse_map_file(int allowed);

// After "image_map" and "bump_map": the block, with its picture and
// mapping options. The pigment or normal becomes an image or bump map.
void parse_image_map(Pigment& pigment);
void parse_bump_map(NormalModifier& normal);

// After "material_map" (inside a texture block): the block with its
// picture, mapping options and the textures the picture chooses among.
TexturePtr parse_material_map();

}  // namespace orv
