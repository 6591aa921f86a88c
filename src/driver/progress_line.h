#pragma once
// The progress line a person watches while a picture renders: drawn on the
// standard error stream when it is a terminal and no verbose style is
// chosen, redrawn in place at most ten times a second; rows done of the
// total, percent, rays per second, elapsed and estimated time left. It is
// erased when the render ends so that what follows starts on a clean line.
// A pipe or a file gets it only when asked ("+VP"): then as whole lines, at
// most one a second, the last one the state at the end. It never reaches
// the status file.
#include <chrono>
#include <cstddef>
#include <string>

#include "orvane/host.h"

namespace orv {

struct RenderOptions;
using orvane::Host;

// The line's text for a moment of the render (no carriage return).
std::string format_progress(int rows_done, int rows_total, long rays, double elapsed_seconds);
// The same fitted into a terminal of the given columns (the last one left
// free): a shorter form when the full one is too wide, cut if need be.
std::string format_progress(int rows_done, int rows_total, long rays, double elapsed_seconds, size_t columns);

// The line of a frame of a sequence: its place among the frames, its rows,
// the frame's rays per second, the time the sequence has taken and the time
// left for the frames still to render, fitted as above.
std::string format_sequence_progress(int position, int count, int rows_done, int rows_total, long rays,
                                     double frame_seconds, double sequence_seconds, size_t columns);

// How a run shows its progress line.
enum class ProgressStyle { none, redrawn, lines };

class ProgressLine {
public:
    // progress_style tells the style for a run.
    ProgressLine(Host& host, int rows_total, ProgressStyle style);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // Redraws the line unless it was drawn less than a tenth of a second ago
    // (as lines: a second).
    void update(int rows_done, long rays);
    // Erases the line, or writes the latest state as a line if it has not
    // been written (once; later updates draw nothing until a frame starts).
    void finish();

    // A sequence's line: the frame at this place of `count` frames starts
    // rendering its rows, drawn again if the line is shown at all.
    void start_frame(int position, int count, int rows_total);

private:
    using Clock = std::chrono::steady_clock;
    Host& host_;
    // The line's text at a moment, fitted into the columns.
    std::string text_at(Clock::time_point now, size_t columns) const;

    int rows_total_;
    const ProgressStyle wanted_;
    ProgressStyle style_;  // none once finished
    int position_ = 0, count_ = 0;
    Clock::time_point start_;
    Clock::time_point frame_start_;
    Clock::time_point last_drawn_;
    bool drawn_ = false;
    size_t width_ = 0;
    // The latest update, and whether it has been written (lines).
    int rows_done_ = 0;
    long rays_ = 0;
    bool latest_written_ = true;
};

// Redrawn when the run's standard error is a terminal and no +V style is
// on; lines when "+VP" asks for it elsewhere.
ProgressStyle progress_style(const RenderOptions& options, Host& host);

}  // namespace orv
