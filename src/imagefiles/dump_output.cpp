#include "imagefiles/dump_output.h"

#include <filesystem>
#include <system_error>


#include "imagefiles/dump_reader.h"

namespace orv {

namespace {

void put_u16(unsigned char* p, int value) {
    // Low byte first: 640 is stored as 0x80, 0x02. Bits above the sixteenth are dropped.
    p[0] = static_cast<unsigned char>(value & 0xFF);
    p[1] = static_cast<unsigned char>((value >> 8) & 0xFF);
}

}  // namespace

// The size in the header, and one record for every row.
bool DumpOutput::holds_whole_picture(const std::string& name, int width_in, int height_in, int first, int last) const {
    unsigned char header[DUMP_HEADER_SIZE];
    const long long size = regular_file_start(name, header, sizeof header);
    if (size < DUMP_HEADER_SIZE) return false;
    return (header[0] | (header[1] << 8)) == width_in && (header[2] | (header[3] << 8)) == height_in &&
           size == DUMP_HEADER_SIZE + static_cast<long long>(last - first) * (2 + 3LL * width_in);
}

int DumpOutput::open(const std::string& name, int& width_io, int& height_io, int buffer_size_in, int mode_in) {
    file_name = name;
    mode = mode_in;
    switch (mode_in) {
        case OUTPUT_READ: {
            // A missing or empty file holds nothing to continue (0); bytes
            // that cannot be a partial dump are refused (OPEN_NOT_PARTIAL)
            // so that they are not written over.
            complete_length_ = -1;
            damaged_ = false;
            unsigned char header[DUMP_HEADER_SIZE];
            long long data_length = -1;
            const size_t got = stream_.open_to_continue(name, buffer_size_in, header, sizeof header, data_length);
            if (got == 0) return 0;
            const int file_width = header[0] | (header[1] << 8);
            const int file_height = header[2] | (header[3] << 8);
            const long long most = static_cast<long long>(file_height) * (2 + 3LL * file_width);
            if (got != sizeof header || file_width == 0 || file_height == 0 || data_length > most) {
                stream_.close();
                return OPEN_NOT_PARTIAL;
            }
            width = width_io = file_width;
            height = height_io = file_height;
            buffer_size = buffer_size_in;
            complete_length_ = DUMP_HEADER_SIZE;
            return 1;
        }
        case OUTPUT_WRITE: {
            complete_length_ = -1;
            damaged_ = false;
            if (width_io < 0 || width_io > DUMP_MAX_SIDE || height_io < 0 || height_io > DUMP_MAX_SIDE) return 0;
            if (!stream_.open(name, "wb", buffer_size_in, stop_host())) return 0;
            width = width_io;
            height = height_io;
            buffer_size = buffer_size_in;
            unsigned char header[DUMP_HEADER_SIZE];
            put_u16(header, width);
            put_u16(header + 2, height);
            // Without a buffer the header reaches the file now; a full disk
            // shows here, before anything is rendered.
            if (!stream_.write(header, sizeof header) || (buffer_size == 0 && std::fflush(stream_.get()) != 0))
                write_failed_end();
            return 1;
        }
        case OUTPUT_APPEND: {
            // Keeps the size of the read before; a broken last record is cut
            // off so that the appended records follow the last complete one.
            if (damaged_ && complete_length_ >= 0) {
                std::error_code error;
                std::filesystem::resize_file(name, static_cast<std::uintmax_t>(complete_length_), error);
                if (error) return 0;
            }
            damaged_ = false;
            complete_length_ = -1;
            if (!stream_.open(name, "ab", buffer_size_in, stop_host())) return 0;
            buffer_size = buffer_size_in;
            return 1;
        }
        default:
            return 1;
    }
}

void DumpOutput::write_line(const Colour* line, int line_number) {
    if (!stream_.is_open() || width <= 0) return;
    bytes_.resize(2 + static_cast<size_t>(width) * 3);
    put_u16(bytes_.data(), line_number);
    unsigned char* red = bytes_.data() + 2;
    unsigned char* green = red + width;
    unsigned char* blue = green + width;
    for (int x = 0; x < width; ++x) {
        red[x] = colour_byte(line[x].red);
        green[x] = colour_byte(line[x].green);
        blue[x] = colour_byte(line[x].blue);
    }
    if (!stream_.write(bytes_.data(), bytes_.size()) || !stream_.finish_line()) write_failed_end();
}

int DumpOutput::read_line(Colour* line, int& line_number) {
    if (!stream_.is_open() || width <= 0) return LINE_DAMAGED;
    bytes_.resize(2 + static_cast<size_t>(width) * 3);
    const size_t got = std::fread(bytes_.data(), 1, bytes_.size(), stream_.get());
    // Zero bytes without an error means the file ends exactly between two records. A shorter
    // record or a read error counts as damage, and the caller's line and number stay unchanged.
    if (got == 0 && !std::ferror(stream_.get())) return LINE_END;
    if (got < bytes_.size()) {
        damaged_ = true;
        return LINE_DAMAGED;
    }
    const unsigned char* red = bytes_.data() + 2;
    const unsigned char* green = red + width;
    const unsigned char* blue = green + width;
    for (int x = 0; x < width; ++x) {
        line[x].red = byte_colour(red[x]);
        line[x].green = byte_colour(green[x]);
        line[x].blue = byte_colour(blue[x]);
    }
    // Counts whole records alone, so that the sum is always a length the file can be cut to.
    complete_length_ += static_cast<long>(bytes_.size());
    line_number = bytes_[0] | (bytes_[1] << 8);
    return LINE_READ;
}

// Opens the file by name on its own and does not use this object's stream.
void DumpOutput::read_image(Image& image, const std::string& name) { read_dump_image(image, name); }

void DumpOutput::close() {
    const bool writing = mode != OUTPUT_READ;
    if (!stream_.close() && writing) set_close_failed();
}

}  // namespace orv
