#pragma once
// The end of a run. orv_exit throws RunEnded; the caller of tracer_main
// catches it. Owners release their resources as the exception unwinds.

namespace orv {

constexpr int EXIT_RUN_ERROR = 1;
constexpr int EXIT_USER_STOP = 2;

struct RunEnded {
    int code;
};

[[noreturn]] inline void orv_exit(int code) { throw RunEnded{code}; }

// A failure that ends the run: shows the message (as it is, no formatting),
// closes the preview and the output file, then ends with EXIT_RUN_ERROR.
[[noreturn]] void end_run_with_message(const char* message);

}  // namespace orv
