#include "driver/render_loop.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/run_exit.h"
#include "driver/options.h"
#include "driver/run_context.h"
#include "imagefiles/output_file.h"
#include "scene/frame.h"
#include "support/recording_host.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

using testing::RecordingProgram;
using testing::Rgb;

// An output file that records what the loop asks of it and plays back a
// scripted partial file.
class RecordingOutput : public OutputFile {
public:
    struct Written {
        int line_number;
        std::vector<Colour> colours;
        long pixels_traced;  // pixels counted when the line was written
    };
    const RunContext* run = nullptr;  // whose counters each written line records
    // Kept in call order, so a row written twice or out of turn shows up in the comparison of
    // written_rows.
    std::vector<Written> written;
    std::vector<int> open_modes;
    int closes = 0;

    // Read-back script: rows 0 .. readable_rows - 1 of read_colour, then
    // read_end.
    int readable_rows = 0;
    // The value read_line returns once the scripted rows are used up: LINE_END plays a file that
    // simply stops, LINE_DAMAGED one that breaks off in error.
    int read_end = LINE_END;
    // Scaled by 255 the three channels give the preview bytes 51, 102 and 153, a colour that
    // differs from the background and so marks the rows that came from the file.
    Colour read_colour{0.2, 0.4, 0.6};
    // Result of opening with OUTPUT_APPEND; 0 plays a failed reopening. Other modes succeed
    // regardless of this field.
    int append_result = 1;

    const char* default_name() const override { return "fake.out"; }
    int open(const std::string& name, int&, int&, int size, int m) override {
        file_name = name;
        mode = m;
        buffer_size = size;
        open_modes.push_back(m);
        return m == OUTPUT_APPEND ? append_result : 1;
    }
    void write_line(const Colour* line, int line_number) override {
        written.push_back({line_number, std::vector<Colour>(line, line + width), run->trace.stats.pixels});
    }
    int read_line(Colour* line, int& line_number) override {
        if (next_read_ >= readable_rows) return read_end;
        for (int x = 0; x < width; ++x) line[x] = read_colour;
        line_number = next_read_++;
        return LINE_READ;
    }
    void close() override { ++closes; }

    std::vector<int> written_rows() const {
        std::vector<int> rows;
        for (const Written& w : written) rows.push_back(w.line_number);
        return rows;
    }

private:
    int next_read_ = 0;
};

class RenderLoopTest : public ::testing::Test {
protected:
    RecordingProgram rec;
    RunContext run{rec, rec.settings};
    RenderOptions& options = run.options;
    RecordingOutput* output = nullptr;

    // A whole picture of width x height with the output on.
    void configure(int width, int height, OptionFlags flags = OptionFlag::output_file) {
        options.image_width = width;
        options.image_height = height;
        run.frame.screen_width = width;
        run.frame.screen_height = height;
        options.first_row = options.first_column = 0;
        options.last_row = height;
        options.last_column = width;
        options.option_flags = flags;
        options.input_file_name = "scene.orv";
        options.output_file_name = "out.tga";
        auto handle = std::make_unique<RecordingOutput>();
        handle->width = width;
        handle->height = height;
        handle->run = &run;
        output = handle.get();
        run.output = std::move(handle);
    }

    void open_preview_area() {
        options.option_flags |= OptionFlag::display;
        run.preview_open = true;
        run.preview_area = PreviewArea{0, 0, run.frame.screen_width, run.frame.screen_height,
                                       run.frame.screen_width, run.frame.screen_height};
    }

    // The run's render loop, built when the output is ready, as the driver
    // builds it.
    void prepare_render() { run.render_loop = std::make_unique<RenderLoop>(run); }
    RenderLoop& loop() {
        if (!run.render_loop) prepare_render();
        return *run.render_loop;
    }
    void render_image() { loop().render_image(); }
    void read_back_rows() { loop().read_back_rows(); }

    // Turns the exception that ends a run into its exit code; -1 means render_image returned
    // normally.
    int exit_code_of_render() {
        try {
            render_image();
        } catch (const RunEnded& ended) {
            return ended.code;
        }
        return -1;
    }
};

// A row is held back until the one below it has been traced. With 3 pixels per row, row 0 goes out
// at 2 x 3 = 6 pixels, row 1 at 9 and row 2 at 12; the last row has no successor and is written at
// the same count of 12. One ray per pixel gives 12 rays.
TEST_F(RenderLoopTest, AntialiasOffWritesEachRowOnceTheNextIsTraced) {
    configure(3, 4);
    prepare_render();
    render_image();
    ASSERT_EQ(output->written_rows(), (std::vector<int>{0, 1, 2, 3}));
    // Row 0 after row 1 is traced, rows 1 and 2 likewise, row 3 after the loop.
    EXPECT_EQ(output->written[0].pixels_traced, 6);
    EXPECT_EQ(output->written[1].pixels_traced, 9);
    EXPECT_EQ(output->written[2].pixels_traced, 12);
    EXPECT_EQ(output->written[3].pixels_traced, 12);
    EXPECT_EQ(run.trace.stats.pixels, 12);
    EXPECT_EQ(run.trace.stats.rays, 12);
}

