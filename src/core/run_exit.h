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

}  // namespace orv
