#pragma once
// Rendering threads: rows are handed out one at a time from a shared counter,
// so fast and slow parts of the picture balance; each worker traces with its
// own trace context and hands every finished row, with any failure, to the
// thread that owns the run. Only that thread touches the host, the preview,
// the output file and the end of the run; the workers see the stop flag
// once per row.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/colour.h"
#include "core/run_exit.h"
#include "core/statistics.h"
#include "core/trace_context.h"

namespace orv {

// Cores the process may run on (its CPU affinity), at least 1.
int available_cores();

// The number of rendering threads a +MT value asks for: the value itself,
// or every available core for 0.
int render_thread_count(int requested);

// One traced row: its colours (a whole line, black outside the rectangle)
// and the pixels and rays it took.
struct FinishedRow {
    int y = 0;
    std::vector<Colour> colours;
    long pixels = 0;
    long rays = 0;
};

class RowWorkers {
public:
    // Traces one row into a line of colours with the worker's context.
    using TraceRow = std::function<void(int y, TraceContext& ctx, std::vector<Colour>& line)>;
    // Gives a fresh worker context what every context of the run shares
    // (the job, the shadow caches, the intersection-stack capacity).
    using PrepareContext = std::function<void(TraceContext& ctx)>;

    // Starts `threads` workers over rows first_row .. end_row - 1; every
    // line holds line_length colours.
    RowWorkers(int threads, int first_row, int end_row, size_t line_length, const PrepareContext& prepare,
               TraceRow trace_row);
    // Stops and joins the workers if that has not been done.
    ~RowWorkers();
    RowWorkers(const RowWorkers&) = delete;
    RowWorkers& operator=(const RowWorkers&) = delete;

    // Waits at most `wait` for rows to finish and appends those finished
    // since the last call (in any order) to `rows`.
    void collect(std::vector<FinishedRow>& rows, std::chrono::milliseconds wait);
    // The rows before `next` have left the reorder buffer: workers may take
    // rows up to a few per thread beyond it, so the rows waiting for a slow
    // one above them stay few.
    void rows_taken(int next);
    // True once a worker has failed (its failure ends the run).
    bool failed();
    // After a failure: waits for the workers, which trace every row above
    // the failing one first (one of them may fail too, and the topmost
    // failure is the one a single thread would have met), then adds their
    // counters into `totals`. Answers the topmost failing row.
    int join_after_failure(RenderStatistics& totals);
    // Asks every worker to stop after the row it is tracing and waits for
    // them; then adds every worker's counters into `totals` (once).
    void stop_and_join(RenderStatistics& totals);
    // After joining: ends the run with the failure of the worker that
    // failed on the topmost row, on the calling thread, as it would have
    // ended on one thread.
    [[noreturn]] void end_run_with_failure();

private:
    struct Worker {
        TraceContext ctx;
        std::thread thread;
        CapturedFailure failure;
        std::exception_ptr exception;
        int failed_row = 0;
        bool has_failed = false;
    };
    void work(Worker& worker);
    // Whether row y is still to be traced: no stop, and no failure above it.
    bool wanted(int y) const;
    void join(RenderStatistics& totals);

    const int end_row_;
    const size_t line_length_;
    TraceRow trace_row_;
    std::atomic<int> next_row_;
    std::atomic<bool> stop_{false};
    // Rows from the topmost failing one on are not traced.
    std::atomic<int> failed_row_;

    std::mutex mutex_;
    std::condition_variable finished_changed_;
    std::condition_variable room_changed_;
    std::vector<FinishedRow> finished_;  // guarded by mutex_
    bool any_failed_ = false;             // guarded by mutex_
    int rows_taken_;                      // guarded by mutex_
    const int window_;

    std::vector<std::unique_ptr<Worker>> workers_;
    bool joined_ = false;
};

}  // namespace orv
