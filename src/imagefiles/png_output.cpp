#include "imagefiles/png_output.h"

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>

#include "platform/console.h"
#include "platform/host.h"

namespace orv {

namespace {

constexpr unsigned char SIDE_MAGIC[8] = {'O', 'r', 'v', 'R', 'o', 'w', 's', 1};

// Works byte by byte, so the stored order does not depend on the machine: 640 (0x280) becomes 80
// 02 00 00.
void put_little_u32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
uint32_t little_u32(const unsigned char* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
void put_big_u32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * (3 - i)));
}
uint32_t big_u32(const unsigned char* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// Size of an open file, -1 when it is not a regular file.
long long regular_file_size(std::FILE* f) {
    struct stat st {};
    // Pipes and devices have no useful st_size. The -1 is below PNG_SIDE_HEADER_SIZE, so callers
    // turn them down with the same test as a file that is too short.
    if (::fstat(::fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return static_cast<long long>(st.st_size);
}

// On Linux fopen with "rb" succeeds on a directory and only the reads fail, so read_png_file has
// to ask separately.
bool is_directory(std::FILE* f) {
    struct stat st {};
    return ::fstat(::fileno(f), &st) == 0 && S_ISDIR(st.st_mode);
}

// The side file's header values, when the 20 bytes are one this writer made
// and the rows after it (data_length bytes) fit below the first row.
struct SideHeader {
    int width = 0, height = 0, first_row = 0;
};

bool read_side_header(const unsigned char* bytes, long long data_length, SideHeader& h) {
    if (std::memcmp(bytes, SIDE_MAGIC, sizeof SIDE_MAGIC) != 0) return false;
    const uint32_t w = little_u32(bytes + 8), ht = little_u32(bytes + 12), first = little_u32(bytes + 16);
    // The ranges are tested while the values are still unsigned, so the casts to int below cannot
    // give a negative size.
    if (w < 1 || w > PNG_MAX_SIDE || ht < 1 || ht > PNG_MAX_SIDE || first >= ht) return false;
    // Fewer bytes than the limit are fine, as an unfinished picture has them. Width 100, height 50
    // and first row 10 leave 40 rows, so up to 12000 bytes pass. The product is taken in long long
    // to keep it from overflowing.
    if (data_length < 0 || data_length > static_cast<long long>(ht - first) * w * 3) return false;
    h = {static_cast<int>(w), static_cast<int>(ht), static_cast<int>(first)};
    return true;
}

void colours_from_bytes(const unsigned char* p, Colour* line, int width) {
    for (int x = 0; x < width; ++x, p += 3) {
        line[x].red = byte_colour(p[0]);
        line[x].green = byte_colour(p[1]);
        line[x].blue = byte_colour(p[2]);
    }
}

}  // namespace

std::string png_side_file_name(const std::string& name) { return name + ".part"; }

PngOutput::~PngOutput() = default;

int PngOutput::open(const std::string& name, int& width_io, int& height_io, int buffer_size_in, int mode_in) {
    file_name = name;
    mode = mode_in;
    next_line_ = 0;
    // The same name serves every mode, which is how an append finds the side file that the read
    // before it used or started.
    side_name_ = png_side_file_name(name);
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

// Takes width, height and first_row from the members, so callers set them first. False means that
// the file could not be opened; a header that cannot be written goes to write_failed_end instead.
bool PngOutput::start_side_file(int buffer_size_in) {
    if (!side_.open(side_name_, "wb", buffer_size_in)) return false;
    unsigned char header[PNG_SIDE_HEADER_SIZE];
    std::memcpy(header, SIDE_MAGIC, sizeof SIDE_MAGIC);
    put_little_u32(header + 8, static_cast<uint32_t>(width));
    put_little_u32(header + 12, static_cast<uint32_t>(height));
    put_little_u32(header + 16, static_cast<uint32_t>(first_row));
    if (!side_.write(header, sizeof header) || (buffer_size_in == 0 && std::fflush(side_.get()) != 0))
        write_failed_end();
    return true;
}

// The side file is started, and the PNG made at once from its empty row
// list: a file that cannot be made shows now, before anything is rendered.
// For a large picture only the file is tried, which shows the same.
int PngOutput::open_for_writing(const std::string& name, int width_in, int height_in, int buffer_size_in) {
    end_reading();
    if (width_in < 1 || width_in > PNG_MAX_SIDE || height_in < 1 || height_in > PNG_MAX_SIDE) return 0;
    if (first_row < 0 || first_row >= height_in) first_row = 0;
    width = width_in;
    height = height_in;
    buffer_size = buffer_size_in;
    if (is_standard_output(name)) return open_standard_output(buffer_size_in);
    if (!start_side_file(buffer_size_in)) return 0;
    if (std::fflush(side_.get()) != 0) write_failed_end();
    const bool quick = static_cast<long long>(width) * height <= PNG_QUICK_PIXELS;
    const Made made = quick ? write_png_from_side_file(true) : output_can_be_made() ? Made::made : Made::failed;
    if (made != Made::made) {
        side_.close();
        // A stop keeps the side file: "+C" renders every row into it.
        if (made == Made::failed) {
            std::error_code ignored;
            std::filesystem::remove(side_name_, ignored);
        }
        return 0;
    }
    png_pending_ = true;
    return 1;
}

// The header, the chunk of the rows to come and the black rows above the
// first one go out at once; a standard output that takes nothing shows now.
int PngOutput::open_standard_output(int buffer_size_in) {
    if (!out_.open(file_name, "wb", buffer_size_in, stop_host())) return 0;
    rows_to_stream_ = (last_row > first_row && last_row <= height ? last_row : height) - first_row;
    rows_streamed_ = 0;
    std::vector<unsigned char> chunk(PNG_ROWS_CHUNK_SIZE);
    put_big_u32(chunk.data(), static_cast<uint32_t>(first_row));
    put_big_u32(chunk.data() + 4, static_cast<uint32_t>(rows_to_stream_));
    streaming_ = true;
    if (!sink_.start(out_.get(), static_cast<uint32_t>(width), static_cast<uint32_t>(height), PNG_ROWS_CHUNK, chunk) ||
        !write_black_rows(first_row) || !out_.finish_line())
        write_failed_end();
    return 1;
}

bool PngOutput::write_black_rows(int count) {
    bytes_.assign(static_cast<size_t>(width) * 3, 0);
    for (int y = 0; y < count; ++y)
        if (!sink_.write_row(bytes_.data())) return false;
    return true;
}

// A complete picture gets its black rows below the rendered ones and its
// end; one stopped short stays unfinished.
void PngOutput::close_standard_output() {
    streaming_ = false;
    bool ok = true;
    int error = 0;
    if (rows_streamed_ == rows_to_stream_) {
        ok = write_black_rows(height - first_row - rows_to_stream_) && sink_.end();
        if (!ok) error = errno;
    }
    sink_.finish();
    if (!out_.close() && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        close_failed = true;
        close_errno = error;
    }
}

// Whether the PNG (or its temporary file) can be created where it goes.
bool PngOutput::output_can_be_made() const {
    struct stat st {};
    if (::stat(file_name.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return true;  // written in place at the end
    const std::string target = file_name + ".new";
    FilePtr out(std::fopen(target.c_str(), "wb"));
    if (!out) return false;
    out.reset();
    std::error_code ignored;
    std::filesystem::remove(target, ignored);
    return true;
}

// A side file left by a run that never closed its output holds the latest
// rows; otherwise the PNG itself is read.
int PngOutput::open_for_reading(const std::string& name, int& width_io, int& height_io, int buffer_size_in) {
    end_reading();
    complete_length_ = -1;
    damaged_ = false;
    // Reading alone must not make close rebuild the PNG; open_for_appending sets the flag again.
    png_pending_ = false;
    if (read_side_file(width_io, height_io, buffer_size_in) == 1) return 1;
    return read_png_file(name, width_io, height_io, buffer_size_in);
}

int PngOutput::read_side_file(int& width_io, int& height_io, int buffer_size_in) {
    if (!side_.open(side_name_, "rb", buffer_size_in)) return 0;
    unsigned char header[PNG_SIDE_HEADER_SIZE];
    SideHeader h;
    const long long size = regular_file_size(side_.get());
    // The data need not be a whole number of rows. A run stopped in the middle of a row leaves a
    // broken one at the end, and read_line reports it when it gets there.
    if (size < PNG_SIDE_HEADER_SIZE || std::fread(header, 1, sizeof header, side_.get()) != sizeof header ||
        !read_side_header(header, size - PNG_SIDE_HEADER_SIZE, h)) {
        side_.close();
        return 0;
    }
    width = width_io = h.width;
    height = height_io = h.height;
    // Counting starts at the first rendered row, so read_line gives each row its number in the
    // full picture.
    first_row = next_line_ = h.first_row;
    buffer_size = buffer_size_in;
    complete_length_ = PNG_SIDE_HEADER_SIZE;
    return 1;
}

int PngOutput::read_png_file(const std::string& name, int& width_io, int& height_io, int buffer_size_in) {
    png_file_.reset(std::fopen(name.c_str(), "rb"));
    if (!png_file_ || is_directory(png_file_.get())) {
        png_file_.reset();
        return 0;
    }
    // The byte is looked at and pushed back, since libpng needs to see the signature from its
    // start.
    const int first_byte = std::fgetc(png_file_.get());
    if (first_byte == EOF) {
        png_file_.reset();
        return 0;  // empty: nothing to continue
    }
    std::ungetc(first_byte, png_file_.get());

    // For a file with content that is not in the form this class writes. Each use comes before
    // start_side_file, whose "wb" would empty an existing side file.
    auto not_partial = [this] {
        end_reading();
        return OPEN_NOT_PARTIAL;
    };
    if (!png_.start(png_file_.get(), PNG_ROWS_CHUNK)) return not_partial();
    const PngHeader& h = png_.header();
    if (h.bit_depth != 8 || h.colour_type != 2 /* RGB */ || h.interlace != 0 || !png_.has_kept_chunk() ||
        png_.kept_chunk().size() != PNG_ROWS_CHUNK_SIZE)
        return not_partial();
    const uint32_t first = big_u32(png_.kept_chunk().data());
    const uint32_t rows = big_u32(png_.kept_chunk().data() + 4);
    // The first test guarantees that the subtraction cannot wrap, whereas first + rows could
    // overflow. With height 480 and first row 100, up to 380 rows are accepted.
    if (first >= h.height || rows > h.height - first) return not_partial();
    // With no transformations a row arrives as three bytes per pixel, the layout of the side file,
    // so read_line can copy it unchanged.
    if (!png_.prepare(0) || png_.row_bytes() != static_cast<size_t>(h.width) * 3) return not_partial();

    width = width_io = static_cast<int>(h.width);
    height = height_io = static_cast<int>(h.height);
    buffer_size = buffer_size_in;
    first_row = next_line_ = static_cast<int>(first);
    // The black rows above the first rendered one.
    bytes_.resize(png_.row_bytes());
    // libpng hands out rows only in order, so these are decoded and dropped to bring the reader to
    // the first rendered row.
    for (uint32_t y = 0; y < first; ++y)
        if (!png_.read_row(bytes_.data())) return not_partial();
    if (!start_side_file(buffer_size_in)) {
        end_reading();
        return 0;
    }
    reading_png_ = true;
    png_rows_left_ = static_cast<int>(rows);
    complete_length_ = PNG_SIDE_HEADER_SIZE;
    return 1;
}

// No side file (a killed run's rows), and a PNG of the size whose rows
// chunk records every row of the render.
bool PngOutput::holds_whole_picture(const std::string& name, int width_in, int height_in, int first, int last) const {
    if (regular_file_start(png_side_file_name(name), nullptr, 0) >= 0) return false;
    if (regular_file_start(name, nullptr, 0) <= 0) return false;
    FilePtr file(std::fopen(name.c_str(), "rb"));
    if (!file) return false;
    PngRowSource png;
    if (!png.start(file.get(), PNG_ROWS_CHUNK)) return false;
    const PngHeader& h = png.header();
    const bool whole = h.width == static_cast<uint32_t>(width_in) && h.height == static_cast<uint32_t>(height_in) &&
                       h.bit_depth == 8 && h.colour_type == 2 && png.has_kept_chunk() &&
                       png.kept_chunk().size() == PNG_ROWS_CHUNK_SIZE &&
                       big_u32(png.kept_chunk().data()) == static_cast<uint32_t>(first) &&
                       big_u32(png.kept_chunk().data() + 4) == static_cast<uint32_t>(last - first);
    png.finish();
    return whole;
}

bool PngOutput::holds_anything(const std::string& name) const {
    return regular_file_start(name, nullptr, 0) > 0 || regular_file_start(png_side_file_name(name), nullptr, 0) > 0;
}

// Keeps the size and buffer size of the read before. A side file that
// ended inside a row has the broken row cut off first.
int PngOutput::open_for_appending(const std::string&) {
    // Worked out before end_reading clears reading_png_. A side file filled from a PNG got whole
    // rows only, so damage in the PNG needs no cut.
    const bool cut = !reading_png_ && damaged_ && complete_length_ >= 0;
    end_reading();
    if (cut) {
        std::error_code error;
        // Without the cut, the new rows would follow the broken one and all of them would be
        // shifted. At width 100, a file with two and a half rows has 770 bytes and is cut to 20 +
        // 600 = 620.
        std::filesystem::resize_file(side_name_, static_cast<std::uintmax_t>(complete_length_), error);
        if (error) return 0;
    }
    damaged_ = false;
    complete_length_ = -1;
    if (!side_.open(side_name_, "ab", buffer_size)) return 0;
    png_pending_ = true;
    return 1;
}

void PngOutput::write_line(const Colour* line, int) {
    if (streaming_ ? rows_streamed_ >= rows_to_stream_ : !side_.is_open()) return;
    if (width <= 0 || mode == OUTPUT_READ) return;
    bytes_.resize(static_cast<size_t>(width) * 3);
    unsigned char* p = bytes_.data();
    for (int x = 0; x < width; ++x) {
        *p++ = colour_byte(line[x].red);
        *p++ = colour_byte(line[x].green);
        *p++ = colour_byte(line[x].blue);
    }
    if (streaming_) {
        if (!sink_.write_row(bytes_.data()) || !out_.finish_line()) write_failed_end();
        ++rows_streamed_;
        return;
    }
    if (!side_.write(bytes_.data(), bytes_.size()) || !side_.finish_line()) write_failed_end();
}

int PngOutput::read_line(Colour* line, int& line_number) {
    if (width <= 0 || mode != OUTPUT_READ) return LINE_DAMAGED;
    bytes_.resize(static_cast<size_t>(width) * 3);
    if (reading_png_) {
        if (png_rows_left_ <= 0) return LINE_END;
        if (!png_.read_row(bytes_.data())) {
            damaged_ = true;
            return LINE_DAMAGED;
        }
        // The row also goes into the new side file, which the continued
        // render appends to.
        if (!side_.write(bytes_.data(), bytes_.size()) || !side_.finish_line()) write_failed_end();
        --png_rows_left_;
        complete_length_ += static_cast<long long>(bytes_.size());
    } else {
        if (!side_.is_open()) return LINE_DAMAGED;
        const size_t got = std::fread(bytes_.data(), 1, bytes_.size(), side_.get());
        if (got == 0 && !std::ferror(side_.get())) return LINE_END;
        if (got < bytes_.size()) {
            damaged_ = true;
            return LINE_DAMAGED;
        }
        complete_length_ += static_cast<long long>(bytes_.size());
    }
    colours_from_bytes(bytes_.data(), line, width);
    line_number = next_line_++;
    return LINE_READ;
}

// Lets go of libpng's state before the file it was given. The side file is left alone, as it may
// be the one the rows were just copied into.
void PngOutput::end_reading() {
    png_.finish();
    png_file_.reset();
    reading_png_ = false;
    png_rows_left_ = 0;
}

void PngOutput::close() {
    if (streaming_) {
        close_standard_output();
        return;
    }
    const bool side_closed = side_.close();
    end_reading();
    if (!png_pending_) return;
    png_pending_ = false;
    if (!side_closed) {
        set_close_failed();
        return;
    }
    // A stop ends at once: a large picture keeps its rows in the side file.
    const bool stopping = stop_host() && stop_host()->interrupt_requested();
    if (stopping && static_cast<long long>(width) * height > PNG_QUICK_PIXELS) {
        keep_side_file_for_stop();
        return;
    }
    switch (write_png_from_side_file(!stopping)) {
    case Made::made: {
        std::error_code ignored;
        std::filesystem::remove(side_name_, ignored);
        return;
    }
    case Made::stopped:
        keep_side_file_for_stop();
        return;
    case Made::failed:
        set_close_failed();
        return;
    }
}

void PngOutput::keep_side_file_for_stop() {
    stopped_unfinished = true;
    const std::string text = "Stopped before " + file_name + " was made; its rows are kept in " + side_name_ +
                             ", which +C continues.\n";
    if (stop_host()) stop_host()->log_message(text);
}

// One pass over the side file: its rows in their place, black elsewhere.
// A regular output file (or a new one) is written under a temporary name
// and renamed over the output, so that it is a whole PNG at every moment.
PngOutput::Made PngOutput::write_png_from_side_file(bool stop_ends_it) {
    FilePtr side(std::fopen(side_name_.c_str(), "rb"));
    if (!side) return Made::failed;
    unsigned char header[PNG_SIDE_HEADER_SIZE];
    const long long size = regular_file_size(side.get());
    SideHeader h;
    if (size < PNG_SIDE_HEADER_SIZE || std::fread(header, 1, sizeof header, side.get()) != sizeof header)
        return Made::failed;
    const long long row_size = 3LL * little_u32(header + 8);
    // Whole rows only: a broken last row (a failed write) is left out.
    const long long data = row_size > 0 ? (size - PNG_SIDE_HEADER_SIZE) / row_size * row_size : 0;
    if (!read_side_header(header, data, h)) return Made::failed;
    const uint32_t rows = static_cast<uint32_t>(data / row_size);

    struct stat st {};
    const bool replace = ::stat(file_name.c_str(), &st) != 0 || S_ISREG(st.st_mode);
    const std::string target = replace ? file_name + ".new" : file_name;
    FilePtr out(std::fopen(target.c_str(), "wb"));
    if (!out) return Made::failed;
    if (replace) console::remove_on_abrupt_end(target.c_str());

    std::vector<unsigned char> chunk(PNG_ROWS_CHUNK_SIZE);
    put_big_u32(chunk.data(), static_cast<uint32_t>(h.first_row));
    put_big_u32(chunk.data() + 4, rows);
    std::vector<unsigned char> row(static_cast<size_t>(row_size));
    PngRowSink sink;
    bool ok = sink.start(out.get(), static_cast<uint32_t>(h.width), static_cast<uint32_t>(h.height), PNG_ROWS_CHUNK,
                         chunk);
    const uint32_t first = static_cast<uint32_t>(h.first_row);
    bool stopped = false;
    for (uint32_t y = 0; ok && y < static_cast<uint32_t>(h.height); ++y) {
        if (stop_ends_it && stop_host() && stop_host()->interrupt_requested()) {
            stopped = true;
            ok = false;
            break;
        }
        if (y >= first && y - first < rows) {
            ok = std::fread(row.data(), 1, row.size(), side.get()) == row.size();
        } else {
            std::fill(row.begin(), row.end(), 0);
        }
        ok = ok && sink.write_row(row.data());
    }
    ok = ok && sink.end();
    sink.finish();
    ok = std::fclose(out.release()) == 0 && ok;
    std::error_code error;
    if (ok && replace) {
        std::filesystem::rename(target, file_name, error);
        ok = !error;
    }
    if (!ok && replace) std::filesystem::remove(target, error);
    console::remove_on_abrupt_end(nullptr);
    return ok ? Made::made : stopped ? Made::stopped : Made::failed;
}

}  // namespace orv
