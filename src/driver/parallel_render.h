#pragma once
// Rendering threads: rows are handed out one at a time from a shared counter,
// so fast and slow parts of the picture balance; each worker traces with its
// own trace context and hands every finished row, with any failure, to the
// thread that owns the run. Only that thread touches the host, the preview,
// the output file and the end of the run; the workers see the stop flag
// once per row.
//
// A row may have a second pass that reads and changes the row above it
// (antialiasing compares each pixel with its upper and left neighbours and
// may supersample them). Step x of that pass on row y runs only once row
// y - 1 has passed step x + 1, and a row starts with the columns left of
// the rectangle as the pass of row y - 2 left them, so the pass gives what
// one pass over the rows in reading order with two alternating row buffers
// gives. A row is handed over once the row below it has passed.
//
// The threads never wait for one another: a thread traces a row's first
// pass, and once the first passes of a row and of the rows above and below
// it are over, the pass of that row is ready: the next free thread takes
// it (ready passes before new rows, the topmost first), traces ahead what
// the pass will likely ask for (the supersamples the first-pass colours
// point to: each is a function of its position only), then runs it. A
// pass that would wait for the row above is left where it is to the
// thread that finishes the row above, which goes on with it. The passes
// themselves, mostly reading what was traced ahead, take little time, so
// the rows do not move in lockstep.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <limits>
#include <map>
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

struct RunContext;

// Cores the process may run on (its CPU affinity), at least 1.
int available_cores();

// The number of rendering threads a +MT value asks for: the value itself,
// or every available core for 0.
int render_thread_count(int requested);

// The buffers of one row: its colours (a whole line, black outside the
// rectangle) and, for the second pass, one flag per column and a count the
// pass keeps (the pixels it supersampled).
// A pixel the pass draws into the preview, in the order it was drawn.
struct PreviewPlot {
    int x, y;
    unsigned char red, green, blue;
};

// Values of some of a row's pixels traced before its pass asks for them
// (RowWork::trace_ahead), each with the counters its tracing added: a pass
// that takes one adds them to its own, so the statistics count only what
// the pass used, as if it had traced it itself. Only the likely pixels are
// held.
class TracedAhead {
public:
    // Columns are added in ascending order.
    void add(int x, const Colour& value, const RenderStatistics& cost);
    // The value of column x when it was traced ahead (null otherwise).
    const Colour* find(int x) const;
    // The same, its cost added to `stats`: a pass takes each at most once.
    const Colour* take(int x, RenderStatistics& stats) const;
    size_t size() const { return columns_.size(); }
    void clear();

private:
    size_t index_of(int x) const;
    std::vector<int> columns_;
    std::vector<Colour> values_;
    std::vector<RenderStatistics> costs_;
};

struct RowBuffers {
    std::vector<Colour> line;
    std::vector<unsigned char> flags;
    int pass_count = 0;
    std::vector<PreviewPlot> plots;  // what the row's pass drew
    TracedAhead ahead;               // what was traced ahead of the row's pass
};

// One finished row: its colours, its pass's count and drawings, and the
// pixels and rays it took.
struct FinishedRow {
    int y = 0;
    std::vector<Colour> colours;
    int pass_count = 0;
    std::vector<PreviewPlot> plots;
    long pixels = 0;
    long rays = 0;
};

// Where the rendering threads take the rows they trace when the rows come
// from elsewhere (another process hands them out).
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

