#pragma once
// The picture-based texture syntax: "image_map" in pigments, "bump_map" in
// normals, "material_map" textures, and the picture clause that loads
// their pictures at once ("gif", "pot", "dump", "iff", "tga", "png" and a
// string).
#include "texture/image.h"
#include "texture/texture.h"

namespace orv {

// What a picture clause accepts: its file types, and whether an orientation
// vector (or a map type number) may come before the file type.
struct MapFileTypes {
    PictureTypes types;
    bool orientation;
};
// Image, bump and material maps: gif, dump, iff, tga, png and the
// orientation.
constexpr MapFileTypes MAP_FILE_TYPES{
    PictureType::gif | PictureType::dump | PictureType::iff | PictureType::tga | PictureType::png, true};
// Height fields: gif, pot, tga and png, no orientation.
constexpr MapFileTypes HEIGHT_FIELD_FILE_TYPES{PictureType::gif | PictureType::pot | PictureType::tga | PictureType::png, false};

}  // namespace orv
