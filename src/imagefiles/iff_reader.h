#pragma once
// IFF ILBM pictures for maps: palette pictures of up to 8 planes,
// hold-and-modify pictures and 24-plane true-colour pictures, stored as is
// or ByteRun1-compressed.
#include <string>

#include "texture/image.h"

namespace orv {

// Fills the picture of the image from the file; every error ends the run.
// A 24-plane pixel takes red from planes 0-7, green from 8-15 and blue from
// 16-23, the order ILBM writers use.
void read_iff_image(Image& image, const std::string& name, const PictureAccess& access = {});

}  // namespace orv
