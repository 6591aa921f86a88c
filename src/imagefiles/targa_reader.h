#pragma once
// Targa pictures for maps and height fields: true-colour, colour-mapped and
// grey pictures, uncompressed or run-length coded, stored either way up.
#include <string>

#include "texture/image.h"

namespace orv {

// Fills the picture of the image from the file; every error ends the run.
void read_targa_image(Image& image, const std::string& name, const PictureAccess& access = {});

// One Targa pixel or colour-map entry of 1 to 4 bytes (low byte first)
// as a colour; any other count ends the run ("Bad pixelsize in Targa color").
ImageColour convert_targa_pixel(const unsigned char* bytes, int count);

}  // namespace orv
