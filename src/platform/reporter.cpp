#include "platform/reporter.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace orv {

std::string vformat_text(const char* format, va_list args) {
    va_list measure;
    va_copy(measure, args);
    int needed = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (needed <= 0) return {};
    std::string text(static_cast<size_t>(needed), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    return text;
}

std::string format_text(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = vformat_text(format, args);
    va_end(args);
    return text;
}

// Before any text: a line a warning left open is ended first, on its own
// channel, unless the text starts a new line itself.
void Reporter::end_open_line(std::string_view next_text) {
    if (next_text.empty() || line_left_open_ == Channel::none) return;
    // The parser's progress dots continue the open line.
    if (next_text == ".") return;
    const Channel channel = line_left_open_;
    line_left_open_ = Channel::none;
    if (next_text.front() == '\n') return;
    switch (channel) {
        case Channel::log: host_.log_message("\n"); break;
        case Channel::standard_output: host_.write_stdout("\n"); break;
        case Channel::standard_error: host_.write_stderr("\n"); break;
        case Channel::none: break;
    }
}

void Reporter::message(const char* format, ...) {
    char buffer[2 * MESSAGE_LIMIT];
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(buffer, MESSAGE_LIMIT + 1, format, args);
    va_end(args);
    size_t size = length < 0 ? 0 : std::min(static_cast<size_t>(length), MESSAGE_LIMIT);
    const std::string_view text(buffer, size);
    end_open_line(text);
    host_.log_message(text);
    host_.drain_events();
}

void Reporter::out(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = vformat_text(format, args);
    va_end(args);
    end_open_line(text);
    host_.write_stdout(text);
}

void Reporter::err(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = vformat_text(format, args);
    va_end(args);
    end_open_line(text);
    host_.write_stderr(text);
}

void Reporter::statistics(std::string_view report, bool aside) {
    end_open_line(report);
    if (aside)
        host_.write_statistics_to_stderr(report);
    else
        host_.write_statistics(report);
}

void Reporter::raw_out(std::string_view text) {
    end_open_line(text);
    host_.write_stdout(text);
}

}  // namespace orv
