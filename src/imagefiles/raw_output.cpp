#include "imagefiles/raw_output.h"

#include <filesystem>
#include <system_error>

namespace orv {

namespace {

constexpr const char* PLANE_EXTENSIONS[] = {".r8", ".g8", ".b8"};

}  // namespace

std::string RawOutput::plane_name(int plane) const { return file_name + PLANE_EXTENSIONS[plane]; }

// The planes record no size: each holds one byte per pixel of every row.
bool RawOutput::holds_whole_picture(const std::string& name, int width_in, int, int first, int last) const {
    const long long plane_size = static_cast<long long>(last - first) * width_in;
    for (const char* extension : PLANE_EXTENSIONS)
        if (regular_file_start(name + extension, nullptr, 0) != plane_size) return false;
    return plane_size > 0;
}

int RawOutput::open(const std::string& name, int& width_io, int& height_io, int buffer_size_in, int mode_in) {
    file_name = name;
    mode = mode_in;
    next_line = first_row > 0 ? first_row : 0;
    const char* fopen_mode;
    switch (mode_in) {
        case OUTPUT_READ: fopen_mode = "rb"; break;
        case OUTPUT_WRITE: fopen_mode = "wb"; break;
        case OUTPUT_APPEND: fopen_mode = "ab"; break;
        default: return 1;
    }
    if (name.size() + 3 > RAW_NAME_LIMIT) return 0;
    if (mode_in == OUTPUT_APPEND && complete_lines_ >= 0) {
        const auto length = static_cast<std::uintmax_t>(complete_lines_) * static_cast<std::uintmax_t>(width);
        for (int p = 0; p < PLANES; ++p) {
            std::error_code error;
            std::filesystem::resize_file(plane_name(p), length, error);
            if (error) return 0;
        }
    }
    complete_lines_ = mode_in == OUTPUT_READ ? 0 : -1;
    if (width_io < 0 || height_io < 0) return 0;
    for (int p = 0; p < PLANES; ++p)
        if (!streams_[p].open(plane_name(p), fopen_mode, buffer_size_in, stop_host())) return 0;
    // The planes record no size: reading back uses the size the caller gave.
    width = width_io;
    height = height_io;
    buffer_size = buffer_size_in;
    return 1;
}

void RawOutput::write_line(const Colour* line, int) {
    if (width <= 0) return;
    bytes_.resize(static_cast<size_t>(width));
    for (int p = 0; p < PLANES; ++p) {
        if (!streams_[p].is_open()) continue;
        for (int x = 0; x < width; ++x)
            bytes_[x] = colour_byte(p == 0 ? line[x].red : p == 1 ? line[x].green : line[x].blue);
        if (!streams_[p].write(bytes_.data(), bytes_.size())) write_failed_end();
    }
    for (int p = 0; p < PLANES; ++p)
        if (!streams_[p].finish_line()) write_failed_end();
}

int RawOutput::read_line(Colour* line, int& line_number) {
    if (width <= 0) return LINE_DAMAGED;
    for (const OutputStream& s : streams_)
        if (!s.is_open()) return LINE_DAMAGED;
    bytes_.resize(static_cast<size_t>(width));
    for (int p = 0; p < PLANES; ++p) {
        std::FILE* f = streams_[p].get();
        const size_t got = std::fread(bytes_.data(), 1, bytes_.size(), f);
        // Only an empty read of the red plane counts as the end; a short row, or a green or blue
        // plane that runs out first, is damage.
        if (p == 0 && got == 0 && !std::ferror(f)) return LINE_END;
        if (got < bytes_.size()) return LINE_DAMAGED;
        for (int x = 0; x < width; ++x) {
            double& component = p == 0 ? line[x].red : p == 1 ? line[x].green : line[x].blue;
            component = byte_colour(bytes_[x]);
        }
    }
    // Reached only after all three planes gave a full row, so a broken row is not counted and a
    // later append removes it.
    ++complete_lines_;
    line_number = next_line++;
    return LINE_READ;
}

void RawOutput::close() {
    const bool writing = mode != OUTPUT_READ;
    for (OutputStream& s : streams_)
        if (!s.close() && writing) set_close_failed();
}

}  // namespace orv
