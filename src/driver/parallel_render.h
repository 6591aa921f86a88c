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
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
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

// Traces one row into a line of colours with the worker's context.
using TraceRow = std::function<void(int y, TraceContext& ctx, std::vector<Colour>& line)>;
// Gives a fresh worker context what every context of the run shares
// (the job, the shadow caches, the intersection-stack capacity).
using PrepareContext = std::function<void(TraceContext& ctx)>;

// Where the rendering threads take the rows they trace.
class RowSupply {
public:
    // What take answers once no row is left (rows themselves may be
    // negative: the extra row above the picture under antialiasing is -1).
    static constexpr int NO_ROW = std::numeric_limits<int>::min();

    virtual ~RowSupply() = default;
    // The next row to trace, or NO_ROW when there is none left; may wait
    // for rows to arrive.
    virtual int take() = 0;
    // The threads are stopping: every take waiting returns NO_ROW, and so
    // does every later one.
    virtual void close() = 0;
};

// Rows first_row .. end_row - 1 in order from a shared counter.
class RowCounter : public RowSupply {
public:
    RowCounter(int first_row, int end_row) : next_(first_row), end_(end_row) {}
    int take() override;
    void close() override {}
    // Up to `count` rows at once, [first, end); empty once none are left.
    std::pair<int, int> take_band(int count);
    // The first row not handed out yet (end_row once all are).
    int next() const;

private:
    std::atomic<int> next_;
    const int end_;
};

// What the pixel loop hands over to the threads that trace its rows: the
// thread count, the rows (with the extra one above under antialiasing),
// the picture's size and column range, and how a row is traced.
struct RowJob {
    int threads = 1;
    int first_row = 0;
    int end_row = 0;
    size_t line_length = 0;
    int width = 0;
    int height = 0;
    int first_column = 0;
    int last_column = 0;
    PrepareContext prepare;
    TraceRow trace_row;
};

// What the pixel loop needs from whatever traces its rows: finished rows in
// any order, room for more as rows leave in order, a failure, a stop. The
// threads of this process are one; a program that spreads the rows over
// several processes installs another (ScopedRowSource).
class RowSource {
public:
    virtual ~RowSource() = default;
    // Waits at most `wait` for rows to finish and appends those finished
    // since the last call (in any order) to `rows`.
    virtual void collect(std::vector<FinishedRow>& rows, std::chrono::milliseconds wait) = 0;
    // The rows before `next` have left the reorder buffer.
    virtual void rows_taken(int next) = 0;
    // True once a row could not be traced (the failure ends the run).
    virtual bool failed() = 0;
    // After a failure: waits until every row above the topmost failing one
    // is traced (they are collected next) and stops the rest; adds every
    // counter into `totals` and answers the topmost failing row.
    virtual int join_after_failure(RenderStatistics& totals) = 0;
    // Stops the tracing after the rows in progress and adds every counter
    // of it into `totals` (once).
    virtual void stop_and_join(RenderStatistics& totals) = 0;
    // After joining: ends the run with the failure.
    [[noreturn]] virtual void end_run_with_failure() = 0;
};

using RowSourceFactory = std::function<std::unique_ptr<RowSource>(const RowJob& job)>;

// Installs a row source for a scope; rows are then always traced through it,
// also with one thread.
class ScopedRowSource {
public:
    explicit ScopedRowSource(RowSourceFactory factory);
    ~ScopedRowSource();
    ScopedRowSource(const ScopedRowSource&) = delete;
    ScopedRowSource& operator=(const ScopedRowSource&) = delete;

private:
    RowSourceFactory previous_;
};

bool row_source_installed();
// The installed source for the job, or this process's threads (RowWorkers).
std::unique_ptr<RowSource> make_row_source(const RowJob& job);

class RowWorkers : public RowSource {
public:
    using TraceRow = orv::TraceRow;
    using PrepareContext = orv::PrepareContext;

    // Starts `threads` workers over rows first_row .. end_row - 1; every
    // line holds line_length colours. Workers run at most `window` rows
    // ahead of the rows taken (0: a few per thread).
    RowWorkers(int threads, int first_row, int end_row, size_t line_length, const PrepareContext& prepare,
               TraceRow trace_row, int window = 0);
    // Starts `threads` workers over the rows `supply` hands out, without a
    // bound of their own on how far they run ahead (the supply has one).
    RowWorkers(int threads, RowSupply& supply, size_t line_length, const PrepareContext& prepare,
               TraceRow trace_row);
    // Stops and joins the workers if that has not been done.
    ~RowWorkers() override;
    RowWorkers(const RowWorkers&) = delete;
    RowWorkers& operator=(const RowWorkers&) = delete;

    void collect(std::vector<FinishedRow>& rows, std::chrono::milliseconds wait) override;
    // Workers may take rows up to a few per thread beyond `next`, so the
    // rows waiting for a slow one above them stay few.
    void rows_taken(int next) override;
    bool failed() override;
    // Waits for the workers, which trace every row above the failing one
    // first (one of them may fail too, and the topmost failure is the one a
    // single thread would have met), then adds their counters into
    // `totals`. Answers the topmost failing row.
    int join_after_failure(RenderStatistics& totals) override;
    // Asks every worker to stop after the row it is tracing and waits for
    // them; then adds every worker's counters into `totals` (once).
    void stop_and_join(RenderStatistics& totals) override;
    // After joining: ends the run with the failure of the worker that
    // failed on the topmost row, on the calling thread, as it would have
    // ended on one thread.
    [[noreturn]] void end_run_with_failure() override;
    // With the first constructor: the same counter the workers take from
    // hands up to `count` rows at once to someone else.
    std::pair<int, int> take_band(int count) { return own_counter_->take_band(count); }
    // With the first constructor: the first row not handed out yet.
    int next_untaken_row() const { return own_counter_->next(); }

private:
    struct Worker {
        TraceContext ctx;
        std::thread thread;
        CapturedFailure failure;
        std::exception_ptr exception;
        int failed_row = 0;
        bool has_failed = false;
    };
    void start(int threads, const PrepareContext& prepare);
    void work(Worker& worker);
    // Whether row y is still to be traced: no stop, and no failure above it.
    bool wanted(int y) const;
    void join(RenderStatistics& totals);

    std::unique_ptr<RowCounter> own_counter_;
    RowSupply* supply_;
    const size_t line_length_;
    TraceRow trace_row_;
    std::atomic<bool> stop_{false};
    // Rows from the topmost failing one on are not traced.
    std::atomic<int> failed_row_;

    std::mutex mutex_;
    std::condition_variable finished_changed_;
    std::condition_variable room_changed_;
    std::vector<FinishedRow> finished_;  // guarded by mutex_
    bool any_failed_ = false;             // guarded by mutex_
    int rows_taken_;                      // guarded by mutex_
    const int window_;                    // 0: no bound of its own

    std::vector<std::unique_ptr<Worker>> workers_;
    bool joined_ = false;
};

}  // namespace orv
