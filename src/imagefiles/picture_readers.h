#pragma once
// The readers of every picture format, for the scene parser's table.
#include "texture/image.h"

namespace orv {

PictureReaders format_picture_readers();

}  // namespace orv
