#include "imagefiles/output_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "core/run_exit.h"
#include "imagefiles/output_formats.h"
#include "platform/host.h"

namespace orv {

OutputFile::~OutputFile() = default;

void OutputFile::read_image(Image&, const std::string&) {}

void OutputFile::write_failed_end() {
    const int error = errno;
    close();
    close_failed = false;  // reported here, once
    // A write that gave up because the user asked to stop (a pipe nobody
    // reads) ends the run as the stop it is.
    if (poll_stop) poll_stop();
    end_run_with_message(write_error_text(error).c_str());
}

std::string open_error_text(const std::string& name, int error) {
    std::string text = "Error opening output file " + (is_standard_output(name) ? "(standard output)" : name);
    if (error != 0) text += std::string(": ") + std::strerror(error);
    return text + "\n";
}

std::string OutputFile::write_error_text(int error) const {
    std::string text = is_standard_output(file_name) ? std::string("Error writing the picture to standard output")
                                                      : "Error writing output file " + file_name;
    if (error != 0) text += std::string(": ") + std::strerror(error);
    return text + "\n";
}

bool standard_output_is_terminal() { return ::isatty(STDOUT_FILENO) != 0; }

// Output streams

namespace {

// Writing to a pipe or FIFO: the descriptor is non-blocking, and a write
// that would block waits in short polls that end when the user asks to
// stop, so a reader that stops reading never holds the run.
constexpr int STOP_POLL_MS = 100;

// The stream's descriptor and the host whose interrupt ends a wait. A
// descriptor shared with other processes (standard output) is left
// blocking: it is written only when poll finds room, at most PIPE_BUF bytes
// at a time, which a pipe with room takes without waiting.
struct PipeCookie {
    int fd;
    Host* host;
    bool shared = false;
    bool stop_asked() const { return host && host->interrupt_requested(); }
};

ssize_t pipe_write(void* cookie, const char* bytes, size_t size) {
    const PipeCookie& pipe = *static_cast<PipeCookie*>(cookie);
    const int fd = pipe.fd;
    size_t done = 0;
    while (done < size) {
        if (pipe.shared) {
            struct pollfd p {};
            p.fd = fd;
            p.events = POLLOUT;
            if (::poll(&p, 1, STOP_POLL_MS) <= 0) {
                if (pipe.stop_asked()) break;
                continue;
            }
        }
        const size_t chunk = pipe.shared ? std::min<size_t>(size - done, PIPE_BUF) : size - done;
        const ssize_t n = ::write(fd, bytes + done, chunk);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) break;
        if (pipe.stop_asked()) break;
        struct pollfd p {};
        p.fd = fd;
        p.events = POLLOUT;
        ::poll(&p, 1, STOP_POLL_MS);
    }
    if (done == 0 && size > 0) return -1;
    return static_cast<ssize_t>(done);
}

int pipe_close(void* cookie) {
    PipeCookie* pipe = static_cast<PipeCookie*>(cookie);
    const int result = ::close(pipe->fd);
    delete pipe;
    return result;
}

// Opening a FIFO for writing waits for a reader: the open is tried without
// blocking until one comes or the user asks to stop.
std::FILE* open_pipe(const std::string& name, Host* stop_host) {
    const PipeCookie waiting{-1, stop_host};
    int fd = -1;
    for (;;) {
        fd = ::open(name.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd >= 0) break;
        if ((errno != ENXIO && errno != EINTR) || waiting.stop_asked()) return nullptr;
        ::poll(nullptr, 0, STOP_POLL_MS);
    }
    PipeCookie* cookie = new (std::nothrow) PipeCookie{fd, stop_host};
    if (!cookie) {
        ::close(fd);
        return nullptr;
    }
    std::FILE* stream = ::fopencookie(cookie, "w", cookie_io_functions_t{nullptr, pipe_write, nullptr, pipe_close});
    if (!stream) pipe_close(cookie);
    return stream;
}

// Standard output as a stream of its own: a pipe is written as a FIFO is,
// without holding the run past a stop request.
std::FILE* open_standard_output(Host* stop_host) {
    const int fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) {
        std::FILE* stream = ::fdopen(fd, "wb");
        if (!stream) ::close(fd);
        return stream;
    }
    PipeCookie* cookie = new (std::nothrow) PipeCookie{fd, stop_host, true};
    if (!cookie) {
        ::close(fd);
        return nullptr;
    }
    std::FILE* stream = ::fopencookie(cookie, "w", cookie_io_functions_t{nullptr, pipe_write, nullptr, pipe_close});
    if (!stream) pipe_close(cookie);
    return stream;
}

