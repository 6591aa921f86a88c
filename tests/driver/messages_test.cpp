#include "driver/messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/driver_fixtures.h"
#include "driver/options.h"
#include "platform/host.h"

namespace orv::testing {
namespace {

// The lines of a statistics box, without their newlines.
std::vector<std::string> box_lines(const std::string& box) {
    // A final newline adds no empty line, and a last piece without one is kept: "a\nb\n" gives "a"
    // and "b", as start reaches 4, the size, after the second.
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < box.size()) {
        size_t end = box.find('\n', start);
        if (end == std::string::npos) end = box.size();
        lines.push_back(box.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Compares a whole line: the text is padded to 72 characters and set between two border bytes, 74
// in all. Missing or extra text at the end of a line therefore fails, and text over 72 characters
// has to be cut by the caller to show what is expected.
bool has_line(const std::vector<std::string>& lines, const std::string& text) {
    std::string cell = text;
    cell.resize(72, ' ');
    for (const auto& l : lines)
        if (l == "\xBA" + cell + "\xBA") return true;
    return false;
}

using ShowMessage = OptionWords;

TEST_F(ShowMessage, FormatsLogsAndDrainsEvents) {
    run.reporter.message("Line %4d of %s %c\n", 7, "scene", 'x');
    ASSERT_EQ(rec.messages.size(), 1u);
    EXPECT_EQ(rec.messages[0], "Line    7 of scene x\n");
    EXPECT_EQ(rec.drains, 1);
}

TEST_F(ShowMessage, CutsMessagesAt1024Characters) {
    const std::string huge(5000, 'q');
    run.reporter.message("<%s>", huge.c_str());
    ASSERT_EQ(rec.messages.size(), 1u);
    EXPECT_EQ(rec.messages[0], "<" + huge.substr(0, 1023));
}

TEST(LogText, EmptiedOnceItHasPassed32000Characters) {
    LogText log;
    log.append(std::string(32000, 'a'));
    log.append("b");
    // The length is tested before a message is added. 32000 is not past the limit, so "b" still
    // joins; the next append finds 32001, empties the log and then adds its own text.
    EXPECT_EQ(log.text().size(), 32001u);  // not past the limit before this message
    log.append("newest");
    EXPECT_EQ(log.text(), "newest");
}

using PreviewScaling = OptionWords;

TEST_F(PreviewScaling, FrontEndSizeScalesIntoTheArea) {
    // Results are rounded down: 319 * 160 / 320 is 159.5 and gives 159, and 199 * 100 / 200 is
    // 99.5 and gives 99.
    EXPECT_EQ(scale_preview_pixel(319, 199, 0, 0, 160, 100, 320, 200).x, 159);
    EXPECT_EQ(scale_preview_pixel(319, 199, 0, 0, 160, 100, 320, 200).y, 99);
    EXPECT_EQ(scale_preview_pixel(1, 1, 0, 0, 160, 100, 320, 200).x, 0);
    // 40000 * 60000 is 2400000000, more than a 32-bit int holds, so the product needs a wider
    // type.
    EXPECT_EQ(scale_preview_pixel(40000, 30000, 0, 0, 60000, 60000, 60000, 60000).x, 40000);
}

TEST_F(PreviewScaling, PlottedPixelsLandAtTheAreaOffset) {
    rec.preview_area = PreviewArea{10, 20, 170, 120, 320, 200};
    run.frame.screen_width = 320;
    run.frame.screen_height = 200;
    open_preview(run);
    plot_preview_pixel(run, 319, 199, 255, 128, 0);
    plot_preview_pixel(run, 0, 0, 1, 2, 3);
    EXPECT_EQ(rec.pixel(169, 119), (Rgb{255, 128, 0}));
    EXPECT_EQ(rec.pixel(10, 20), (Rgb{1, 2, 3}));
    close_preview(run);
    plot_preview_pixel(run, 5, 5, 9, 9, 9);
    EXPECT_EQ(rec.pixel_writes, 2);
    EXPECT_EQ(rec.preview_closes, 1);
}

TEST_F(PreviewScaling, NoPreviewWhenTheHostHasNone) {
    rec.preview_available = false;
    open_preview(run);
    plot_preview_pixel(run, 0, 0, 1, 1, 1);
    EXPECT_FALSE(run.preview_open);
    EXPECT_EQ(rec.pixel_writes, 0);
}

using StatisticsReport = OptionWords;

TEST_F(StatisticsReport, EveryLineIs74ColumnsAndTheBoxIsClosed) {
        run.frame.screen_width = 4;
    run.frame.screen_height = 2;
    RenderStatistics s;
    s.pixels = 8;
    s.rays = 12;
    s.sphere = {10, 5};
    s.bounds = {4, 1};
    s.shadow_ray_tests = 3;
    s.reflected_rays = 2;
    const std::string box = format_statistics(run, s);
    ASSERT_EQ(box.substr(0, 1), "\n");
    auto lines = box_lines(box.substr(1));
    for (const auto& l : lines) EXPECT_EQ(l.size(), 74u) << l;
    EXPECT_EQ(lines.front(), "\xC9" + std::string(72, '\xCD') + "\xBB");
    EXPECT_EQ(lines.back(), "\xC8" + std::string(72, '\xCD') + "\xBC");
    EXPECT_EQ(lines[2], "\xBA" + std::string(72, '-') + "\xBA");
    EXPECT_TRUE(has_line(lines, "  Orvane Raytracer Ver 2.2.ibmbc"));
    EXPECT_TRUE(has_line(lines, "  object.orv statistics"));
    EXPECT_FALSE(has_line(lines, "  Partial Image Rendered"));
    EXPECT_TRUE(has_line(lines, " Image Resolution 4 pixels wide x 2 pixels high"));
    EXPECT_TRUE(has_line(lines, " # Rays Calculated     :          12"));
    EXPECT_TRUE(has_line(lines, "   Ray -\xAF Shape Intersection Tests"));
    EXPECT_TRUE(has_line(lines, "  Sphere               10           5       50.00"));
    EXPECT_TRUE(has_line(lines, "  Bounds                4           1       25.00"));
    EXPECT_FALSE(has_line(lines, "  Plane                 0           0        0.00"));
    EXPECT_TRUE(has_line(lines, "  Shadow Ray Tests        :           3"));
    EXPECT_TRUE(has_line(lines, "  Shadow Cache Hits       :           0"));
    EXPECT_TRUE(has_line(lines, "  Reflected Rays          :           2"));
    EXPECT_EQ(box.find("Refracted"), std::string::npos);
    EXPECT_EQ(box.find("Noise"), std::string::npos);
    EXPECT_EQ(box.find("Rendering Time"), std::string::npos);
}

TEST_F(StatisticsReport, SphereBeforeBoundsAndLongLinesAreCut) {
        run.options.input_file_name = std::string(140, 'n') + ".orv";
    RenderStatistics s;
    s.bounds = {1, 1};
    s.sphere = {1, 0};
    s.pixels = 5;
    run.frame.screen_width = run.frame.screen_height = 10;
    const std::string box = format_statistics(run, s);
    auto lines = box_lines(box.substr(1));
    for (const auto& l : lines) EXPECT_EQ(l.size(), 74u);
    EXPECT_TRUE(has_line(lines, ("  " + std::string(140, 'n')).substr(0, 72)));
    EXPECT_TRUE(has_line(lines, "  Partial Image Rendered"));
    EXPECT_LT(box.find("Sphere"), box.find("Bounds"));
}

TEST_F(StatisticsReport, RenderingTimeInHoursMinutesSeconds) {
        run.elapsed_seconds = 3723.5;
    auto lines = box_lines(format_statistics(run, RenderStatistics{}).substr(1));
    EXPECT_TRUE(has_line(lines, "  Rendering Time          :       1 hours  2 minutes 3.50 seconds"));
    EXPECT_EQ(lines[lines.size() - 3], "\xBA" + std::string(72, '-') + "\xBA");
}

TEST_F(StatisticsReport, GoesToStandardOutputOrTheStatusFile) {
        run.trace.stats.pixels = 3;
    print_statistics(run);
    EXPECT_NE(rec.out.find(" # Pixels Calculated   :           3"), std::string::npos);
    EXPECT_EQ(run.statistics.pixels, 3);
    EXPECT_EQ(run.trace.stats.pixels, 0);

    rec.clear_records();
    parse_option(run, "+@stats.txt");
    print_statistics(run);
    EXPECT_EQ(rec.out, "");
    EXPECT_EQ(read_file("stats.txt"), format_statistics(run, run.statistics));
}

using PauseBeforeExit = OptionWords;

TEST_F(PauseBeforeExit, BellsThenOneKeyAndTheSecondCodeOfAnExtendedKey) {
    pause_before_exit(run);
    EXPECT_EQ(rec.out, "");
    parse_option(run, "+P");
    rec.press_key(0);
    rec.press_key(72);
    rec.press_key('z');
    pause_before_exit(run);
    EXPECT_EQ(rec.out, "\a\a");
    EXPECT_EQ(rec.stdout_flushes, 1);
    EXPECT_EQ(rec.keys_read, 2);
}

}  // namespace
}  // namespace orv::testing
