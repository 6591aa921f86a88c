#pragma once
// How one run talks to the user through its host: formatted messages for
// the log, text on the console streams, and the line a warning left open.
// The run owns one; whoever reports for the run (the scene reader, the
// output file, the driver) is handed it.
#include <cstdarg>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/host.h"

#if defined(__GNUC__)
#define ORV_PRINTF(fmt_index, first_arg) __attribute__((format(printf, fmt_index, first_arg)))
#else
#define ORV_PRINTF(fmt_index, first_arg)
#endif

namespace orv {

// Longest message Reporter::message formats; longer ones are cut.
constexpr size_t MESSAGE_LIMIT = 1024;

// The ways text reaches the user.
enum class Channel { none, log, standard_output, standard_error };

// printf-style formatting into a string, any length.
std::string format_text(const char* format, ...) ORV_PRINTF(1, 2);
std::string vformat_text(const char* format, va_list args);

class Reporter {
public:
    explicit Reporter(Host& host) : host_(host) {}
    Reporter(const Reporter&) = delete;
    Reporter& operator=(const Reporter&) = delete;

    Host& reporting_host() const { return host_; }

    // Formats a message (at most MESSAGE_LIMIT characters), hands it to the
    // host's log and lets the host process its events.
    void message(const char* format, ...) ORV_PRINTF(2, 3);
    // Formatted text on the host's standard output or standard error stream
    // (no length limit).
    void out(const char* format, ...) ORV_PRINTF(2, 3);
    void err(const char* format, ...) ORV_PRINTF(2, 3);
    // The statistics box for standard output (Host::write_statistics), or,
    // `aside`, for standard error (the picture is on standard output).
    void statistics(std::string_view report, bool aside = false);
    // Raw text on standard output (the pause's bells).
    void raw_out(std::string_view text);

    // A warning whose text does not end its line leaves it open on its
    // channel: the next text on any channel ends that line first, unless it
    // starts with a line end.
    void leave_line_open(Channel channel) { line_left_open_ = channel; }
    void end_open_line(std::string_view next_text);

private:
    Host& host_;
    Channel line_left_open_ = Channel::none;
};

}  // namespace orv
