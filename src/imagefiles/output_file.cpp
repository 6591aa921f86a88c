/*
 * Supplies what the picture output formats share: choosing and creating a handle by format letter,
 * a file stream, the conversion of a colour component to a byte, and the end of the run after a
 * failed write. The stream works in one of two ways, fixed when it is opened: with its own buffer
 * it stays open until closed, without one finish_line closes and reopens it after each line.
 */
#include "imagefiles/output_file.h"

#include <sys/stat.h>

#include <cctype>
#include <cmath>
#include <new>

#include "core/run_exit.h"
#include "driver/messages.h"
#include "driver/run_context.h"
#include "imagefiles/dump_output.h"
#include "imagefiles/png_output.h"
#include "imagefiles/raw_output.h"
#include "imagefiles/targa_output.h"

namespace orv {

OutputFile::~OutputFile() = default;

void OutputFile::read_image(Image&, const std::string&) {}

void OutputFile::write_failed_end() {
    close();
    close_failed = false;  // reported here, once
    const std::string message = "Error writing output file " + file_name + "\n";
    end_run_with_message(message.c_str());
}

// Output streams

bool OutputStream::open(const std::string& name, const char* fopen_mode, int buffer_size) {
    close();
    stream_.reset(std::fopen(name.c_str(), fopen_mode));
    if (!stream_) return false;
    buffer_size_ = buffer_size > 0 ? buffer_size : 0;
    if (buffer_size_ > 0) {
        buffer_.reset(new (std::nothrow) char[static_cast<size_t>(buffer_size_)]);
        // setvbuf has to come before any other operation on the stream, and the stream uses this
        // memory until it is closed.
        if (!buffer_ || std::setvbuf(stream_.get(), buffer_.get(), _IOFBF, static_cast<size_t>(buffer_size_)) != 0) {
            close();
            return false;
        }
    }
    return true;
}

// Success may only mean that the bytes reached a buffer; a full disk can show up later, in
// finish_line or close.
bool OutputStream::write(const void* bytes, size_t size) {
    if (!stream_) return false;
    return std::fwrite(bytes, 1, size, stream_.get()) == size;
}

bool OutputStream::finish_line(const std::string& name) {
    if (!stream_ || buffer_size_ > 0) return true;
    const bool flushed = std::fflush(stream_.get()) == 0;
    // The stream is closed even after a failed flush, and released first so that it is not closed
    // twice.
    const bool closed = std::fclose(stream_.release()) == 0;
    if (!flushed || !closed) return false;
    // Append mode keeps the lines already written; "wb" would empty the file.
    stream_.reset(std::fopen(name.c_str(), "ab"));
    return stream_ != nullptr;
}

size_t OutputStream::open_to_continue(const std::string& name, int buffer_size, unsigned char* header,
                                      size_t header_size, long long& data_length) {
    data_length = -1;
    if (!open(name, "rb", buffer_size)) return 0;
    struct stat st {};
    const bool known = ::fstat(::fileno(stream_.get()), &st) == 0;
    if (known && S_ISDIR(st.st_mode)) {
        close();
        return 0;
    }
    const size_t got = std::fread(header, 1, header_size, stream_.get());
    if (got == 0) {
        close();
        return 0;
    }
    // Negative for a file shorter than the header: 10 bytes against a header of 18 give -8, with
    // 10 returned.
    if (known && S_ISREG(st.st_mode)) data_length = static_cast<long long>(st.st_size) - static_cast<long long>(header_size);
    return got;
}

bool OutputStream::close() {
    bool ok = true;
    // The buffer is freed only after fclose, which may still write out of it. A second call finds
    // no stream and returns true.
    if (stream_) ok = std::fclose(stream_.release()) == 0;
    buffer_.reset();
    buffer_size_ = 0;
    return ok;
}

unsigned char colour_byte(double component) {
    // 0.5 gives floor(127.5) = 127. Both range tests fail for a value that is not a number, which
    // ends as 0; the cast sees only values that fit a byte.
    const double v = std::floor(component * 255.0);
    if (v >= 255.0) return 255;
    if (v >= 0.0) return static_cast<unsigned char>(v);
    return 0;
}

// Format selection

bool output_format_known(char format_letter) {
    // Must accept the same letters as the switch in create_output_file.
    switch (format_letter) {
    case 't': case 'T': case 'd': case 'D': case 0: case 'r': case 'R': case 'p': case 'P':
        return true;
    default:
        return false;
    }
}

namespace {

// The Targa header records the first rendered row; the options are complete
// when the driver creates the handle.
std::unique_ptr<OutputFile> with_run_settings(std::unique_ptr<OutputFile> handle) {
    // A null handle passes through, and outside a run first_row keeps its default of 0.
    if (handle && run_in_progress()) handle->first_row = current_run().options.First_Row;
    return handle;
}

}  // namespace

std::unique_ptr<OutputFile> create_output_file(char format_letter) {
    switch (format_letter) {
    case 't': case 'T':
        return create_targa_output();
    case 'd': case 'D': case 0:
        return create_dump_output();
    case 'r': case 'R':
        return create_raw_output();
    case 'p': case 'P':
        return create_png_output();
    default:
        return nullptr;
    }
}

std::unique_ptr<OutputFile> create_targa_output() {
    std::unique_ptr<OutputFile> handle(new (std::nothrow) TargaOutput);
    if (!handle) {
        show_message("Cannot allocate memory for output file handle\n");
        return nullptr;
    }
    return with_run_settings(std::move(handle));
}

std::unique_ptr<OutputFile> create_png_output() {
    std::unique_ptr<OutputFile> handle(new (std::nothrow) PngOutput);
    if (!handle) {
        show_message("Cannot allocate memory for output file handle\n");
        return nullptr;
    }
    return with_run_settings(std::move(handle));
}

char output_format_for_name(char format_letter, bool format_word_given, const std::string& output_name) {
    if (format_word_given) return format_letter;
    static constexpr char ending[] = ".png";
    constexpr size_t n = sizeof ending - 1;
    if (output_name.size() < n) return format_letter;
    // Compares the last four characters: in "Scene.PNG", 9 long, the first one compared is at 9 -
    // 4 = 5, the dot. The length test above keeps that subtraction from wrapping.
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(output_name[output_name.size() - n + i])) != ending[i])
            return format_letter;
    return 'p';
}

std::unique_ptr<OutputFile> create_dump_output() {
    std::unique_ptr<OutputFile> handle(new (std::nothrow) DumpOutput);
    if (!handle) {
        show_message("Cannot allocate memory for output file handle\n");
        return nullptr;
    }
    return handle;
}

// The raw planes record no rows: a continued render numbers its lines from
// the first row of the options.
std::unique_ptr<OutputFile> create_raw_output() {
    std::unique_ptr<OutputFile> handle(new (std::nothrow) RawOutput);
    if (!handle) {
        show_message("Cannot allocate memory for output file handle\n");
        return nullptr;
    }
    return with_run_settings(std::move(handle));
}

}  // namespace orv
