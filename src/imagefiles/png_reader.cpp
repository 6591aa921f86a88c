#include "imagefiles/png_reader.h"

#include <png.h>
#include <sys/stat.h>

#include <cstdio>
#include <new>
#include <vector>

#include "imagefiles/picture_input.h"
#include "imagefiles/png_rows.h"

namespace orv {

namespace {

// Scales 0..65535 to 0..255, rounding to the nearest value; 32767 is half the divisor. So 128
// gives 0, 129 gives 1 and 65535 gives 255, and the largest sum still fits in 32 bits.
unsigned char byte_of_16(unsigned v) { return static_cast<unsigned char>((v * 255u + 32767u) / 65535u); }

// How the rows of one file become the picture's planes.
struct RowLayout {
    int channels = 1;        // samples per pixel in a row
    int sample_bytes = 1;    // 2 for 16-bit samples, high byte first
    bool grey = false;
    bool palette = false;
    bool alpha = false;      // the last sample of a pixel is alpha
    bool transparent_colour = false;
    unsigned transparent[3] = {0, 0, 0};  // at the rows' depth

    unsigned sample(const unsigned char* row, int x, int channel) const {
        // For 16-bit RGB, channel 1 of pixel 2 starts at byte (2 * 3 + 1) * 2 = 14.
        const unsigned char* p = row + (static_cast<size_t>(x) * channels + channel) * sample_bytes;
        return sample_bytes == 2 ? static_cast<unsigned>(big_u16(p)) : *p;
    }
    unsigned char byte(unsigned v) const { return sample_bytes == 2 ? byte_of_16(v) : static_cast<unsigned char>(v); }
    // Multiplying by 257 repeats the byte in both halves, so 0xAB becomes 0xABAB and 255 becomes
    // exactly 65535.
    uint16_t wide(unsigned v) const { return static_cast<uint16_t>(sample_bytes == 2 ? v : v * 257u); }
};

// A true-colour row is stored as all reds, then all greens, then all blues: at width 4, pixel 1
// goes to out[1], out[5] and out[9]. The filter plane must already be allocated when the layout
// has alpha or a transparent colour; an empty height plane means that none is kept.
void store_row(Image& image, const RowLayout& l, const unsigned char* in, int r) {
    unsigned char* out = image.row(r);
    const int w = image.width;
    for (int x = 0; x < w; ++x) {
        const size_t at = image.pixel_index(x, r);
        if (l.palette) {
            out[x] = in[x];
            continue;
        }
        const unsigned red = l.sample(in, x, 0);
        const unsigned green = l.grey ? red : l.sample(in, x, 1);
        const unsigned blue = l.grey ? red : l.sample(in, x, 2);
        out[x] = l.byte(red);
        out[w + x] = l.byte(green);
        out[2 * w + x] = l.byte(blue);
        if (!image.height_plane.empty()) image.height_plane[at] = l.wide(red);
        if (l.alpha) {
            image.filter_plane[at] = static_cast<unsigned char>(255 - l.byte(l.sample(in, x, l.channels - 1)));
        } else if (l.transparent_colour) {
            // Compared at the depth of the rows, before rounding, so a 16-bit colour that merely
            // rounds to the same bytes is not taken for the transparent one.
            const bool clear = red == l.transparent[0] && green == l.transparent[1] && blue == l.transparent[2];
            image.filter_plane[at] = clear ? 255 : 0;
        }
    }
}

// Gives 0 when the size cannot be found, which leaves only the 64 extra bytes in the size test of
// read_png_image.
uint64_t file_size(std::FILE* f) {
    struct stat info;
    return ::fstat(::fileno(f), &info) == 0 && info.st_size > 0 ? static_cast<uint64_t>(info.st_size) : 0;
}

// A 1, 2 or 4-bit grey value as the 8-bit value libpng scales it to.
unsigned scaled_grey(unsigned v, int depth) { return depth < 8 ? v * 255u / ((1u << depth) - 1u) : v; }

}  // namespace

void read_png_image(Image& image, const std::string& name, const PictureAccess& access) {
    const char* file = name.c_str();
    FilePtr stream = access.files.open(name, "rb");
    if (!stream) picture_open_failure("PNG", name);

    PngRowSource source;
    // libpng reports a file that ends early as a read error.
    auto failed = [&] {
        if (std::feof(stream.get()) || std::ferror(stream.get()))
            picture_failure_stderr("Premature EOF in image file: %s\n", file);
        picture_failure_stderr("Bad PNG file %s: %s\n", file, source.message().c_str());
    };
    if (!source.start(stream.get())) failed();
    if (!source.prepare(PngRowSource::PACK_TO_BYTES | PngRowSource::GREY_TO_8_BITS | PngRowSource::ALL_PASSES))
        failed();

    const PngHeader& h = source.header();
    RowLayout l;
    switch (h.colour_type) {
        case PNG_COLOR_TYPE_PALETTE: l.palette = true; break;
        case PNG_COLOR_TYPE_GRAY: l.grey = true; break;
        case PNG_COLOR_TYPE_GRAY_ALPHA: l.grey = l.alpha = true; l.channels = 2; break;
        case PNG_COLOR_TYPE_RGB: l.channels = 3; break;
        case PNG_COLOR_TYPE_RGB_ALPHA: l.alpha = true; l.channels = 4; break;
        default: picture_failure_stderr("Bad PNG file %s: unknown colour type %d\n", file, h.colour_type);
    }
    l.sample_bytes = h.bit_depth == 16 ? 2 : 1;
    if (source.has_transparent_colour() && !l.palette && !l.alpha) {
        l.transparent_colour = true;
        const uint16_t* t = source.transparent_rgb();
        if (l.grey) {
            const unsigned g = scaled_grey(source.transparent_grey(), h.bit_depth);
            l.transparent[0] = l.transparent[1] = l.transparent[2] = g;
        } else {
            l.transparent[0] = t[0];
            l.transparent[1] = t[1];
            l.transparent[2] = t[2];
        }
    }
    if (h.width > static_cast<uint32_t>(PNG_MAX_SIDE) || h.height > static_cast<uint32_t>(PNG_MAX_SIDE) ||
        uint64_t{h.width} * h.height > static_cast<uint64_t>(MAX_PICTURE_PIXELS))
        picture_failure("Cannot allocate memory for image: %s\n", file);
    const int width = static_cast<int>(h.width);
    const int height = static_cast<int>(h.height);
    const size_t row_bytes = static_cast<size_t>(width) * l.channels * l.sample_bytes;
    if (source.row_bytes() != row_bytes)
        picture_failure_stderr("Bad PNG file %s: unexpected row size\n", file);
    // The file must be able to hold the picture before it is allocated:
    // deflate packs at most 1032 bytes into one, and each row of the
    // picture data has a filter byte before its packed samples.
    const uint64_t packed_row = (static_cast<uint64_t>(width) * l.channels * h.bit_depth + 7) / 8;
    if (static_cast<uint64_t>(height) * (packed_row + 1) > (file_size(stream.get()) + 64) * 1032)
        picture_failure_stderr("Premature EOF in image file: %s\n", file);

    image.colour_map.clear();
    image.colour_map_size = 0;
    if (l.palette) {
        if (source.palette().empty()) picture_failure_stderr("Bad PNG file %s: no palette\n", file);
        for (const PngPaletteEntry& e : source.palette())
            image.colour_map.push_back({e.red, e.green, e.blue, static_cast<uint16_t>(255 - e.alpha)});
        image.colour_map_size = static_cast<int>(image.colour_map.size());
    }
    if (!allocate_picture(image, width, height)) picture_failure("Cannot allocate memory for image: %s\n", file);

    // The file's rows: one at a time, or the whole picture for an
    // interlaced file, whose passes each fill some pixels of every row.
    const int passes = source.passes();
    std::vector<unsigned char> rows;
    try {
        const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
        if (l.alpha || l.transparent_colour) image.filter_plane.assign(pixels, 0);
        if (!l.palette && (l.grey || l.sample_bytes == 2)) image.height_plane.assign(pixels, 0);
        rows.assign(row_bytes * (passes > 1 ? static_cast<size_t>(height) : 1), 0);
    } catch (const std::bad_alloc&) {
        picture_failure("Cannot allocate memory for image: %s\n", file);
    }
    if (passes > 1) {
        for (int pass = 0; pass < passes; ++pass)
            for (int r = 0; r < height; ++r)
                if (!source.read_row(rows.data() + static_cast<size_t>(r) * row_bytes)) failed();
        for (int r = 0; r < height; ++r) store_row(image, l, rows.data() + static_cast<size_t>(r) * row_bytes, r);
    } else {
        for (int r = 0; r < height; ++r) {
            if (!source.read_row(rows.data())) failed();
            store_row(image, l, rows.data(), r);
        }
    }
}

}  // namespace orv
