#include "imagefiles/targa_reader.h"

#include <vector>

#include "imagefiles/picture_input.h"
#include "imagefiles/targa_output.h"

namespace orv {

ImageColour convert_targa_pixel(const unsigned char* b, int count) {
    ImageColour c;
    switch (count) {
        case 1:
            c.red = c.green = c.blue = b[0];
            break;
        case 2:
            // Red sits in bits 2 to 6 of the high byte; doubling moves it to the top of eight
            // bits, so full red gives 0x7C * 2 = 248, not 255.
            c.red = static_cast<uint16_t>((b[1] & 0x7C) * 2);
            // Green is split across the bytes: its two upper bits come from b[1], its three lower
            // bits from b[0]. With b[1] = 3 and b[0] = 0xE0 this is (24 | 7) * 8 = 248.
            c.green = static_cast<uint16_t>((((b[1] & 3) * 8) | ((b[0] & 0xE0) / 32)) * 8);
            c.blue = static_cast<uint16_t>((b[0] & 0x1F) * 8);
            c.filter = (b[1] & 0x80) ? 255 : 0;
            break;
        case 3:
            c.red = b[2];
            c.green = b[1];
            c.blue = b[0];
            break;
        case 4:
            c.red = b[2];
            c.green = b[1];
            c.blue = b[0];
            c.filter = b[3];
            break;
        default:
            picture_failure_stderr("Bad pixelsize in Targa color\n");
    }
    return c;
}

namespace {

// Where decoded pixels go: along each row, rows in file order (top row
// first or bottom row first).
class TargaPixelSink {
public:
    TargaPixelSink(Image& image, bool top_first, int bytes_per_pixel)
        : image_(image), top_first_(top_first), bytes_per_pixel_(bytes_per_pixel) {}

    bool full() const { return rows_done_ >= image_.height; }

    void store(const unsigned char* bytes) {
        // The last packet may hold more pixels than the picture has left; the surplus is dropped
        // here instead of being written past the last row.
        if (full()) return;
        // With height 10 and the bottom row first, the first file row goes to row 9 and the last
        // to row 0.
        const int r = top_first_ ? rows_done_ : image_.height - 1 - rows_done_;
        unsigned char* row = image_.row(r);
        if (image_.has_palette()) {
            row[column_] = bytes[0];
        } else {
            const ImageColour c = convert_targa_pixel(bytes, bytes_per_pixel_);
            row[column_] = static_cast<unsigned char>(c.red);
            // A row holds its red bytes, then the green, then the blue, so with width 100 the
            // pixel in column 5 fills bytes 5, 105 and 205. The filter value is not stored.
            row[image_.width + column_] = static_cast<unsigned char>(c.green);
            row[2 * image_.width + column_] = static_cast<unsigned char>(c.blue);
        }
        if (++column_ >= image_.width) {
            column_ = 0;
            ++rows_done_;
        }
    }

private:
    Image& image_;
    bool top_first_;
    int bytes_per_pixel_;
    int rows_done_ = 0;
    int column_ = 0;
};

}  // namespace

void read_targa_image(Image& image, const std::string& name, const PictureAccess& access) {
    const char* file = name.c_str();
    PictureInput in;
    if (!in.open(name, access)) picture_open_failure("Targa", name);

    unsigned char header[TARGA_HEADER_SIZE];
    if (!in.read(header, sizeof header)) picture_failure_stderr("Error reading header of Targa image: %s\n", file);
    const int id_length = header[0];
    const int type = header[2];
    const int map_length = little_u16(header + 5);
    const int map_entry_bits = header[7];
    const int width = little_u16(header + 12);
    const int height = little_u16(header + 14);
    const int depth = header[16];
    const bool top_first = (header[17] & 0x20) != 0;
    // Whole bytes per value: 15-bit colours take two bytes like 16-bit ones.
    const int bytes_per_pixel = (depth + 7) / 8;
    const int bytes_per_entry = (map_entry_bits + 7) / 8;

    bool compressed;
    switch (type) {
        case 1: case 2: case 3: compressed = false; break;
        case 9: case 10: compressed = true; break;
        default: picture_failure_stderr("Image file %s is an unsupported Targa type: %d\n", file, type);
    }

    if (id_length != 0 && !in.skip(static_cast<uint64_t>(id_length)))
        picture_failure_stderr("reading identification field of %s\n", file);

    image.colour_map_size = map_length;
    image.colour_map.clear();
    if (map_length != 0) {
        if (depth != 8) picture_failure_stderr("Can't support %d bits in a color map index\n", bytes_per_pixel * 8);
        // An entry is converted as one pixel: wider entries are no colour.
        if (bytes_per_entry < 1 || bytes_per_entry > 4) picture_failure_stderr("Bad pixelsize in Targa color\n");
        if (static_cast<uint64_t>(map_length) * static_cast<uint64_t>(bytes_per_entry) > in.remaining())
            picture_failure_stderr("Premature EOF in image file: %s\n", file);
        image.colour_map.resize(static_cast<size_t>(map_length));
        unsigned char entry[4];
        for (ImageColour& c : image.colour_map) {
            if (!in.read(entry, static_cast<size_t>(bytes_per_entry)))
                picture_failure_stderr("Premature EOF in image file: %s\n", file);
            c = convert_targa_pixel(entry, bytes_per_entry);
        }
    }
    if (bytes_per_pixel < 1 || bytes_per_pixel > 4) picture_failure_stderr("Bad pixelsize in Targa color\n");

    // The file must be able to hold the picture before it is allocated: a
    // run packet covers at most 128 pixels.
    const uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    const uint64_t least_data = compressed ? (pixels + 127) / 128 * (1 + static_cast<uint64_t>(bytes_per_pixel))
                                           : pixels * static_cast<uint64_t>(bytes_per_pixel);
    if (least_data > in.remaining()) picture_failure_stderr("Premature EOF in image file: %s\n", file);
    if (!allocate_picture(image, width, height)) picture_failure("Cannot allocate memory for image: %s\n", file);
    if (pixels == 0) return;  // an empty picture has no pixel data

    TargaPixelSink sink(image, top_first, bytes_per_pixel);
    unsigned char pixel[4];
    auto read_pixel = [&] {
        if (!in.read(pixel, static_cast<size_t>(bytes_per_pixel)))
            picture_failure_stderr("Premature EOF in image file: %s\n", file);
    };
    if (!compressed) {
        // A row of the file at a time.
        std::vector<unsigned char> row(static_cast<size_t>(width) * static_cast<size_t>(bytes_per_pixel));
        while (!sink.full()) {
            if (!in.read(row.data(), row.size())) picture_failure_stderr("Premature EOF in image file: %s\n", file);
            for (size_t i = 0; i < row.size(); i += static_cast<size_t>(bytes_per_pixel)) sink.store(&row[i]);
        }
        return;
    }
    while (!sink.full()) {
        const int c = in.byte();
        if (c < 0) picture_failure_stderr("Premature EOF in image file: %s\n", file);
        const int count = (c & 0x7F) + 1;
        if (c & 0x80) {
            read_pixel();
            for (int i = 0; i < count; ++i) sink.store(pixel);
        } else {
            for (int i = 0; i < count; ++i) {
                read_pixel();
                sink.store(pixel);
            }
        }
    }
}

void TargaOutput::read_image(Image& image, const std::string& name) { read_targa_image(image, name); }

}  // namespace orv