struct RowWork {
    // Gives a fresh worker context what every context of the run shares
    // (the job, the noise tables, the intersection-stack capacity).
    using PrepareContext = std::function<void(TraceContext& ctx)>;
    // Traces one row into its line with the worker's context.
    using TraceRow = std::function<void(int y, TraceContext& ctx, std::vector<Colour>& line)>;
    // Step x of the second pass of row y, with the row above (black and
    // unflagged above the first row).
    using RowPass = std::function<void(int y, int x, TraceContext& ctx, RowBuffers& above, RowBuffers& row)>;
    // Traces into `ahead`, before the pass of row y, what that pass will
    // likely ask for, from the first-pass colours of the row and of the rows
    // above and below it (null where there is none) and from what was
    // traced ahead of the row above (null when that is not complete). Runs
    // beside the passes of other rows; what it adds must be what the pass
    // would compute itself. A failure here is the pass's to meet: it is
    // dropped, and what was added before it stays.
    using TraceAhead = std::function<void(int y, TraceContext& ctx, const std::vector<Colour>* above,
                                          const std::vector<Colour>& row, const std::vector<Colour>* below,
                                          const TracedAhead* above_ahead, TracedAhead& ahead)>;

    int threads = 1;
    int first_row = 0, end_row = 0;        // rows first_row .. end_row - 1
    int first_column = 0, end_column = 0;  // the pass's steps
    size_t line_length = 0;
    PrepareContext prepare;
    TraceRow trace_row;
    RowPass pass;  // none: rows are independent
    TraceAhead trace_ahead;  // none: nothing is traced ahead of a pass
    // The picture's size (what a program spreading the rows over processes
    // compares between them).
    int width = 0, height = 0;
    // How far the threads may run ahead of the rows taken (0: a few rows
    // per thread).
    int window = 0;
    // Independent rows only: the threads take their rows from here instead
    // of counting first_row .. end_row - 1, without a bound of their own on
    // how far they run ahead.
    RowSupply* supply = nullptr;
    // The run the rows belong to: its messages, its stop check, the files
    // it read.
    RunContext* run = nullptr;
};

// What the pixel loop needs from whatever traces its rows: finished rows in
// any order, room for more as rows leave in order, a failure, a stop. The
// threads of this process are one (RowWorkers); a program that spreads the
// rows over several processes gives the run another (RunContext::row_source).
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

using RowSourceFactory = std::function<std::unique_ptr<RowSource>(const RowWork& work)>;

// The given source for the work (rows are then always traced through it,
// also with one thread), or this process's threads.
std::unique_ptr<RowSource> make_row_source(const RowSourceFactory& factory, RowWork work);

class RowWorkers : public RowSource {
public:
    // Prepares a context per thread, then starts the threads.
    explicit RowWorkers(RowWork task);
    // Stops and joins the workers if that has not been done.
    ~RowWorkers() override;
    RowWorkers(const RowWorkers&) = delete;
    RowWorkers& operator=(const RowWorkers&) = delete;

    // Waits at most `wait` for rows to finish and appends those finished
    // since the last call (in any order) to `rows`.
    void collect(std::vector<FinishedRow>& rows, std::chrono::milliseconds wait) override;
    // The rows before `next` have left the reorder buffer: workers may take
    // rows up to a few per thread beyond it, so the rows waiting for a slow
    // one above them stay few.
    void rows_taken(int next) override;
    // True once a worker has failed (its failure ends the run).
    bool failed() override;
    // After a failure: waits for the workers, which trace every row above
    // the failing one first (one of them may fail too, and the topmost
    // failure is the one a single thread would have met), then adds their
    // counters into `totals`. Answers the topmost failing row; the row
    // just above it is handed over as its own pass left it.
    int join_after_failure(RenderStatistics& totals) override;
    // Asks every worker to stop after the row it is tracing and waits for
    // them; then adds every worker's counters into `totals` (once).
    void stop_and_join(RenderStatistics& totals) override;
    // After joining: ends the run with the failure of the worker that
    // failed on the topmost row, on the calling thread, as it would have
    // ended on one thread.
    [[noreturn]] void end_run_with_failure() override;
    // Independent rows counted here: up to `count` rows at once for someone
    // else (another process), [first, end); empty once none are left.
    std::pair<int, int> take_band(int count);
    // The first row not handed out yet (end_row once all are).
    int next_untaken_row();

private:
    struct Worker {
        TraceContext ctx;
        std::thread thread;
        std::exception_ptr exception;
        int failed_row = 0;
        bool has_failed = false;
    };
    // What steps_done holds once a row's whole pass is done.
    static constexpr int PASS_DONE = std::numeric_limits<int>::max();
    // A row of a two-pass render while rows above or below may use it.
    struct RowSlot {
        RowBuffers buffers;
        // The first-pass colours, kept for tracing ahead of the rows beside
        // it while its own pass changes the line.
        std::vector<Colour> first;
        long pixels = 0, rays = 0;
        // Steps of the pass done, PASS_DONE once the whole pass is (that
        // one stored under mutex_). The row below reads it before each step.
        std::atomic<int> steps_done{0};
        bool first_complete = false;  // the first pass traced every pixel; guarded by mutex_
        bool ahead_done = false;      // guarded by mutex_
        // Of the first passes of this row and the rows beside it, those
        // over (rows beyond the picture count as over); guarded by mutex_.
        int neighbours_traced = 0;
        int parked_at = -1;           // the step its pass waits at for a runner; guarded by mutex_
        bool handed_over = false;     // guarded by mutex_
    };
    using SlotPtr = std::shared_ptr<RowSlot>;

