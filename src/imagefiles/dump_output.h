#pragma once
// Dump output: the width and height, then one record per line: its line
// number and all its red, then green, then blue bytes.
#include <string>
#include <vector>

#include "imagefiles/output_file.h"

namespace orv {

constexpr int DUMP_HEADER_SIZE = 4;
constexpr int DUMP_MAX_SIDE = 65535;  // sizes and line numbers are 16-bit

class DumpOutput : public OutputFile {
public:
    int max_side() const override { return DUMP_MAX_SIDE; }
    int open(const std::string& name, int& width, int& height, int buffer_size, int mode) override;
    void write_line(const Colour* line, int line_number) override;
    int read_line(Colour* line, int& line_number) override;
    void read_image(Image& image, const std::string& name) override;
    void close() override;
    bool holds_whole_picture(const std::string& name, int width, int height, int first_row,
                             int last_row) const override;

private:
    OutputStream stream_;
    std::vector<unsigned char> bytes_;  // one line record
    // While reading back: the length of the header and the complete records
    // read so far, and whether the file ended inside a record; appending to
    // such a file first cuts the broken record off.
    long complete_length_ = -1;
    bool damaged_ = false;
};

}  // namespace orv
