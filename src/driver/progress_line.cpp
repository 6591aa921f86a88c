#include "driver/progress_line.h"

#include <algorithm>
#include <cmath>

#include "driver/messages.h"
#include "driver/options.h"
#include "platform/host.h"

namespace orv {
namespace {

constexpr auto REDRAW_INTERVAL = std::chrono::milliseconds(100);
// A line each in a pipe or file: a log does not fill with them.
constexpr auto LINE_INTERVAL = std::chrono::seconds(1);

// The negated comparison also turns NaN into dashes; 359999 seconds is 99:59:59, the largest time
// shown, and 3725 gives 1:02:05.
std::string clock_text(double seconds) {
    if (!(seconds >= 0.0) || seconds > 359999.0) return "--:--:--";
    const long s = std::lround(seconds);
    return format_text("%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
}

}  // namespace

std::string format_progress(int rows_done, int rows_total, long rays, double elapsed) {
    const double fraction = rows_total > 0 ? static_cast<double>(rows_done) / rows_total : 1.0;
    const double rate = elapsed > 0.0 ? rays / elapsed : 0.0;
    // Assumes the remaining rows take as long as those done: 25 of 100 rows in 10 s gives 10 /
    // 0.25 - 10 = 30 s. With no row done the division would be by zero.
    const std::string left = rows_done > 0 ? clock_text(elapsed / fraction - elapsed) : std::string("--:--:--");
    return format_text("Rendering: %d of %d rows (%.1f%%), %.0f rays/s, %s elapsed, %s left", rows_done, rows_total,
                       fraction * 100.0, rate, clock_text(elapsed).c_str(), left.c_str());
}

std::string format_progress(int rows_done, int rows_total, long rays, double elapsed, size_t columns) {
    std::string text = format_progress(rows_done, rows_total, rays, elapsed);
    // The last column is left free: writing it wraps the line on some terminals.
    const size_t room = columns > 1 ? columns - 1 : 1;
    if (text.size() <= room) return text;
    const double fraction = rows_total > 0 ? static_cast<double>(rows_done) / rows_total : 1.0;
    const double rate = elapsed > 0.0 ? rays / elapsed : 0.0;
    const std::string left = rows_done > 0 ? clock_text(elapsed / fraction - elapsed) : std::string("--:--:--");
    text = format_text("Rendering: %d/%d rows (%.1f%%), %.0f rays/s, %s left", rows_done, rows_total,
                       fraction * 100.0, rate, left.c_str());
    if (text.size() > room) text.resize(room);
    return text;
}

std::string format_sequence_progress(int position, int count, int rows_done, int rows_total, long rays,
                                     double frame_seconds, double sequence_seconds, size_t columns) {
    const double frame_part = rows_total > 0 ? static_cast<double>(rows_done) / rows_total : 1.0;
    const double done = count > 0 ? (position - 1 + frame_part) / count : 1.0;
    const double rate = frame_seconds > 0.0 ? rays / frame_seconds : 0.0;
    const std::string left =
        done > 0.0 ? clock_text(sequence_seconds / done - sequence_seconds) : std::string("--:--:--");
    std::string text = format_text("Frame %d of %d: %d of %d rows, %.0f rays/s, %s elapsed, %s left", position, count,
                                   rows_done, rows_total, rate, clock_text(sequence_seconds).c_str(), left.c_str());
    const size_t room = columns > 1 ? columns - 1 : 1;
    if (text.size() <= room) return text;
    text = format_text("Frame %d/%d: %d/%d rows, %s left", position, count, rows_done, rows_total, left.c_str());
    if (text.size() > room) text.resize(room);
    return text;
}

ProgressLine::ProgressLine(Host& host, int rows_total, ProgressStyle style)
    : host_(host),
      rows_total_(rows_total),
      wanted_(style),
      style_(style),
      start_(Clock::now()),
      frame_start_(start_),
      last_drawn_(start_) {}

void ProgressLine::start_frame(int position, int count, int rows_total) {
    position_ = position;
    count_ = count;
    rows_total_ = rows_total;
    style_ = wanted_;
    drawn_ = false;
    rows_done_ = 0;
    rays_ = 0;
    latest_written_ = true;
    frame_start_ = Clock::now();
}

ProgressLine::~ProgressLine() { finish(); }

std::string ProgressLine::text_at(Clock::time_point now, size_t columns) const {
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    if (count_ > 0)
        return format_sequence_progress(position_, count_, rows_done_, rows_total_, rays_,
                                        std::chrono::duration<double>(now - frame_start_).count(), elapsed, columns);
    return format_progress(rows_done_, rows_total_, rays_, elapsed, columns);
}

void ProgressLine::update(int rows_done, long rays) {
    if (style_ == ProgressStyle::none) return;
    const Clock::time_point now = Clock::now();
    rows_done_ = rows_done;
    rays_ = rays;
    latest_written_ = false;
    const auto interval = style_ == ProgressStyle::lines ? LINE_INTERVAL : REDRAW_INTERVAL;
    if (drawn_ && now - last_drawn_ < interval) return;
    drawn_ = true;
    last_drawn_ = now;
    latest_written_ = true;
    if (style_ == ProgressStyle::lines) {
        host_.write_stderr(text_at(now, std::string::npos) + "\n");
        return;
    }
    const size_t columns = static_cast<size_t>(std::max(host_.terminal_columns(), 1));
    std::string text = text_at(now, columns);
    const size_t length = text.size();
    // Blanks cover what a longer line drawn before left, within the width
    // the terminal has now (a narrowed window has wrapped that line anyway).
    width_ = std::min(width_, columns > 1 ? columns - 1 : 1);
    if (length < width_) text.append(width_ - length, ' ');
    width_ = std::max(width_, length);
    host_.write_stderr("\r" + text);
}

void ProgressLine::finish() {
    const ProgressStyle style = style_;
    style_ = ProgressStyle::none;
    if (style == ProgressStyle::lines && !latest_written_) host_.write_stderr(text_at(Clock::now(), std::string::npos) + "\n");
    latest_written_ = true;
    if (style == ProgressStyle::redrawn && drawn_) host_.write_stderr("\r" + std::string(width_, ' ') + "\r");
}

ProgressStyle progress_style(const RenderOptions& options, Host& host) {
    if (options.option_flags & OptionFlag::verbose) return ProgressStyle::none;
    if (host.stderr_is_terminal()) return ProgressStyle::redrawn;
    return options.progress_lines ? ProgressStyle::lines : ProgressStyle::none;
}

}  // namespace orv
