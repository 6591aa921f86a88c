#include "imagefiles/iff_reader.h"

#include <cstring>
#include <vector>

#include "imagefiles/picture_input.h"

namespace orv {

namespace {

constexpr uint32_t HAM_MODE = 0x800;
constexpr int MAX_PLANES = 24;
constexpr int MAX_PALETTE = 256;  // rows keep one index byte per pixel

// Holds references to the input and the image, so both must outlive it. Its state is not reset
// between pictures: one reader serves one picture.
class IffReader {
public:
    IffReader(PictureInput& in, Image& image) : in_(in), image_(image) {}
    void read();

private:
    [[noreturn]] static void invalid() { picture_failure("Invalid IFF file\n"); }

    int byte() {
        const int b = in_.byte();
        if (b < 0) invalid();
        return b;
    }
    void read(unsigned char* out, size_t n) {
        if (!in_.read(out, n)) invalid();
    }
    void skip(uint64_t n) {
        if (!in_.skip(n)) invalid();
    }
    uint32_t u32() {
        unsigned char b[4];
        read(b, 4);
        return big_u32(b);
    }

    void read_header(uint32_t length);
    void read_palette(uint32_t length);
    void read_plane_row(unsigned char* out);
    void read_body();

    PictureInput& in_;
    Image& image_;
    bool have_header_ = false;
    // Only a masking value of 1 adds a plane, and each compression value but 0 is read as
    // ByteRun1.
    int width_ = 0, height_ = 0, planes_ = 0, masking_ = 0, compression_ = 0;
    int row_bytes_ = 0;
    int colour_count_ = 0;
    bool ham_ = false;
    std::vector<ImageColour> palette_;
    // Kept apart from palette_ being empty: a palette chunk without entries still sets it, and
    // each indexed pixel then fails as out of range.
    bool have_palette_ = false;
    ImageColour previous_;  // the hold-and-modify colour
};

void IffReader::read_header(uint32_t length) {
    if (length < 20) invalid();
    unsigned char b[20];
    read(b, sizeof b);
    skip(length - 20);
    width_ = big_u16(b);
    height_ = big_u16(b + 2);
    planes_ = b[8];
    masking_ = b[9];
    compression_ = b[10];
    // Pixel values are assembled in an int: more than 24 planes is no
    // picture this reader knows.
    if (planes_ > MAX_PLANES) invalid();
    colour_count_ = 1 << planes_;
    // A plane row is padded to whole 16-bit words: a width of 17 gives (17 + 15) / 16 * 2 = 4
    // bytes.
    row_bytes_ = (width_ + 15) / 16 * 2;
    have_header_ = true;
}

void IffReader::read_palette(uint32_t length) {
    const uint32_t count = length / 3;
    // Checked before the allocation, so a false length cannot ask for more entries than the rest
    // of the file could fill.
    if (count > in_.remaining() / 3) invalid();
    palette_.assign(count, ImageColour{});
    for (ImageColour& c : palette_) {
        unsigned char rgb[3];
        read(rgb, 3);
        c.red = rgb[0];
        c.green = rgb[1];
        c.blue = rgb[2];
    }
    skip(length - 3 * count);
    colour_count_ = static_cast<int>(count);
    have_palette_ = true;
    if (!palette_.empty()) previous_ = palette_[0];
}

// One plane row, stored as is or ByteRun1-compressed.
void IffReader::read_plane_row(unsigned char* out) {
    if (compression_ == 0) {
        read(out, static_cast<size_t>(row_bytes_));
        return;
    }
    int filled = 0;
    while (filled < row_bytes_) {
        // A control byte below 128 announces n + 1 literal bytes, one above 128 repeats the next
        // byte 257 - n times, and 128 does nothing: 2 takes three literals, 254 writes three
        // copies.
        const int n = byte();
        if (n < 128) {
            // A literal that passes the end of the row is read whole, its
            // excess dropped.
            for (int i = 0; i <= n; ++i) {
                const int b = byte();
                if (filled < row_bytes_) out[filled++] = static_cast<unsigned char>(b);
            }
        } else if (n > 128) {
            const int b = byte();
            for (int i = 0; i < 257 - n && filled < row_bytes_; ++i) out[filled++] = static_cast<unsigned char>(b);
        }
    }
}

void IffReader::read_body() {
    if (!have_header_) invalid();
    // 24 planes hold the colours themselves, whatever palette came with them.
    const bool true_colour = !have_palette_ || ham_ || planes_ == 24;
    image_.colour_map.clear();
    image_.colour_map_size = 0;
    if (!true_colour) {
        // The colour count may exceed the entries read (a header after the
        // palette): the missing entries are black.
        image_.colour_map_size = std::min(colour_count_, MAX_PALETTE);
        image_.colour_map = palette_;
        image_.colour_map.resize(static_cast<size_t>(image_.colour_map_size));
    }

    // A mask plane, when there is one, follows the colour planes of a row.
    const int stored_planes = planes_ + (masking_ == 1 ? 1 : 0);
    const uint64_t plane_rows = static_cast<uint64_t>(stored_planes) * static_cast<uint64_t>(height_);
    // ByteRun1 packs at most 128 bytes into two.
    const uint64_t least_row = compression_ == 0 ? static_cast<uint64_t>(row_bytes_) : (row_bytes_ + 127) / 128 * 2;
    // Refuses a picture the file cannot hold before memory is taken: 320 pixels by 200 rows in 5
    // compressed planes need at least 1000 * 2 bytes.
    if (plane_rows * least_row > in_.remaining()) invalid();
    // Without a single plane row the file holds nothing of its pixels, and
    // its size would not bound the picture it asks for.
    if (stored_planes == 0 && width_ > 0 && height_ > 0) invalid();
    std::vector<unsigned char> rows(static_cast<size_t>(stored_planes) * static_cast<size_t>(row_bytes_));
    if (!allocate_picture(image_, width_, height_)) picture_failure("Cannot allocate memory for picture\n");

    for (int y = 0; y < height_; ++y) {
        // The mask plane is read to keep the input in step; the pixel loop below stops at planes_
        // and ignores it.
        for (int p = 0; p < stored_planes; ++p) read_plane_row(rows.data() + static_cast<size_t>(p) * row_bytes_);
        unsigned char* row = image_.row(y);
        for (int k = 0; k < width_; ++k) {
            // The leftmost pixel is the high bit: k = 10 looks at byte 1 with mask 0x20.
            const int bit = 0x80 >> (k % 8);
            uint32_t v = 0;
            for (int p = 0; p < planes_; ++p)
                if (rows[static_cast<size_t>(p) * row_bytes_ + k / 8] & bit) v |= 1u << p;

            if (ham_) {
                // The bits above the low four choose between a palette colour and changing one
                // component of the colour held so far. For v = 0x2F, c is 2 and d is 15, so red
                // becomes 15 * 17 = 255 while green and blue stay.
                const uint32_t c = v >> 4;
                const uint16_t d = static_cast<uint16_t>(v & 0xF);
                if (c > 3) continue;
                switch (c) {
                    case 0:
                        // The palette itself is the limit here, since colour_map_size is 0 for
                        // these pictures.
                        if (d >= palette_.size()) picture_failure("Error - IFF Image Map Colour out of range\n");
                        previous_ = palette_[d];
                        break;
                    case 1: previous_.blue = static_cast<uint16_t>(d * 17); break;
                    case 2: previous_.red = static_cast<uint16_t>(d * 17); break;
                    default: previous_.green = static_cast<uint16_t>(d * 17); break;
                }
                row[k] = static_cast<unsigned char>(previous_.red);
                row[width_ + k] = static_cast<unsigned char>(previous_.green);
                row[2 * width_ + k] = static_cast<unsigned char>(previous_.blue);
            } else if (planes_ == 24) {
                row[k] = static_cast<unsigned char>(v & 0xFF);
                row[width_ + k] = static_cast<unsigned char>((v >> 8) & 0xFF);
                row[2 * width_ + k] = static_cast<unsigned char>((v >> 16) & 0xFF);
            } else {
                if (static_cast<int64_t>(v) >= image_.colour_map_size) {
                    // A picture without a palette has no colours but black.
                    if (true_colour && v == 0) continue;
                    picture_failure("Error - IFF Image Map Colour out of range\n");
                }
                row[k] = static_cast<unsigned char>(v);
            }
        }
    }
}

// Leaves only through the body chunk or a failure: a file that ends before its body fails on the
// next read, and chunks after the body are not looked at.
void IffReader::read() {
    for (;;) {
        unsigned char id[4];
        read(id, 4);
        const uint32_t length = u32();
        if (std::memcmp(id, "FORM", 4) == 0) {
            unsigned char type[4];
            read(type, 4);
            if (std::memcmp(type, "ILBM", 4) != 0) invalid();
            continue;  // the chunks inside follow directly
        }
        if (std::memcmp(id, "BODY", 4) == 0) {
            read_body();
            return;
        }
        if (std::memcmp(id, "BMHD", 4) == 0) {
            read_header(length);
        } else if (std::memcmp(id, "CMAP", 4) == 0) {
            read_palette(length);
        } else if (std::memcmp(id, "CAMG", 4) == 0) {
            if (length < 4) invalid();
            if (u32() & HAM_MODE) {
                ham_ = true;
                colour_count_ = 16;
            }
            skip(length - 4);
        } else {
            skip(length);
        }
        // Chunks are padded to an even length and the pad byte is not counted: a length of 5 takes
        // 6 bytes.
        if (length & 1) skip(1);
    }
}

}  // namespace

void read_iff_image(Image& image, const std::string& name, const PictureAccess& access) {
    PictureInput in;
    if (!in.open(name, access)) picture_open_failure("IFF", name);
    IffReader(in, image).read();
}

}  // namespace orv
