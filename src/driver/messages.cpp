#include "driver/messages.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <string_view>

#include "core/run_exit.h"
#include "platform/library_path.h"
#include "driver/run_context.h"
#include "platform/host.h"
#include "platform/reporter.h"

namespace orv {
namespace {

constexpr const char* VERSION = "2.2";
constexpr const char* COMPILER_TAG = ".ibmbc";

void give_up_status_file(RunContext& run) {
    run.options.option_flags &= ~OptionFlag::status_file;
    run.reporter.message("Cannot open status file %s; the statistics go to the console.\n",
                 run.options.status_file_name.c_str());
}

[[noreturn]] void status_file_failed(RunContext& run) {
    run.options.option_flags &= ~OptionFlag::status_file;
    run.reporter.message("Error writing status file %s\n", run.options.status_file_name.c_str());
    run.close_outputs();
    orv_exit(EXIT_RUN_ERROR);
}

enum class StatusWrite { written, not_opened, failed };

StatusWrite write_status_text(const RunContext& run, const char* mode, const std::string& text) {
    FilePtr f(std::fopen(run.options.status_file_name.c_str(), mode));
    if (!f) return StatusWrite::not_opened;
    const bool written = std::fwrite(text.data(), 1, text.size(), f.get()) == text.size();
    const bool closed = std::fclose(f.release()) == 0;
    return written && closed ? StatusWrite::written : StatusWrite::failed;
}

// A status file that cannot be opened is given up for the rest of the run
// (said once; the statistics then go to the console). One that opens but
// does not take the text ends the run.
void write_status(RunContext& run, const char* mode, const std::string& text) {
    if (!(run.options.option_flags & OptionFlag::status_file)) return;
    switch (write_status_text(run, mode, text)) {
        case StatusWrite::written:
            return;
        case StatusWrite::not_opened:
            give_up_status_file(run);
            return;
        case StatusWrite::failed:
            status_file_failed(run);
    }
}

// Statistics box: 72 columns between two borders.
constexpr size_t BOX_INNER = 72;
// Each border piece is a single byte, so the box can count columns in bytes; the finished report
// is not valid UTF-8.
constexpr char BOX_TOP_LEFT = '\xC9', BOX_TOP_RIGHT = '\xBB';
constexpr char BOX_BOTTOM_LEFT = '\xC8', BOX_BOTTOM_RIGHT = '\xBC';
constexpr char BOX_HORIZONTAL = '\xCD', BOX_VERTICAL = '\xBA';

// Collects the report row by row in one string. A row is 74 bytes, the 72 inner columns and two
// borders, followed by a newline.
class StatisticsBox {
public:
    void border(char left, char right) {
        text_ += left;
        text_.append(BOX_INNER, BOX_HORIZONTAL);
        text_ += right;
        text_ += '\n';
    }
    void separator() {
        text_ += BOX_VERTICAL;
        text_.append(BOX_INNER, '-');
        text_ += BOX_VERTICAL;
        text_ += '\n';
    }
    void line(const std::string& content) {
        // Long content is cut and short content padded, so the right border stays in line even
        // with a long scene file name.
        std::string cell = content.substr(0, BOX_INNER);
        cell.resize(BOX_INNER, ' ');
        text_ += BOX_VERTICAL;
        text_ += cell;
        text_ += BOX_VERTICAL;
        text_ += '\n';
    }
    void raw(const char* s) { text_ += s; }
    std::string& text() { return text_; }

private:
    std::string text_;
};

struct ShapeRow {
    // At most 12 characters, the width format_statistics gives this column; a longer label would
    // push the numbers to the right.
    const char* label;
    // A pointer to member, so one loop can pick each shape's counter out of whichever
    // RenderStatistics is being reported.
    TestCount RenderStatistics::*count;
};

// The order of the shape-intersection table.
constexpr ShapeRow SHAPE_ROWS[] = {
    {"Sphere", &RenderStatistics::sphere},
    {"Plane", &RenderStatistics::plane},
    {"Triangle", &RenderStatistics::triangle},
    {"Quadric", &RenderStatistics::quadric},
    {"Blob", &RenderStatistics::blob},
    {"Box", &RenderStatistics::box},
    {"Cone\\Cyl.", &RenderStatistics::cone},
    {"Disc", &RenderStatistics::disc},
    {"Quartic\\Poly", &RenderStatistics::poly},
    {"Bezier Patch", &RenderStatistics::bicubic_patch},
    {"Height Fld", &RenderStatistics::height_field},
    {"Hght Fld Box", &RenderStatistics::height_field_box},
    {"Bounds", &RenderStatistics::bounds},
    {"Clips", &RenderStatistics::clips},
};

}  // namespace

// Status file

void rewrite_status_file(RunContext& run, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = vformat_text(format, args);
    va_end(args);
    write_status(run, "w", text);
}

void append_status_file(RunContext& run, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = vformat_text(format, args);
    va_end(args);
    write_status(run, "a", text);
}

// Banner

void print_banner(Reporter& reporter) {
    reporter.message("  Orvane Raytracer Ver %s%s\n", VERSION, COMPILER_TAG);
    reporter.message("  A ray tracer for scenes described in text: constructive solid\n");
    reporter.message("  geometry, textures, reflection, refraction and shadows.\n");
    reporter.message("------------------------------------------------------------------------\n");
    reporter.message("  Written by the Orvane developers.\n");
    reporter.message("    Other contributors listed in the documentation.\n");
}

// Preview

PreviewPoint scale_preview_pixel(int x, int y, int left, int top, int right, int bottom,
                                 int image_width, int image_height) {
    // The product is taken in 64 bits, since 50000 * 50000 already exceeds a 32-bit int, and
    // before the division, to keep precision. With x 100, image width 640, left 10 and right 330
    // this gives 100 * 320 / 640 + 10 = 60. The image sizes must not be zero.
    long long px = static_cast<long long>(x) * (right - left) / image_width + left;
    long long py = static_cast<long long>(y) * (bottom - top) / image_height + top;
    return {static_cast<int>(px), static_cast<int>(py)};
}

void open_preview(RunContext& run) {
    PreviewArea area;
    if (run.host.open_preview(run.frame.screen_width, run.frame.screen_height, area)) {
        run.preview_area = area;
        run.preview_open = true;
    }
}

void close_preview(RunContext& run) {
    if (!run.preview_open) return;
    run.preview_open = false;
    run.host.close_preview();
}

void plot_preview_pixel(RunContext& run, int x, int y, int red, int green, int blue) {
    if (!run.preview_open) return;
    const PreviewArea& a = run.preview_area;
    if (a.image_width <= 0 || a.image_height <= 0) return;
    PreviewPoint p =
        scale_preview_pixel(x, y, a.left, a.top, a.right, a.bottom, a.image_width, a.image_height);
    auto byte = [](int c) { return static_cast<unsigned char>(std::clamp(c, 0, 255)); };
    run.host.set_preview_pixel(p.x, p.y, byte(red), byte(green), byte(blue));
}

// Statistics

void gather_statistics(RunContext& run) {
    run.statistics += run.trace.stats;
    // Zeroing what was just added lets this be called again without counting anything twice.
    run.trace.stats = RenderStatistics{};
}

std::string format_statistics(const RunContext& run, const RenderStatistics& s) {
    StatisticsBox box;
    const int width = run.frame.screen_width;
    const int height = run.frame.screen_height;

    box.raw("\n");
    box.border(BOX_TOP_LEFT, BOX_TOP_RIGHT);
    box.line(format_text("  Orvane Raytracer Ver %s%s", VERSION, COMPILER_TAG));
    box.separator();
    box.line(format_text("  %s statistics", run.options.input_file_name.c_str()));
    // The range the options ask for (a continued run's first_row is where
    // the file left off, so the requests are worked out again).
    RenderOptions o = run.options;
    o.image_width = width;
    o.image_height = height;
    recompute_limits(o);
    const bool whole_range = o.first_row <= 0 && o.last_row >= height && o.first_column <= 0 && o.last_column >= width;
    const bool complete = run.rendering_finished ? whole_range : s.pixels >= static_cast<long long>(width) * height;
    if (!complete) box.line("  Partial Image Rendered");
    box.separator();

    box.line(format_text(" Image Resolution %d pixels wide x %d pixels high", width, height));
    box.line(format_text(" # Rays Calculated     :  %10ld", s.rays));
    box.line(format_text(" # Pixels Calculated   :  %10ld", s.pixels));
    box.line(format_text(" # Pixels Supersampled :  %10ld", s.supersampled_pixels));
    box.separator();

    box.line("   Ray -\xAF Shape Intersection Tests");
    box.line("   Type             Tests    Succeeded   Percentage");
    box.separator();
    for (const ShapeRow& row : SHAPE_ROWS) {
        const TestCount& c = s.*(row.count);
        if (c.tests == 0) continue;
        double percent = static_cast<double>(c.succeeded) / static_cast<double>(c.tests) * 100.0;
        box.line(format_text("  %-12s %10ld  %10ld  %10.2f", row.label, c.tests, c.succeeded, percent));
    }
    box.separator();

    if (s.noise_calls != 0) box.line(format_text("  Calls to Noise Routine  :  %10ld", s.noise_calls));
    if (s.dnoise_calls != 0) box.line(format_text("  Calls to DNoise Routine :  %10ld", s.dnoise_calls));
    box.separator();

    if (s.shadow_ray_tests != 0) {
        box.line(format_text("  Shadow Ray Tests        :  %10ld", s.shadow_ray_tests));
        box.line(format_text("  Shadow Cache Hits       :  %10ld", s.shadow_cache_hits));
        box.line(format_text("  Blocking Objects Found  :  %10ld", s.blocking_objects_found));
    }
    if (s.reflected_rays != 0) box.line(format_text("  Reflected Rays          :  %10ld", s.reflected_rays));
    if (s.refracted_rays != 0) box.line(format_text("  Refracted Rays          :  %10ld", s.refracted_rays));
    if (s.transmitted_rays != 0)
        box.line(format_text("  Transmitted Rays        :  %10ld", s.transmitted_rays));
    if (s.istack_overflows != 0)
        box.line(format_text("  I-Stack overflows       :  %10ld", s.istack_overflows));

    const double t = run.elapsed_seconds;
    if (t != 0.0) {
        long hours = static_cast<long>(t) / 3600;
        int minutes = static_cast<int>(static_cast<long>(t - hours * 3600.0) / 60);
        double seconds = t - (hours * 3600.0 + minutes * 60.0);
        box.separator();
        box.line(format_text("  Rendering Time          :   %5ld hours %2d minutes %4.2f seconds", hours,
                             minutes, seconds));
    }
    box.border(BOX_BOTTOM_LEFT, BOX_BOTTOM_RIGHT);
    return std::move(box.text());
}

void print_statistics(RunContext& run) {
    gather_statistics(run);
    // A run stopped before the render loop ended has no time yet.
    if (run.elapsed_seconds == 0.0 && run.start_time != 0) {
        run.stop_time = std::time(nullptr);
        run.elapsed_seconds = std::difftime(run.stop_time, run.start_time);
    }
    // A frame of a sequence has its box only with +V or in the status file.
    if (run.sequence && !(run.options.option_flags & (OptionFlag::verbose | OptionFlag::status_file))) return;
    std::string report = format_statistics(run, run.statistics);
    if (run.options.option_flags & OptionFlag::status_file) {
        const StatusWrite result = write_status_text(run, "w", report);
        if (result == StatusWrite::written) return;
        // The report is not lost: it goes to the console before the failure
        // is told (or the run ended).
        if (result == StatusWrite::not_opened) give_up_status_file(run);
        run.reporter.statistics(report, run.picture_on_standard_output());
        if (result == StatusWrite::failed) status_file_failed(run);
        return;
    }
    run.reporter.statistics(report, run.picture_on_standard_output());
}

// Pause

void pause_before_exit(RunContext& run) {
    if (!(run.options.option_flags & OptionFlag::pause)) return;
    run.reporter.raw_out("\a\a");
    run.host.flush_stdout();
    // read_key waits on a terminal and returns at once without one; an
    // extended key arrives as 0 followed by its second code.
    if (run.host.read_key() == 0) run.host.read_key();
}

}  // namespace orv
