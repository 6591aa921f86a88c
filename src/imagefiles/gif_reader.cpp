#include "imagefiles/gif_reader.h"

#include <vector>

#include "imagefiles/picture_input.h"

namespace orv {

namespace {

constexpr int MAX_CODES = 4096;  // 12-bit codes
constexpr int MAX_CODE_SIZE = 12;

// The LZW decoder of one image. Codes are read least significant bit
// first from data sub-blocks; each code's string is produced through a
// stack, last byte first.
class GifDecoder {
public:
    GifDecoder(PictureInput& in, Image& image, const char* file)
        : in_(in), image_(image), file_(file), scratch_(static_cast<size_t>(image.width)) {}

    void decode();

private:
    int byte() {
        const int b = in_.byte();
        if (b < 0) picture_failure("Premature End Of File reading GIF image\n");
        return b;
    }

    // The next byte of the image data, reading a new sub-block when the
    // current one is used up.
    int data_byte() {
        while (bytes_left_ == 0) bytes_left_ = byte();
        --bytes_left_;
        return byte();
    }

    int next_code() {
        if (bits_left_ == 0) {
            current_byte_ = data_byte();
            bits_left_ = 8;
        }
        unsigned r = static_cast<unsigned>(current_byte_) >> (8 - bits_left_);
        while (bits_left_ < code_size_) {
            current_byte_ = data_byte();
            r |= static_cast<unsigned>(current_byte_) << bits_left_;
            bits_left_ += 8;
        }
        bits_left_ -= code_size_;
        return static_cast<int>(r & ((1u << code_size_) - 1));
    }

    void output_pixel(int value);
    void store_line(int length);

    PictureInput& in_;
    Image& image_;
    const char* file_;
    std::vector<unsigned char> scratch_;  // lines beyond the picture's height
    int next_line_ = 0;
    int column_ = 0;

