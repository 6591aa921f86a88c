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

}  // namespace orv
