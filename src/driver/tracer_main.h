#pragma once
// One run of the tracer, from the option words to the statistics, and the
// ways a run ends early.

namespace orv {

// Runs one complete run; returns only when the run ends normally (every
// other way out is orv_exit, which throws RunEnded).
void tracer_main(int argc, const char* const* argv);

// Calls tracer_main and returns the exit status: 0 normal end, 1 error,
// 2 user stop.
int run_tracer(int argc, const char* const* argv);

// Closes the preview (when open) and the output file (when there is one).
// Safe to call any number of times.
void close_outputs();

// Ends the run with a user stop when one was asked for: a key press under
// "+X", or an interrupt from the host. With a non-zero argument the
// statistics are printed first.
void check_user_stop(int print_stats);
// Looks for a stop request (a key under "+X", the host's interrupt) and
// keeps it in the run; answers whether the run is to stop.
bool user_stop_requested();

}  // namespace orv
