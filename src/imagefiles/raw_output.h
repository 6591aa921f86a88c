#pragma once
// Raw RGB output: three files of bare bytes, one per colour plane (name plus
// ".r8", ".g8", ".b8"), `width` bytes per line, no header, no line numbers.
#include <string>
#include <vector>

#include "imagefiles/output_file.h"

namespace orv {

// Longest plane file name (with its extension) a raw handle opens.
constexpr size_t RAW_NAME_LIMIT = 255;

class RawOutput : public OutputFile {
public:
    int open(const std::string& name, int& width, int& height, int buffer_size, int mode) override;
    void write_line(const Colour* line, int line_number) override;
    int read_line(Colour* line, int& line_number) override;
    void close() override;
    bool holds_whole_picture(const std::string& name, int width, int height, int first_row,
                             int last_row) const override;
    std::vector<std::string> written_files(const std::string& name) const override {
        return {name + ".r8", name + ".g8", name + ".b8"};
    }

    // Number the next read_line reports. The plane files record no rows, so
    // lines are numbered from the first rendered row of the run's options.
    int next_line = 0;

private:
    static constexpr int PLANES = 3;
    std::string plane_name(int plane) const;

    OutputStream streams_[PLANES];  // red, green, blue
    std::vector<unsigned char> bytes_;
    // While reading back: the complete lines read so far (-1 when the last
    // open was not a read). Appending cuts every plane file to that many
    // lines, so the three planes go on in step.
    long complete_lines_ = -1;
};

}  // namespace orv
