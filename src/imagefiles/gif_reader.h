#pragma once
// GIF pictures (GIF87a and GIF89a) for maps and height fields: the first
// image of the file as a palette picture.
#include <string>

#include "texture/image.h"

namespace orv {

// Fills the picture of the image from the file; every error ends the run.
// Interlaced images are refused. An image with a local colour table takes
// its colours from that table.
void read_gif_image(Image& image, const std::string& name, const PictureAccess& access = {});

}  // namespace orv
