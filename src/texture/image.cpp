#include "texture/image.h"

#include "core/record_allocation.h"

namespace orv {

ImagePtr create_image() { return allocate_record<Image>("image file"); }

bool allocate_picture(Image& image, int width, int height) {
    if (width < 0 || height < 0) return false;
    // Widening to 64 bits before multiplying keeps two large sizes from overflowing int.
    if (int64_t{width} * height > MAX_PICTURE_PIXELS) return false;
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * (image.has_palette() ? 1 : 3);
    // calloc: a large picture's pages cost nothing until they are written.
    void* p = std::calloc(bytes > 0 ? bytes : 1, 1);
    if (!p) return false;
    // The old pixels are released only now, so a failed call leaves the image as it was.
    image.pixels.reset(static_cast<unsigned char*>(p));
    image.width = width;
    image.height = height;
    image.width_real = width;
    image.height_real = height;
    return true;
}

}  // namespace orv