    int code_size_ = 0;
    int bits_left_ = 0;
    int bytes_left_ = 0;
    int current_byte_ = 0;
};

unsigned char* line_of(Image& image, int line, std::vector<unsigned char>& scratch) {
    return line < image.height ? image.row(line) : scratch.data();
}

void GifDecoder::output_pixel(int value) {
    if (image_.width <= 0) return;
    // Minimum code sizes above 8 have literals no palette holds; kept in a
    // byte they would pass for small indices.
    if (value > 255) picture_failure("Error - GIF Image Map Colour out of range\n");
    line_of(image_, next_line_, scratch_)[column_] = static_cast<unsigned char>(value);
    if (++column_ == image_.width) store_line(column_);
}

// A decoded line is complete: every index must lie within the palette.
void GifDecoder::store_line(int length) {
    if (next_line_ < image_.height) {
        const unsigned char* line = image_.row(next_line_);
        for (int i = 0; i < length; ++i)
            if (line[i] >= image_.colour_map_size) picture_failure("Error - GIF Image Map Colour out of range\n");
    }
    ++next_line_;
    column_ = 0;
}

void GifDecoder::decode() {
    const int initial_size = byte();
    // A minimum code size outside 2..9 leaves the picture as it was cleared.
    if (initial_size < 2 || initial_size > 9) return;
    const int clear_code = 1 << initial_size;
    const int end_code = clear_code + 1;
    const int first_free = clear_code + 2;
    code_size_ = initial_size + 1;
    int next_slot = first_free;
    int top_slot = 1 << code_size_;

    std::vector<unsigned char> stack(MAX_CODES);
    std::vector<unsigned char> suffix(MAX_CODES);
    std::vector<uint16_t> prefix(MAX_CODES);
    int old_code = 0;
    int first_char = 0;
    long bad_codes = 0;

    for (;;) {
        int c = next_code();
        if (c == end_code) break;
        if (c == clear_code) {
            code_size_ = initial_size + 1;
            next_slot = first_free;
            top_slot = 1 << code_size_;
            do c = next_code();
            while (c == clear_code);
            if (c == end_code) break;
            if (c >= next_slot) c = 0;
            old_code = first_char = c;
            output_pixel(c);
            continue;
        }
        int code = c;
        int sp = 0;
        if (code >= next_slot) {
            if (code > next_slot) ++bad_codes;
            code = old_code;
            stack[sp++] = static_cast<unsigned char>(first_char);
        }
        // A string is never longer than the table; a longer chain can only
        // come from a damaged file whose codes point at each other.
        while (code >= first_free) {
            if (sp >= MAX_CODES - 1) picture_failure("Invalid GIF file format: %s\n", file_);
            stack[sp++] = suffix[static_cast<size_t>(code)];
            code = prefix[static_cast<size_t>(code)];
        }
        if (code > 255) output_pixel(code);  // a literal beyond every palette
        stack[sp++] = static_cast<unsigned char>(code);
        if (next_slot < top_slot) {
            suffix[static_cast<size_t>(next_slot)] = static_cast<unsigned char>(code);
            prefix[static_cast<size_t>(next_slot)] = static_cast<uint16_t>(old_code);
            ++next_slot;
            old_code = c;
            first_char = code;
        }
        if (next_slot >= top_slot && code_size_ < MAX_CODE_SIZE) {
            top_slot <<= 1;
            ++code_size_;
        }
        while (sp > 0) output_pixel(stack[static_cast<size_t>(--sp)]);
    }
    if (column_ > 0) store_line(column_);
    (void)bad_codes;  // counted only: such codes decode as the repeated-string case
}

void read_colour_table(PictureInput& in, std::vector<ImageColour>& table, int entries) {
    table.assign(static_cast<size_t>(entries), ImageColour{});
    unsigned char rgb[3];
    for (ImageColour& c : table) {
        if (!in.read(rgb, 3)) picture_failure("Premature End Of File reading GIF image\n");
        c.red = rgb[0];
        c.green = rgb[1];
        c.blue = rgb[2];
    }
}

}  // namespace

void read_gif_image(Image& image, const std::string& name, const PictureAccess& access) {
    const char* file = name.c_str();
    PictureInput in;
    if (!in.open(name, access)) picture_open_failure("GIF", name);
    auto byte = [&] {
        const int b = in.byte();
        if (b < 0) picture_failure("Premature End Of File reading GIF image\n");
        return b;
    };

    unsigned char head[13];
    for (unsigned char& b : head) b = static_cast<unsigned char>(byte());
    const bool signature = head[0] == 'G' && head[1] == 'I' && head[2] == 'F' && head[3] >= '0' && head[3] <= '9' &&
                           head[4] >= '0' && head[4] <= '9' && head[5] >= 'A' && head[5] <= 'z';
    if (!signature) picture_failure("Invalid GIF file format: %s\n", file);
    if (!(head[10] & 0x80)) picture_failure("Invalid GIF file format: %s\n", file);
    std::vector<ImageColour> table;
    read_colour_table(in, table, 1 << ((head[10] & 7) + 1));

    for (;;) {
        const int block = byte();
        if (block == '!') {
            byte();  // label
            for (int length = byte(); length > 0; length = byte())
                if (!in.skip(static_cast<uint64_t>(length))) picture_failure("Premature End Of File reading GIF image\n");
            continue;
        }
        if (block != ',') return;  // the trailer, or anything else, ends the file

        unsigned char descriptor[9];
        for (unsigned char& b : descriptor) b = static_cast<unsigned char>(byte());
        if (descriptor[8] & 0x40) picture_failure_stderr("Error!  Can't deal with interlaced GIF files.");
        if (descriptor[8] & 0x80) read_colour_table(in, table, 1 << ((descriptor[8] & 7) + 1));

        image.colour_map = std::move(table);
        image.colour_map_size = static_cast<int>(image.colour_map.size());
        // A code of at least 3 bits gives at most a table's length of
        // pixels, so a file far too short for the size it gives is damaged,
        // and that size is not allocated.
        const int width = little_u16(descriptor + 4), height = little_u16(descriptor + 6);
        const uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
        const uint64_t most_codes = in.remaining() * 8 / 3 + 1;
        if (pixels <= static_cast<uint64_t>(MAX_PICTURE_PIXELS) && pixels / MAX_CODES > most_codes)
            picture_failure("Invalid GIF file format: %s\n", file);
        if (!allocate_picture(image, width, height))
            picture_failure("Cannot allocate memory for picture\n");
        GifDecoder(in, image, file).decode();
        return;
    }
}

}  // namespace orv
