#pragma once
// PNG pictures for maps and height fields, through libpng: every colour
// type and bit depth, interlaced or not.
//
// - Palette pictures keep their palette (a tRNS alpha a becomes the entry's
//   filter 255 - a), so "use_index", material maps and "filter" work on
//   the indices as for GIF pictures.
// - Grey, grey with alpha, RGB and RGBA pictures become true-colour rows.
//   16-bit samples are rounded to 8 bits for the colours; grey pictures
//   (any depth, scaled to 0..65535) and 16-bit RGB pictures (their red
//   samples) also keep a 16-bit height plane for height fields.
// - An alpha channel, or a tRNS colour, becomes the filter plane: filter
//   255 - alpha (255 where a pixel has the transparent colour).
// A file that cannot be opened, ends early or that libpng refuses ends the
// run with a message that names it.
#include <string>

#include "texture/image.h"

namespace orv {

void read_png_image(Image& image, const std::string& name, const PictureAccess& access = {});

}  // namespace orv
