#pragma once
// What the picture readers share: a buffered byte source over a file opened
// along the library path, and the end of a run on a bad picture.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/library_path.h"
#include "texture/image.h"

namespace orv {

// Ends the run after a reader's message, for the log or for the standard
// error stream (RunFailure). While a scene asks for the picture, the scene
// reader puts the scene file and line of the request and the picture's name
// in front.
[[noreturn]] void picture_failure(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void picture_failure_stderr(const char* format, ...) __attribute__((format(printf, 1, 2)));
// "Cannot open KIND file NAME: REASON", the reason in the system's words.
[[noreturn]] void picture_open_failure(const char* kind, const std::string& name);

class PictureInput {
public:
    // Opens the name as written, then along the library paths ("rb"). The
    // access must outlive the reading.
    bool open(const std::string& name, const PictureAccess& access);

    // The next byte, or -1 at the end of the file.
    int byte() {
        if (next_ == end_ && !refill()) return -1;
        return *next_++;
    }
    // Reads n bytes; false when the file ends first (what was there is read).
    bool read(unsigned char* out, size_t n);
    // Skips n bytes; false when the file ends first.
    bool skip(uint64_t n);
    // Bytes between the read position and the end of the file.
    uint64_t remaining() const;

private:
    bool refill();

    FilePtr file_;
    const PictureAccess* access_ = nullptr;
    uint64_t size_ = 0;
    uint64_t consumed_ = 0;  // bytes taken into the buffer so far
    static constexpr size_t BUFFER_SIZE = 1 << 16;
    std::unique_ptr<unsigned char[]> buffer_{new unsigned char[BUFFER_SIZE]};
    unsigned char* next_ = buffer_.get();
    unsigned char* end_ = buffer_.get();
};

// 16-bit and 32-bit values of the formats.
inline int little_u16(const unsigned char* p) { return p[0] | (p[1] << 8); }
inline int big_u16(const unsigned char* p) { return (p[0] << 8) | p[1]; }
inline uint32_t big_u32(const unsigned char* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

}  // namespace orv