    // What a thread takes: row y to trace, or the pass of row y - 1, with
    // the slots of the rows y, y - 1, y - 2 and y - 3 (null outside the
    // rows). Independent rows use y only.
    struct TakenRow {
        bool valid = false;
        int y = 0;
        SlotPtr row, passed, above, two_above;
        // Not a row to trace: the pass of row y - 1, ready to run.
        bool ready_pass = false;
    };
    // A pass to run: row y with the two rows above it.
    struct PassJob {
        int y = 0;
        SlotPtr row, above, two_above;
    };

    void work(Worker& worker);
    TakenRow take_row();
    // Whether row y is still to be traced: no stop, and no failure above it.
    bool wanted(int y) const;
    void trace_independent_row(int y, Worker& worker);
    // Row y's first pass; the passes it makes ready are queued. `y_now`
    // follows the row being worked on (a failure's row).
    void trace_two_pass_row(const TakenRow& taken, Worker& worker, int& y_now);
    void trace_ahead_of(const TakenRow& taken, Worker& worker);
    // What is traced ahead of row pass.y - 1, then its pass.
    void run_ready_pass(const TakenRow& pass, Worker& worker, int& y_now);
    // Runs the pass from `step` on, and on with every row below it that
    // waits for it; stops when a row must wait for the row above.
    void run_passes(PassJob job, int step, Worker& worker, int& y_now);
    // Whether row y's pass is complete: false when it waits for a runner
    // (or is not wanted any more).
    bool pass_row(const PassJob& job, int step, Worker& worker);
    SlotPtr slot_of(int y);  // under mutex_
    void hand_over(int y, RowSlot& slot);  // under mutex_
    void join(RenderStatistics& totals);

    RowWork work_;
    std::atomic<bool> stop_{false};
    // Rows from the topmost failing one on are not traced.
    std::atomic<int> failed_row_;

    std::mutex mutex_;
    std::condition_variable finished_changed_;
    std::condition_variable room_changed_;
    int next_row_;                        // guarded by mutex_
    std::vector<FinishedRow> finished_;  // guarded by mutex_
    bool any_failed_ = false;             // guarded by mutex_
    int rows_taken_;                      // guarded by mutex_
    std::map<int, SlotPtr> slots_;        // guarded by mutex_
    // Passes whose rows' first passes are over, by row; guarded by mutex_.
    std::map<int, TakenRow> ready_passes_;
    int first_passes_running_ = 0;        // guarded by mutex_
    const int window_;
    // Above the first row.
    RowBuffers nothing_above_;

    std::vector<std::unique_ptr<Worker>> workers_;
    bool joined_ = false;
};

}  // namespace orv
