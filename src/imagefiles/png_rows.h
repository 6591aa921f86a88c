#pragma once
// PNG files row by row through libpng, for the PNG output file and the PNG
// picture reader. libpng reports a failure by a long jump out of its own
// code; every call into it sits in a small C-style routine (png_rows.cpp)
// that sets the jump point and holds no C++ object, so a failure comes back
// here as false with libpng's text, and no destructor is ever jumped over.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace orv {

// libpng's own limit on the sides of a picture it writes or reads.
constexpr int PNG_MAX_SIDE = 1000000;

// Header values (the IHDR chunk) as the file states them.
struct PngHeader {
    uint32_t width = 0;
    uint32_t height = 0;
    int bit_depth = 0;
    int colour_type = 0;  // libpng's PNG_COLOR_TYPE_* values
    int interlace = 0;
};

struct PngPaletteEntry {
    unsigned char red = 0, green = 0, blue = 0, alpha = 255;
};

// One PNG file being read. The stream is borrowed: it stays open until the
// caller closes it, after this source is finished or destroyed.
class PngRowSource {
public:
    PngRowSource();
    ~PngRowSource();
    PngRowSource(const PngRowSource&) = delete;
    PngRowSource& operator=(const PngRowSource&) = delete;

    // Checks the signature and reads every chunk before the picture data.
    // A private chunk named by keep_chunk (four letters, or null) is kept
    // in kept_chunk when the file holds one.
    bool start(std::FILE* file, const char* keep_chunk = nullptr);

    // Transformations of the rows, asked for before the first row.
    static constexpr unsigned PACK_TO_BYTES = 1;     // 1, 2 and 4-bit samples one to a byte, values kept
    static constexpr unsigned GREY_TO_8_BITS = 2;    // 1, 2 and 4-bit grey scaled to 0..255
    static constexpr unsigned ALL_PASSES = 4;        // interlaced files: read_row is called passes() × height times
    // 16-bit samples always stay two bytes, high byte first.
    bool prepare(unsigned transformations);

    // The next row, row_bytes() long.
    bool read_row(unsigned char* row);

    // Releases libpng's state; the stream stays open.
    void finish();

    const PngHeader& header() const { return header_; }
    // Palette entries with their tRNS alpha; empty when the file has none.
    const std::vector<PngPaletteEntry>& palette() const { return palette_; }
    // The tRNS colour of a grey or RGB picture (samples at the file's depth).
    bool has_transparent_colour() const { return has_transparent_colour_; }
    uint16_t transparent_grey() const { return transparent_[0]; }
    const uint16_t* transparent_rgb() const { return transparent_; }
    size_t row_bytes() const { return row_bytes_; }
    int passes() const { return passes_; }
    const std::vector<unsigned char>& kept_chunk() const { return kept_chunk_; }
    bool has_kept_chunk() const { return has_kept_chunk_; }
    // libpng's text for the last failure.
    const std::string& message() const { return message_; }

    struct State;

private:
    bool failed();

    std::unique_ptr<State> state_;
    PngHeader header_;
    std::vector<PngPaletteEntry> palette_;
    bool has_transparent_colour_ = false;
    uint16_t transparent_[3] = {0, 0, 0};
    size_t row_bytes_ = 0;
    int passes_ = 1;
    std::vector<unsigned char> kept_chunk_;
    bool has_kept_chunk_ = false;
    std::string message_;
};

// One PNG file of 8-bit RGB rows being written, top row first.
class PngRowSink {
public:
    PngRowSink();
    ~PngRowSink();
    PngRowSink(const PngRowSink&) = delete;
    PngRowSink& operator=(const PngRowSink&) = delete;

    // Writes the signature and the header; one private chunk (four letters
    // and its bytes) follows when chunk_name is not null.
    bool start(std::FILE* file, uint32_t width, uint32_t height, const char* chunk_name,
               const std::vector<unsigned char>& chunk);
    // The next row: width × 3 bytes, red, green, blue.
    bool write_row(const unsigned char* row);
    // Ends the picture data and the file (every row must have been written).
    bool end();
    void finish();

    const std::string& message() const { return message_; }

    struct State;

private:
    bool failed();

    std::unique_ptr<State> state_;
    std::string message_;
};

}  // namespace orv
