#pragma once
// Helpers for the picture reader tests: the committed fixtures, reading a
// picture with the run's end caught, and a picture's pixels as RGB bytes.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/run_exit.h"
#include "platform/host.h"
#include "texture/image.h"
#include "support/temp_dir.h"

namespace orv::testing {

using Bytes = std::vector<unsigned char>;
using RgbValue = std::array<int, 3>;

inline std::string fixture(const std::string& name) {
    return std::string(ORVANE_SOURCE_DIR) + "/tests/imagefiles/fixtures/" + name;
}

// The pixels of a binary PPM (P6, maxval 255), top row first.
struct Ppm {
    int width = 0, height = 0;
    std::vector<RgbValue> pixels;
};

inline Ppm read_ppm(const std::string& name) {
    const Bytes b = read_bytes(name);
    Ppm ppm;
    size_t i = 2;
    auto number = [&] {
        while (i < b.size() && (b[i] == ' ' || b[i] == '\n' || b[i] == '\r' || b[i] == '\t')) ++i;
        int n = 0;
        while (i < b.size() && b[i] >= '0' && b[i] <= '9') n = n * 10 + (b[i++] - '0');
        return n;
    };
    ppm.width = number();
    ppm.height = number();
    number();
    ++i;
    for (int k = 0; k < ppm.width * ppm.height && i + 2 < b.size() + 0 + 1; ++k, i += 3)
        ppm.pixels.push_back({b[i], b[i + 1], b[i + 2]});
    return ppm;
}

// A pixel's colour bytes, through the palette for a palette picture.
inline RgbValue pixel_of(const Image& image, int x, int y) {
    const unsigned char* row = image.row(y);
    if (image.has_palette()) {
        const ImageColour& c = image.colour_map.at(row[x]);
        return {c.red, c.green, c.blue};
    }
    return {row[x], row[image.width + x], row[2 * image.width + x]};
}

inline std::vector<RgbValue> pixels_of(const Image& image) {
    std::vector<RgbValue> out;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) out.push_back(pixel_of(image, x, y));
    return out;
}

// A scratch directory in memory where there is one: the damaged-copy tests
// rewrite a small file thousands of times, which a disk file system with
// discards turns into seconds of waiting.
class ScratchDir {
public:
    ScratchDir() {
        std::string pattern = std::filesystem::is_directory("/dev/shm") ? "/dev/shm/orvane-test-XXXXXX"
                                                                          : (std::filesystem::temp_directory_path() / "orvane-test-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        path_ = pattern;
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

using Reader = void (*)(Image&, const std::string&, const PictureAccess&);

// The exit code the reader ended the run with, or -1 when it returned. A
// reader's failure is shown on the host as a run shows it: its message in
// the log or its text on the standard error stream.
inline int read_picture(Reader reader, Image& image, const std::string& name, Host& shown_on,
                        const PictureAccess& access = {}) {
    try {
        reader(image, name, access);
    } catch (const RunFailure& failure) {
        if (failure.kind == RunFailure::Kind::picture_error_text || failure.kind == RunFailure::Kind::error_text)
            shown_on.write_stderr(failure.text);
        else
            shown_on.log_message(failure.text);
        return failure.code;
    } catch (const RunEnded& e) {
        return e.code;
    }
    return -1;
}

// Deterministic byte corruption for the hostile-file tests.
inline Bytes corrupted(Bytes bytes, uint32_t seed, int changes) {
    uint32_t state = seed * 2654435761u + 1;
    auto draw = [&] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (int i = 0; i < changes && !bytes.empty(); ++i) bytes[draw() % bytes.size()] = static_cast<unsigned char>(draw());
    return bytes;
}

}  // namespace orv::testing
