#pragma once
// Dump files read whole as pictures for maps: true colour, each row placed
// by the line number its record carries.
#include <string>

#include "texture/image.h"

namespace orv {

// Fills the picture of the image from the file; every error ends the run.
// Rows the file holds no record for stay black.
void read_dump_image(Image& image, const std::string& name, const PictureAccess& access = {});

}  // namespace orv
