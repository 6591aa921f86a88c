#include "imagefiles/dump_reader.h"

#include <vector>

#include "imagefiles/picture_input.h"

namespace orv {

void read_dump_image(Image& image, const std::string& name, const PictureAccess& access) {
    const char* file = name.c_str();
    PictureInput in;
    if (!in.open(name, access)) picture_open_failure("dump", name);
    unsigned char header[4];
    if (!in.read(header, sizeof header)) picture_failure("Cannot open dump file %s: it ends inside its header\n", file);
    const int width = little_u16(header);
    const int height = little_u16(header + 2);

    image.colour_map_size = 0;
    image.colour_map.clear();
    if (!allocate_picture(image, width, height)) picture_failure("Cannot allocate memory for picture: %s\n", file);

    // A record: its line number, then the red, green and blue planes.
    std::vector<unsigned char> planes(static_cast<size_t>(width) * 3);
    for (;;) {
        const int low = in.byte();
        if (low < 0) break;
        const int high = in.byte();
        if (high < 0 || !in.read(planes.data(), planes.size()))
            picture_failure("Premature EOF in image file: %s\n", file);
        const int line = low | (high << 8);
        if (line < height) std::copy(planes.begin(), planes.end(), image.row(line));
    }
}

}  // namespace orv
