#include "imagefiles/targa_output.h"


#include <filesystem>
#include <system_error>

namespace orv {

namespace {

// Header fields as this writer sets them.
constexpr unsigned char TRUE_COLOUR = 2;
constexpr unsigned char BITS_PER_PIXEL = 24;
constexpr unsigned char TOP_LEFT_ORIGIN = 0x20;

int read_u16(const unsigned char* p) { return p[0] + 256 * p[1]; }

void put_u16(unsigned char* p, int value) {
    p[0] = static_cast<unsigned char>(value % 256);
    p[1] = static_cast<unsigned char>(value / 256);
}

}  // namespace

int TargaOutput::open(const std::string& name, int& width_io, int& height_io, int buffer_size_in, int mode_in) {
    file_name = name;
    mode = mode_in;
    next_line = 0;
    switch (mode_in) {
    case OUTPUT_READ:
        return open_for_reading(name, width_io, height_io, buffer_size_in);
    case OUTPUT_WRITE:
        return open_for_writing(name, width_io, height_io, buffer_size_in);
    case OUTPUT_APPEND:
        return open_for_appending(name);
    default:
        return 1;
    }
}

namespace {

// Whether the 18 bytes are a header this writer could have written, and the
// bytes after it (data_length, negative when unknown, as for a pipe) fit in
// the picture it records: a partial picture has at most every line.
bool is_partial_picture(const unsigned char* header, long long data_length) {
    for (int i : {0, 1, 3, 4, 5, 6, 7, 8, 9})
        if (header[i] != 0) return false;  // no identification, no colour map, x origin 0
    if (header[2] != TRUE_COLOUR || header[16] != BITS_PER_PIXEL || header[17] != TOP_LEFT_ORIGIN) return false;
    const long long first_line = read_u16(header + 10);
    const long long file_width = read_u16(header + 12);
    const long long file_height = read_u16(header + 14);
    if (file_width == 0 || file_height == 0 || first_line >= file_height) return false;
    return data_length < 0 || data_length <= (file_height - first_line) * file_width * 3;
}

}  // namespace

// The header this writer makes for the render, and every line of it.
bool TargaOutput::holds_whole_picture(const std::string& name, int width_in, int height_in, int first,
                                      int last) const {
    unsigned char header[TARGA_HEADER_SIZE];
    const long long size = regular_file_start(name, header, sizeof header);
    if (size < TARGA_HEADER_SIZE || !is_partial_picture(header, size - TARGA_HEADER_SIZE)) return false;
    return read_u16(header + 12) == width_in && read_u16(header + 14) == height_in && read_u16(header + 10) == first &&
           size == TARGA_HEADER_SIZE + static_cast<long long>(last - first) * width_in * 3;
}

// The size comes from the header. A file that is missing or empty holds
// nothing to continue (0); one whose bytes are not a partial picture of this
// format is refused (OPEN_NOT_PARTIAL) so that it is not written over.
int TargaOutput::open_for_reading(const std::string& name, int& width_io, int& height_io, int buffer_size_in) {
    complete_length_ = -1;
    damaged_ = false;
    unsigned char header[TARGA_HEADER_SIZE];
    long long data_length = -1;
    const size_t got = stream_.open_to_continue(name, buffer_size_in, header, sizeof header, data_length);
    if (got == 0) return 0;
    if (got != sizeof header || !is_partial_picture(header, data_length)) {
        stream_.close();
        return OPEN_NOT_PARTIAL;
    }
    width = width_io = read_u16(header + 12);
    height = height_io = read_u16(header + 14);
    buffer_size = buffer_size_in;
    // Lines are numbered from the header's y origin, the first line the file
    // holds, so a file of a sub-rectangle continues where it stopped.
    first_row = next_line = read_u16(header + 10);
    complete_length_ = TARGA_HEADER_SIZE;
    return 1;
}

int TargaOutput::open_for_writing(const std::string& name, int width_in, int height_in, int buffer_size_in) {
    complete_length_ = -1;
    damaged_ = false;
    if (width_in < 0 || width_in > TARGA_MAX_SIDE || height_in < 0 || height_in > TARGA_MAX_SIDE) return 0;
    if (!stream_.open(name, "wb", buffer_size_in, stop_host())) return 0;
    width = width_in;
    height = height_in;
    buffer_size = buffer_size_in;

    unsigned char header[TARGA_HEADER_SIZE] = {};
    header[2] = TRUE_COLOUR;
    const int y_origin = first_row < 0 ? 0 : first_row;
    put_u16(header + 10, y_origin & 0xFFFF);
    put_u16(header + 12, width);
    put_u16(header + 14, height);
    header[16] = BITS_PER_PIXEL;
    header[17] = TOP_LEFT_ORIGIN;
    // Without a buffer the header reaches the file now; a full disk shows
    // here, before anything is rendered.
    if (!stream_.write(header, sizeof header) || (buffer_size == 0 && std::fflush(stream_.get()) != 0))
        write_failed_end();
    return 1;
}

// Keeps the size and buffer size of the read before. When that read stopped
// inside a line, the broken line is cut off first, so the appended lines
// follow the last complete one.
int TargaOutput::open_for_appending(const std::string& name) {
    if (damaged_ && complete_length_ >= 0) {
        std::error_code error;
        std::filesystem::resize_file(name, static_cast<std::uintmax_t>(complete_length_), error);
        if (error) return 0;
    }
    damaged_ = false;
    complete_length_ = -1;
    return stream_.open(name, "ab", buffer_size, stop_host()) ? 1 : 0;
}

void TargaOutput::write_line(const Colour* line, int) {
    if (!stream_.is_open() || width <= 0) return;
    bytes_.resize(static_cast<size_t>(width) * 3);
    unsigned char* p = bytes_.data();
    for (int x = 0; x < width; ++x) {
        *p++ = colour_byte(line[x].blue);
        *p++ = colour_byte(line[x].green);
        *p++ = colour_byte(line[x].red);
    }
    if (!stream_.write(bytes_.data(), bytes_.size()) || !stream_.finish_line()) write_failed_end();
}

int TargaOutput::read_line(Colour* line, int& line_number) {
    if (!stream_.is_open() || width <= 0) return LINE_DAMAGED;
    bytes_.resize(static_cast<size_t>(width) * 3);
    const size_t got = std::fread(bytes_.data(), 1, bytes_.size(), stream_.get());
    if (got == 0 && !std::ferror(stream_.get())) return LINE_END;
    if (got < bytes_.size()) {
        damaged_ = true;
        return LINE_DAMAGED;
    }
    const unsigned char* p = bytes_.data();
    for (int x = 0; x < width; ++x) {
        line[x].blue = byte_colour(p[0]);
        line[x].green = byte_colour(p[1]);
        line[x].red = byte_colour(p[2]);
        p += 3;
    }
    complete_length_ += static_cast<long>(bytes_.size());
    line_number = next_line++;
    return LINE_READ;
}

void TargaOutput::close() {
    const bool writing = mode != OUTPUT_READ;
    if (!stream_.close() && writing) set_close_failed();
}

}  // namespace orv