TEST_F(RenderLoopTest, EveryPixelGetsTheClippedBackground) {
    configure(2, 2);
    // Has one component above the range, one below it, one inside it and a fourth component above
    // it, so clipping is seen on both sides and on the fourth component too.
    run.frame.background_colour = Colour(2.0, -1.0, 0.5, 3.0);
    render_image();
    ASSERT_EQ(output->written.size(), 2u);
    for (const auto& w : output->written)
        for (const Colour& c : w.colours) EXPECT_EQ(c, Colour(1.0, 0.0, 0.5, 1.0));
}

TEST_F(RenderLoopTest, FogColourWinsOverBackgroundWhenFogIsOn) {
    configure(1, 1);
    run.frame.background_colour = Colour(1, 0, 0);
    // A distance other than zero is what turns the fog on here; the red background must then not
    // show through.
    run.frame.fog_distance = 10.0;
    run.frame.fog_colour = Colour(0, 0.5, 0);
    render_image();
    ASSERT_EQ(output->written.size(), 1u);
    EXPECT_EQ(output->written[0].colours[0], Colour(0, 0.5, 0));
}

TEST_F(RenderLoopTest, EmptyRectangleTracesAndWritesNothing) {
    configure(10, 100);
    options.first_row = options.last_row = 50;
    render_image();
    EXPECT_TRUE(output->written.empty());
    EXPECT_EQ(run.trace.stats.pixels, 0);
}

TEST_F(RenderLoopTest, RectangleStartingBelowItsEndWritesNothing) {
    configure(10, 100);
    options.first_row = 60;
    options.last_row = 50;
    render_image();
    EXPECT_TRUE(output->written.empty());
}

TEST_F(RenderLoopTest, SubRectangleTracesOnlyItsPixelsAndWritesWholeRows) {
    configure(8, 6);
    options.first_row = 2;
    options.last_row = 4;
    options.first_column = 3;
    options.last_column = 5;
    run.frame.background_colour = Colour(1, 1, 1);
    render_image();
    EXPECT_EQ(run.trace.stats.pixels, 4);
    ASSERT_EQ(output->written_rows(), (std::vector<int>{2, 3}));
    const std::vector<Colour>& row = output->written[0].colours;
    ASSERT_EQ(row.size(), 8u);
    for (int x = 0; x < 8; ++x) EXPECT_EQ(row[x].red, x >= 3 && x < 5 ? 1.0 : 0.0) << x;
}

