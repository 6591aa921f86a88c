#include "driver/parallel_render.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <new>
#include <utility>

namespace orv {

int available_cores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return count;
    }
    const unsigned hardware = std::thread::hardware_concurrency();
    return hardware > 0 ? static_cast<int>(hardware) : 1;
}

int render_thread_count(int requested) { return requested > 0 ? requested : available_cores(); }

int RowCounter::take() {
    const int y = next_.fetch_add(1);
    return y < end_ ? y : NO_ROW;
}

std::pair<int, int> RowCounter::take_band(int count) {
    const int first = next_.fetch_add(std::max(count, 1));
    if (first >= end_) return {end_, end_};
    return {first, std::min(first + std::max(count, 1), end_)};
}

int RowCounter::next() const { return std::min(next_.load(), end_); }

namespace {
RowSourceFactory& installed_row_source() {
    static RowSourceFactory factory;
    return factory;
}
}  // namespace

ScopedRowSource::ScopedRowSource(RowSourceFactory factory) : previous_(std::move(installed_row_source())) {
    installed_row_source() = std::move(factory);
}

ScopedRowSource::~ScopedRowSource() { installed_row_source() = std::move(previous_); }

bool row_source_installed() { return static_cast<bool>(installed_row_source()); }

std::unique_ptr<RowSource> make_row_source(const RowJob& job) {
    if (row_source_installed()) return installed_row_source()(job);
    return std::make_unique<RowWorkers>(job.threads, job.first_row, job.end_row, job.line_length, job.prepare,
                                        job.trace_row);
}

RowWorkers::RowWorkers(int threads, int first_row, int end_row, size_t line_length, const PrepareContext& prepare,
                       TraceRow trace_row, int window)
    : own_counter_(std::make_unique<RowCounter>(first_row, end_row)),
      supply_(own_counter_.get()),
      line_length_(line_length),
      trace_row_(std::move(trace_row)),
      failed_row_(end_row),
      rows_taken_(first_row),
      window_(window > 0 ? window : std::max(16, 4 * threads)) {
    start(threads, prepare);
}

RowWorkers::RowWorkers(int threads, RowSupply& supply, size_t line_length, const PrepareContext& prepare,
                       TraceRow trace_row)
    : supply_(&supply),
      line_length_(line_length),
      trace_row_(std::move(trace_row)),
      failed_row_(std::numeric_limits<int>::max()),
      rows_taken_(0),
      window_(0) {
    start(threads, prepare);
}

void RowWorkers::start(int threads, const PrepareContext& prepare) {
    // Every context is complete before the first worker starts: nothing a
    // worker reads is written once they run.
    for (int i = 0; i < threads; ++i) {
        workers_.push_back(std::make_unique<Worker>());
        prepare(workers_.back()->ctx);
    }
    // Signals (Ctrl-C) are left to the thread that owns the run: the
    // workers start with every signal blocked.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    try {
        for (auto& worker : workers_) {
            Worker* w = worker.get();
            w->thread = std::thread([this, w] { work(*w); });
        }
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    } catch (...) {
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        // A thread that cannot be started: the ones running are stopped
        // before the failure goes on.
        RenderStatistics unused;
        stop_and_join(unused);
        throw;
    }
}

RowWorkers::~RowWorkers() {
    RenderStatistics unused;
    stop_and_join(unused);
}

bool RowWorkers::wanted(int y) const { return !stop_.load() && y < failed_row_.load(); }

void RowWorkers::work(Worker& worker) {
    FailureCapture capture(worker.failure);
    int y = 0;
    try {
        for (;;) {
            y = supply_->take();
            if (y == RowSupply::NO_ROW || !wanted(y)) break;
            if (window_ > 0) {
                // A row above a failure never waits here: the failing row
                // was inside the window when it was taken.
                std::unique_lock lock(mutex_);
                room_changed_.wait(lock, [&] { return y < rows_taken_ + window_ || !wanted(y); });
            }
            if (!wanted(y)) break;
            FinishedRow row;
            row.y = y;
            row.colours.assign(line_length_, Colour());
            const RenderStatistics& stats = worker.ctx.stats;
            const long pixels_before = stats.pixels, rays_before = stats.rays;
            trace_row_(y, worker.ctx, row.colours);
            row.pixels = stats.pixels - pixels_before;
            row.rays = stats.rays - rays_before;
            std::lock_guard lock(mutex_);
            finished_.push_back(std::move(row));
            finished_changed_.notify_all();
        }
    } catch (...) {
        // The end of the run (RunEnded) or any other exception goes to the
        // thread that owns the run, which rethrows it there.
        worker.has_failed = true;
        worker.exception = std::current_exception();
    }
    if (worker.has_failed) {
        worker.failed_row = y;
        // Rows below this one need not be traced; the ones above still are.
        std::lock_guard lock(mutex_);
        if (y < failed_row_.load()) failed_row_.store(y);
        any_failed_ = true;
        finished_changed_.notify_all();
        room_changed_.notify_all();
    }
}

void RowWorkers::collect(std::vector<FinishedRow>& rows, std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    finished_changed_.wait_for(lock, wait, [this] { return !finished_.empty() || any_failed_; });
    for (FinishedRow& row : finished_) rows.push_back(std::move(row));
    finished_.clear();
}

void RowWorkers::rows_taken(int next) {
    {
        std::lock_guard lock(mutex_);
        rows_taken_ = next;
    }
    room_changed_.notify_all();
}

bool RowWorkers::failed() {
    std::lock_guard lock(mutex_);
    return any_failed_;
}

void RowWorkers::join(RenderStatistics& totals) {
    if (joined_) return;
    for (auto& worker : workers_)
        if (worker->thread.joinable()) worker->thread.join();
    joined_ = true;
    for (auto& worker : workers_) totals += worker->ctx.stats;
}

int RowWorkers::join_after_failure(RenderStatistics& totals) {
    join(totals);
    return failed_row_.load();
}

void RowWorkers::stop_and_join(RenderStatistics& totals) {
    {
        // Under the lock: a worker waiting for room sees the stop.
        std::lock_guard lock(mutex_);
        stop_.store(true);
    }
    room_changed_.notify_all();
    supply_->close();
    join(totals);
}

void RowWorkers::end_run_with_failure() {
    Worker* first = nullptr;
    for (auto& worker : workers_)
        if (worker->has_failed && (!first || worker->failed_row < first->failed_row)) first = worker.get();
    if (!first) orv_exit(EXIT_RUN_ERROR);
    // A failure the worker only kept is shown now, on this thread, as it
    // would have been shown on one thread; it ends the run as the worker's
    // own end did. Anything else is rethrown as the worker threw it.
    if (first->failure.kind != CapturedFailure::Kind::none) end_run_with_captured(first->failure);
    std::rethrow_exception(first->exception);
}

}  // namespace orv
