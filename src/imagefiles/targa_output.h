#pragma once
// Uncompressed 24-bit Targa output: an 18-byte header, then each line as
// blue, green, red bytes, top line first.
#include <string>
#include <vector>

#include "imagefiles/output_file.h"

namespace orv {

constexpr int TARGA_HEADER_SIZE = 18;
constexpr int TARGA_MAX_SIDE = 65535;  // sizes are 16-bit fields

class TargaOutput : public OutputFile {
public:
    int max_side() const override { return TARGA_MAX_SIDE; }
    int open(const std::string& name, int& width, int& height, int buffer_size, int mode) override;
    void write_line(const Colour* line, int line_number) override;
    int read_line(Colour* line, int& line_number) override;
    void close() override;
    bool holds_whole_picture(const std::string& name, int width, int height, int first_row,
                             int last_row) const override;
    // The Targa picture reader (targa_reader.cpp).
    void read_image(Image& image, const std::string& name) override;

    // Number the next read_line reports.
    int next_line = 0;

private:
    int open_for_reading(const std::string& name, int& width, int& height, int buffer_size);
    int open_for_writing(const std::string& name, int width, int height, int buffer_size);
    int open_for_appending(const std::string& name);

    OutputStream stream_;
    std::vector<unsigned char> bytes_;  // one line of the file
    // While reading back: the length of the header and every complete line
    // read so far, and whether the file ended inside a line. Appending to
    // such a file first cuts the broken line off.
    long complete_length_ = -1;
    bool damaged_ = false;
};

}  // namespace orv
