#pragma once
// PNG output: 8-bit RGB pictures written through libpng.
//
// A PNG file cannot be appended to, so the rows go first to a side file
// (the output name followed by ".part": a short header, then each finished
// row as red, green, blue bytes), flushed after every row as the other
// formats are. Closing the handle, at the end of a run and on every error
// or stop, writes the PNG from the side file in one pass (to a temporary
// name, then renamed over the output, so the output is always a whole
// picture) and removes the side file. Each row costs one row of memory and
// time; the PNG costs one pass over the side file per close.
//
// The PNG has the full picture size; rows not rendered are black. A private
// chunk "orRW" records the first rendered row and the number of rows the
// file holds, so "+C" reads the rendered rows back and continues after
// them, and the finished file has the same bytes as an uninterrupted run.
// When a killed run left its side file behind, "+C" continues from that.
//
// On standard output ("+O-") no side file is kept: the PNG is written as
// the rows come, the same bytes as the file, its private chunk recording
// the rows the run is to render. A run that ends before the last of them
// leaves the stream unfinished (no end chunk), so that no reader takes
// it for the whole picture.
//
// Making the PNG takes about a second for every 50 million pixels. A
// picture larger than PNG_QUICK_PIXELS is not made black at the start
// (only its file is tried), and a stop does not wait for it: the side file
// is kept for "+C", which makes the PNG. A stop asked for while the PNG is
// being made ends that too, keeping the side file; a signal that ends the
// process meanwhile removes the temporary file.
#include <string>
#include <vector>

#include "imagefiles/output_file.h"
#include "imagefiles/png_rows.h"

namespace orv {

// The private chunk's name and its size: first row and row count, each
// four bytes, high byte first.
constexpr char PNG_ROWS_CHUNK[5] = "orRW";
constexpr int PNG_ROWS_CHUNK_SIZE = 8;

// The side file's header: "OrvRows" and a 1, then width, height and first
// row, each four bytes, low byte first.
constexpr int PNG_SIDE_HEADER_SIZE = 20;

// The largest picture (in pixels) whose PNG is made on a stop.
constexpr long long PNG_QUICK_PIXELS = 1LL << 24;

// The side file of an output name.
std::string png_side_file_name(const std::string& name);

class PngOutput : public OutputFile {
public:
    ~PngOutput() override;
    int max_side() const override { return PNG_MAX_SIDE; }
    int open(const std::string& name, int& width, int& height, int buffer_size, int mode) override;
    void write_line(const Colour* line, int line_number) override;
    int read_line(Colour* line, int& line_number) override;
    void close() override;
    bool holds_whole_picture(const std::string& name, int width, int height, int first_row,
                             int last_row) const override;
    bool holds_anything(const std::string& name) const override;
    // The PNG is replaced by renaming a new file over it, so the lock is on
    // the side file, which keeps its place for the whole run.
    std::vector<std::string> written_files(const std::string& name) const override {
        return {name, png_side_file_name(name), name + ".new"};
    }
    std::vector<std::string> locked_files(const std::string& name) const override {
        return {png_side_file_name(name)};
    }

private:
    int open_for_reading(const std::string& name, int& width, int& height, int buffer_size);
    int open_for_writing(const std::string& name, int width, int height, int buffer_size);
    int open_for_appending(const std::string& name);
    int read_side_file(int& width, int& height, int buffer_size);
    int read_png_file(const std::string& name, int& width, int& height, int buffer_size);
    bool start_side_file(int buffer_size);
    enum class Made { made, failed, stopped };
    // With `stop_ends_it`, a stop asked for meanwhile abandons the PNG.
    Made write_png_from_side_file(bool stop_ends_it);
    bool output_can_be_made() const;
    void keep_side_file_for_stop();
    void end_reading();
    int open_standard_output(int buffer_size);
    bool write_black_rows(int count);
    void close_standard_output();

    std::string side_name_;
    OutputStream side_;                 // the side file, read or written
    std::vector<unsigned char> bytes_;  // one row of the side file
    int next_line_ = 0;
    bool png_pending_ = false;  // rows were written since the PNG was last made

    // Reading back for "+C": from the side file, or from the PNG, whose
    // rows are copied into a new side file as they are read.
    bool reading_png_ = false;
    FilePtr png_file_;
    PngRowSource png_;
    int png_rows_left_ = 0;
    long long complete_length_ = -1;  // side file: header and the complete rows read
    bool damaged_ = false;

    // Written to standard output as the rows come.
    bool streaming_ = false;
    OutputStream out_;
    PngRowSink sink_;
    int rows_streamed_ = 0;
    int rows_to_stream_ = 0;
};

}  // namespace orv