bool is_fifo(const std::string& name) {
    struct stat st {};
    return ::stat(name.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

}  // namespace

bool OutputStream::open(const std::string& name, const char* fopen_mode, int buffer_size, Host* stop_host) {
    close();
    if (is_standard_output(name)) {
        if (fopen_mode[0] != 'w') return false;
        stream_.reset(open_standard_output(stop_host));
    } else if (is_fifo(name)) {
        // A FIFO holds no picture to read back; written, it is kept open.
        if (fopen_mode[0] == 'r') return false;
        stream_.reset(open_pipe(name, stop_host));
    } else {
        stream_.reset(std::fopen(name.c_str(), fopen_mode));
    }
    if (!stream_) return false;
    buffer_size_ = buffer_size > 0 ? buffer_size : 0;
    if (buffer_size_ > 0) {
        buffer_.reset(new (std::nothrow) char[static_cast<size_t>(buffer_size_)]);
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

bool OutputStream::finish_line() {
    if (!stream_ || buffer_size_ > 0) return true;
    return std::fflush(stream_.get()) == 0;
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

// File locks

FileLock::~FileLock() {
    if (fd_ < 0) return;
    struct stat st {};
    if (created_ && ::fstat(fd_, &st) == 0 && st.st_size == 0 && is_on(name_)) ::unlink(name_.c_str());
    ::close(fd_);  // releases the lock
}

FileLock::FileLock(FileLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), name_(std::move(other.name_)), created_(other.created_) {}

bool FileLock::is_on(const std::string& name) const {
    struct stat mine {}, named {};
    return fd_ >= 0 && ::fstat(fd_, &mine) == 0 && ::stat(name.c_str(), &named) == 0 && mine.st_dev == named.st_dev &&
           mine.st_ino == named.st_ino;
}

FileLock::Result FileLock::take(const std::string& name) {
    // A holder that removes its file while this one waits for it leaves the
    // lock on a file no longer named: the lock is taken again on the new one.
    for (int attempt = 0; attempt < 8; ++attempt) {
        struct stat st {};
        if (::stat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return Result::not_locked;
        bool created = false;
        int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0 && errno == ENOENT) {
            fd = ::open(name.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
            if (fd < 0 && errno == EEXIST) continue;
            created = fd >= 0;
        }
        if (fd < 0) return Result::not_locked;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const bool busy = errno == EWOULDBLOCK;
            ::close(fd);
            return busy ? Result::in_use : Result::not_locked;
        }
        fd_ = fd;
        name_ = name;
        created_ = created;
        if (is_on(name)) return Result::locked;
        ::close(fd_);
        fd_ = -1;
    }
    return Result::not_locked;
}

namespace {

bool stat_name(const std::string& name, struct stat& st) {
    if (is_standard_output(name)) return ::fstat(STDOUT_FILENO, &st) == 0;
    return ::stat(name.c_str(), &st) == 0;
}

}  // namespace

bool names_one_file(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    return stat_name(a, sa) && stat_name(b, sb) && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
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

bool output_format_known(char format_letter) { return find_output_format(format_letter) != nullptr; }

bool output_format_streams(char format_letter) {
    const OutputFormat* format = find_output_format(format_letter);
    return format && format->streams;
}

bool output_records_first_row(char format_letter) {
    const OutputFormat* format = find_output_format(format_letter);
    return format && format->records_first_row;
}

std::unique_ptr<OutputFile> create_output_file(char format_letter, Reporter& reporter, int first_row) {
    const OutputFormat* format = find_output_format(format_letter);
    if (!format) return nullptr;
    std::unique_ptr<OutputFile> handle = format->make();
    if (!handle) {
        reporter.message("Cannot allocate memory for output file handle\n");
        return nullptr;
    }
    handle->format = format;
    handle->reporter = &reporter;
    if (format->takes_first_row) handle->first_row = first_row;
    return handle;
}

char output_format_for_name(char format_letter, bool format_word_given, const std::string& output_name) {
    if (format_word_given) return format_letter;
    for (const OutputFormat& format : output_formats())
        if (format.chosen_by_ending && name_ends_with(output_name, format.chosen_by_ending)) return format.letter;
    return format_letter;
}

long long regular_file_start(const std::string& name, unsigned char* bytes, size_t count) {
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    FilePtr file(std::fopen(name.c_str(), "rb"));
    if (!file) return -1;
    if (count > 0) {
        const size_t got = std::fread(bytes, 1, count, file.get());
        if (got < count) std::fill(bytes + got, bytes + count, static_cast<unsigned char>(0));
    }
    return static_cast<long long>(st.st_size);
}

bool OutputFile::holds_anything(const std::string& name) const {
    for (const std::string& file : written_files(name))
        if (regular_file_start(file, nullptr, 0) > 0) return true;
    return false;
}

}  // namespace orv