TEST_F(RenderLoopTest, RectangleReachingPastTheImageIsKeptInside) {
    configure(5, 4);
    options.last_column = 400;
    options.last_row = 500;
    options.first_column = -3;
    render_image();
    EXPECT_EQ(run.trace.stats.pixels, 20);
    EXPECT_EQ(output->written_rows(), (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(RenderLoopTest, AntialiasTracesExtraRowAboveButNeitherShowsNorWritesIt) {
    configure(3, 2, OptionFlag::output_file | OptionFlag::antialias);
    open_preview_area();
    render_image();
    EXPECT_EQ(run.trace.stats.pixels, 9);
    EXPECT_EQ(output->written_rows(), (std::vector<int>{0, 1}));
    EXPECT_EQ(rec.pixels.size(), 6u);
    for (const auto& [position, rgb] : rec.pixels) EXPECT_GE(position.second, 0);
}

TEST_F(RenderLoopTest, OutputOffWritesNothing) {
    configure(2, 2, {});
    render_image();
    EXPECT_TRUE(output->written.empty());
    EXPECT_EQ(run.trace.stats.pixels, 4);
}

TEST_F(RenderLoopTest, PreviewShowsColourBytesOrGreyWithPaletteG) {
    configure(2, 1);
    open_preview_area();
    run.frame.background_colour = Colour(1, 0, 0);
    render_image();
    EXPECT_EQ(rec.pixel(1, 0), (Rgb{255, 0, 0}));

    rec.clear_records();
    options.display_palette = 'G';
    render_image();
    EXPECT_EQ(rec.pixel(0, 0), (Rgb{73, 73, 73}));
    EXPECT_EQ(rec.pixel(1, 0), (Rgb{73, 73, 73}));
}

TEST_F(RenderLoopTest, ContinueStartsAfterTheLastRowReadAndAppendsOnlyMissingRows) {
    configure(4, 100);
    open_preview_area();
    output->readable_rows = 40;
    prepare_render();
    read_back_rows();
    EXPECT_EQ(options.first_row, 40);
    EXPECT_EQ(output->closes, 1);
    EXPECT_EQ(output->open_modes, (std::vector<int>{OUTPUT_APPEND}));
    EXPECT_TRUE(rec.log.empty());
    // The rows read are drawn where the file put them.
    EXPECT_EQ(rec.pixel(3, 39), (Rgb{51, 102, 153}));
    EXPECT_FALSE(rec.pixel(0, 40).has_value());

    render_image();
    std::vector<int> expected;
    for (int row = 40; row < 100; ++row) expected.push_back(row);
    EXPECT_EQ(output->written_rows(), expected);
    EXPECT_EQ(run.trace.stats.pixels, 60 * 4);
}

TEST_F(RenderLoopTest, ContinueOfEmptyFileStartsAtTheTop) {
    configure(4, 10);
    read_back_rows();
    EXPECT_EQ(options.first_row, 0);
    EXPECT_EQ(output->open_modes, (std::vector<int>{OUTPUT_APPEND}));
}

TEST_F(RenderLoopTest, ContinueOfFileLongerThanThePictureDrawsAndWritesNothingOutside) {
    configure(3, 10);
    open_preview_area();
    output->readable_rows = 12;
    read_back_rows();
    EXPECT_EQ(options.first_row, 12);
    EXPECT_EQ(rec.pixels.size(), 30u);
    for (const auto& [position, rgb] : rec.pixels) EXPECT_LT(position.second, 10);
    render_image();
    EXPECT_TRUE(output->written.empty());
    EXPECT_EQ(run.trace.stats.pixels, 0);
}

TEST_F(RenderLoopTest, DamagedFileIsReportedAndStillContinuedFromLastGoodRow) {
    configure(10, 20);
    output->readable_rows = 7;
    output->read_end = LINE_DAMAGED;
    read_back_rows();
    EXPECT_EQ(rec.log, "Error reading aborted data file\n");
    EXPECT_EQ(options.first_row, 7);
    EXPECT_EQ(output->open_modes, (std::vector<int>{OUTPUT_APPEND}));
    render_image();
    ASSERT_FALSE(output->written.empty());
    EXPECT_EQ(output->written.front().line_number, 7);
}

TEST_F(RenderLoopTest, FailedReopenForAppendingEndsTheRun) {
    configure(4, 10);
    output->readable_rows = 3;
    output->append_result = 0;
    int code = -1;
    try {
        read_back_rows();
    } catch (const RunEnded& ended) {
        code = ended.code;
    }
    EXPECT_EQ(code, EXIT_RUN_ERROR);
    EXPECT_EQ(rec.log, "Error opening output file out.tga\n");  // a failure not the system's: no reason
    EXPECT_EQ(output->closes, 2);  // before reopening, and by close_outputs
}

TEST_F(RenderLoopTest, UserStopEndsTheRunBeforeTheNextPixel) {
    configure(4, 4);
    rec.request_interrupt(5);
    EXPECT_EQ(exit_code_of_render(), EXIT_USER_STOP);
    // The count may sit in the tracing context or already have been added to the run's totals when
    // the run ends; the sum is 5 in either case. Five pixels are row 0 and one pixel of row 1.
    EXPECT_EQ(run.trace.stats.pixels + run.statistics.pixels, 5);
    // Row 0 waits for row 1 to be finished, which never happens.
    EXPECT_TRUE(output->written.empty());
    EXPECT_GE(output->closes, 1);
}

TEST_F(RenderLoopTest, StatusFileHoldsTheRowBeingTraced) {
    testing::TempDir dir;
    configure(2, 3, OptionFlag::output_file | OptionFlag::status_file);
    options.status_file_name = dir.file("status.out");
    render_image();
    std::ifstream in(options.status_file_name);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "Line    2.\n");
}

TEST_F(RenderLoopTest, VerboseOneShowsEachRowInTheLog) {
    configure(4, 3, OptionFlag::output_file | OptionFlag::verbose);
    options.verbose_level = '1';
    render_image();
    EXPECT_EQ(rec.log,
              "Res    4 X    3. Calc line    1 of    3\r"
              "Res    4 X    3. Calc line    2 of    3\r"
              "Res    4 X    3. Calc line    3 of    3\r");
    EXPECT_EQ(rec.err, "...");
}

TEST_F(RenderLoopTest, VerboseZeroPrintsProgressOnStandardOutput) {
    configure(4, 3, OptionFlag::output_file | OptionFlag::verbose);
    options.verbose_level = '0';
    options.first_row = 1;
    render_image();
    EXPECT_EQ(rec.out,
              "Orvane rendering scene.orv to out.tga from    2 to    3:\n"
              "Res    4 X    3. Calc line    1 of    2."
              "Orvane rendering scene.orv to out.tga from    2 to    3:\n"
              "Res    4 X    3. Calc line    2 of    2.");
    EXPECT_EQ(rec.log, "\n\n");
}

TEST_F(RenderLoopTest, VerboseLetterOPrintsRowNumbers) {
    configure(1, 2, OptionFlag::output_file | OptionFlag::verbose);
    options.verbose_level = 'O';
    render_image();
    EXPECT_EQ(rec.out, "Line    0Line    1");
}

TEST_F(RenderLoopTest, VerboseWithAntialiasReportsSupersampling) {
    configure(1, 1, OptionFlag::output_file | OptionFlag::verbose | OptionFlag::antialias);
    options.verbose_level = '1';
    render_image();
    EXPECT_EQ(rec.log,
              "Res    1 X    1. Calc line    0 of    1 supersampled 0 times.\r"
              "Res    1 X    1. Calc line    1 of    1 supersampled 0 times.\r");
    EXPECT_EQ(rec.err, "");
}

}  // namespace
}  // namespace orv
