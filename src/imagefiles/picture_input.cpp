#include "imagefiles/picture_input.h"

#include <cstdarg>
#include <algorithm>
#include <cstring>
#include <sys/stat.h>

#include "core/run_exit.h"

namespace orv {

namespace {

std::string vformat(const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    // The first pass only measures; it works on a copy because a va_list cannot be used twice.
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
    return text;
}

}  // namespace

void picture_failure(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = vformat(format, args);
    va_end(args);
    throw RunFailure(RunFailure::Kind::picture_message, text);
}

void picture_failure_stderr(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = vformat(format, args);
    va_end(args);
    throw RunFailure(RunFailure::Kind::picture_error_text, text);
}

void picture_open_failure(const char* kind, const std::string& name) {
    picture_failure("Cannot open %s file %s: %s\n", kind, name.c_str(), open_failure_reason(name).c_str());
}

bool PictureInput::open(const std::string& name, const PictureAccess& access) {
    access_ = &access;
    file_ = access.files.open(name, "rb");
    if (!file_) return false;
    struct stat info;
    size_ = ::fstat(::fileno(file_.get()), &info) == 0 && info.st_size > 0 ? static_cast<uint64_t>(info.st_size) : 0;
    consumed_ = 0;
    next_ = end_ = buffer_.get();
    return true;
}

bool PictureInput::refill() {
    if (!file_) return false;
    // Every buffer of a picture of any size is a chance to stop.
    if (access_ && access_->poll_stop) access_->poll_stop();
    const size_t got = std::fread(buffer_.get(), 1, BUFFER_SIZE, file_.get());
    consumed_ += got;
    next_ = buffer_.get();
    end_ = buffer_.get() + got;
    return got > 0;
}

bool PictureInput::read(unsigned char* out, size_t n) {
    while (n > 0) {
        if (next_ == end_ && !refill()) return false;
        const size_t take = std::min(n, static_cast<size_t>(end_ - next_));
        std::memcpy(out, next_, take);
        next_ += take;
        out += take;
        n -= take;
    }
    return true;
}

bool PictureInput::skip(uint64_t n) {
    const uint64_t buffered = static_cast<uint64_t>(end_ - next_);
    if (n <= buffered) {
        next_ += n;
        return true;
    }
    // With 4096 consumed, 96 unread and n = 500, 404 are left to skip and the seek goes to 4500.
    n -= buffered;
    next_ = end_ = buffer_.get();
    if (!file_) return false;
    const uint64_t position = consumed_;
    // Written as a subtraction so that a huge n cannot overflow the sum.
    if (size_ < position || n > size_ - position) {
        consumed_ = size_;
        std::fseek(file_.get(), 0, SEEK_END);
        return false;
    }
    if (std::fseek(file_.get(), static_cast<long>(position + n), SEEK_SET) != 0) return false;
    consumed_ = position + n;
    return true;
}

uint64_t PictureInput::remaining() const {
    const uint64_t position = consumed_ - static_cast<uint64_t>(end_ - next_);
    return size_ > position ? size_ - position : 0;
}

}  // namespace orv
