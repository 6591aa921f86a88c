#include "driver/parallel_render.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <limits>
#include <climits>
#include <new>
#include <string>
#include <system_error>
#include <utility>

#include "driver/messages.h"
#include "driver/run_context.h"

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

namespace {

// How many rows the workers may run ahead of the row the run's thread waits
// for. A thread the system takes off its core for a while holds its row up;
// the others go on until the rows waiting for it reach this bound: as many
// as 64 MiB of finished rows hold, and at least 16 rows per thread.
int reorder_window(int threads, size_t line_length) {
    constexpr size_t BUDGET = size_t{64} << 20;
    const size_t row_bytes = std::max<size_t>(line_length, 1) * sizeof(Colour);
    const size_t rows = std::min<size_t>(BUDGET / row_bytes, INT_MAX / 2);
    return std::max(16 * std::max(threads, 1), static_cast<int>(rows));
}

}  // namespace

std::unique_ptr<RowSource> make_row_source(const RowSourceFactory& factory, RowWork work) {
    if (factory) return factory(work);
    return std::make_unique<RowWorkers>(std::move(work));
}

RowWorkers::RowWorkers(RowWork task)
    : work_(std::move(task)),
      failed_row_(work_.supply ? std::numeric_limits<int>::max() : work_.end_row),
      next_row_(work_.first_row),
      rows_taken_(work_.first_row),
      window_(work_.supply ? 0 : work_.window > 0 ? work_.window : reorder_window(work_.threads, work_.line_length)) {
    // Every context is complete before the first worker starts: nothing a
    // worker reads is written once they run.
    for (int i = 0; i < work_.threads; ++i) {
        workers_.push_back(std::make_unique<Worker>());
        work_.prepare(workers_.back()->ctx);
    }
    // Signals (Ctrl-C) are left to the thread that owns the run: the
    // workers start with every signal blocked.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    int started = 0;
    std::string refusal;
    try {
        for (auto& worker : workers_) {
            Worker* w = worker.get();
            w->thread = std::thread([this, w] { work(*w); });
            ++started;
        }
    } catch (const std::system_error& e) {
        // The system gives no more threads (a limit on processes or on
        // memory): the ones running render the picture.
        refusal = e.what();
    } catch (...) {
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        RenderStatistics unused;
        stop_and_join(unused);
        throw;
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (refusal.empty()) return;
    if (started == 0) {
        RenderStatistics unused;
        stop_and_join(unused);
        end_run_with_message(
            format_text("Cannot start a rendering thread (%s); try fewer threads (+MT).\n", refusal.c_str()).c_str());
    }
    if (work_.run) work_.run->reporter.message("Only %d of %d rendering threads could be started (%s); rendering with %d.\n", started,
                 work_.threads, refusal.c_str(), started);
}

RowWorkers::~RowWorkers() {
    RenderStatistics unused;
    stop_and_join(unused);
}

bool RowWorkers::wanted(int y) const { return !stop_.load() && y < failed_row_.load(); }

void RowWorkers::work(Worker& worker) {
    int y = 0;
    try {
        for (;;) {
            TakenRow taken = take_row();
            y = taken.y;
            if (y >= work_.end_row || y == RowSupply::NO_ROW) break;
            if (work_.pass)
                trace_two_pass_row(taken, worker);
            else
                trace_independent_row(y, worker);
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

RowWorkers::TakenRow RowWorkers::take_row() {
    if (work_.supply) {
        // Rows from elsewhere are independent and already bounded.
        TakenRow taken;
        taken.y = work_.supply->take();
        if (taken.y != RowSupply::NO_ROW && !wanted(taken.y)) taken.y = RowSupply::NO_ROW;
        return taken;
    }
    std::unique_lock lock(mutex_);
    TakenRow taken;
    taken.y = next_row_++;
    const int y = taken.y;
    const TakenRow none{work_.end_row, nullptr, nullptr, nullptr};
    if (y >= work_.end_row || !wanted(y)) return none;
    if (work_.pass) {
        // This row uses the two rows above it: it holds their slots from
        // the moment it is taken, so they outlive their place in the map.
        taken.row = slot_of(y);
        if (y - 1 >= work_.first_row) taken.above = slot_of(y - 1);
        if (y - 2 >= work_.first_row) taken.two_above = slot_of(y - 2);
        // Slots handed over and used by no row still to be taken go.
        while (!slots_.empty() && slots_.begin()->first < y - 2 && slots_.begin()->second->handed_over)
            slots_.erase(slots_.begin());
    }
    // A row above a failure never waits here: the failing row was inside
    // the window when it was taken.
    room_changed_.wait(lock, [&] { return y < rows_taken_ + window_ || !wanted(y); });
    if (!wanted(y)) return none;
    return taken;
}

RowWorkers::SlotPtr RowWorkers::slot_of(int y) {
    SlotPtr& slot = slots_[y];
    if (!slot) slot = std::make_shared<RowSlot>();
    return slot;
}

void RowWorkers::trace_independent_row(int y, Worker& worker) {
    FinishedRow row;
    row.y = y;
    row.colours.assign(work_.line_length, Colour());
    const RenderStatistics& stats = worker.ctx.stats;
    const long pixels_before = stats.pixels, rays_before = stats.rays;
    work_.trace_row(y, worker.ctx, row.colours);
    row.pixels = stats.pixels - pixels_before;
    row.rays = stats.rays - rays_before;
    std::lock_guard lock(mutex_);
    finished_.push_back(std::move(row));
    finished_changed_.notify_all();
}

bool RowWorkers::wait_for_row_above(RowSlot& above, int steps, int y) {
    std::unique_lock lock(above.mutex);
    while (!above.pass_done && above.steps_done < steps) {
        // A row above that was given up on (a stop, a failure) never
        // finishes its pass: the wait ends once this row is not wanted.
        if (!wanted(y)) return false;
        above.advanced.wait_for(lock, std::chrono::milliseconds(5));
    }
    return true;
}

void RowWorkers::trace_two_pass_row(const TakenRow& taken, Worker& worker) {
    const int y = taken.y;
    const SlotPtr& row = taken.row;
    const SlotPtr& above = taken.above;
    const SlotPtr& two_above = taken.two_above;
    RowBuffers& buffers = row->buffers;
    buffers.line.assign(work_.line_length, Colour());
    buffers.flags.assign(work_.line_length, 0);
    buffers.pass_count = 0;
    buffers.plots.clear();
    RowBuffers nothing_above;
    if (!above) {
        nothing_above.line.assign(work_.line_length, Colour());
        nothing_above.flags.assign(work_.line_length, 0);
    }

    const RenderStatistics& stats = worker.ctx.stats;
    const long pixels_before = stats.pixels, rays_before = stats.rays;
    work_.trace_row(y, worker.ctx, buffers.line);

    const int first = work_.first_column;
    for (int x = first; x < work_.end_column; ++x) {
        if (above && !wait_for_row_above(*above, x - first + 2, y)) return;
        if (x == first && two_above) {
            // The columns left of the rectangle start as the pass of the
            // row two above left them (one thread reuses that row's buffer
            // for this one); that pass is past them by now.
            const size_t outside = static_cast<size_t>(std::clamp(first, 0, static_cast<int>(work_.line_length)));
            const RowBuffers& from = two_above->buffers;
            std::copy(from.line.begin(), from.line.begin() + outside, buffers.line.begin());
            std::copy(from.flags.begin(), from.flags.begin() + outside, buffers.flags.begin());
        }
        work_.pass(y, x, worker.ctx, above ? above->buffers : nothing_above, buffers);
        {
            std::lock_guard lock(row->mutex);
            row->steps_done = x - first + 1;
        }
        row->advanced.notify_all();
    }
    // The row above is final once this row has passed it.
    if (above && !wait_for_row_above(*above, INT_MAX, y)) return;
    row->pixels = stats.pixels - pixels_before;
    row->rays = stats.rays - rays_before;
    {
        std::lock_guard lock(row->mutex);
        row->pass_done = true;
    }
    row->advanced.notify_all();

    std::lock_guard lock(mutex_);
    if (above) hand_over(y - 1, *above);
    if (y == work_.end_row - 1) hand_over(y, *row);
}

void RowWorkers::hand_over(int y, RowSlot& slot) {
    FinishedRow finished;
    finished.y = y;
    finished.colours = slot.buffers.line;
    finished.pass_count = slot.buffers.pass_count;
    finished.plots = std::move(slot.buffers.plots);
    finished.pixels = slot.pixels;
    finished.rays = slot.rays;
    finished_.push_back(std::move(finished));
    slot.handed_over = true;
    finished_changed_.notify_all();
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
    std::lock_guard lock(mutex_);
    const int failed_row = failed_row_.load();
    // The row above the failing one waited for that row's pass; its own
    // pass is complete (every row above a failure is traced).
    auto above = slots_.find(failed_row - 1);
    if (above != slots_.end() && above->second->pass_done && !above->second->handed_over)
        hand_over(failed_row - 1, *above->second);
    return failed_row;
}

void RowWorkers::stop_and_join(RenderStatistics& totals) {
    {
        // Under the lock: a worker waiting for room sees the stop.
        std::lock_guard lock(mutex_);
        stop_.store(true);
    }
    room_changed_.notify_all();
    if (work_.supply) work_.supply->close();
    join(totals);
}

std::pair<int, int> RowWorkers::take_band(int count) {
    std::lock_guard lock(mutex_);
    const int first = next_row_;
    if (first >= work_.end_row) return {work_.end_row, work_.end_row};
    next_row_ = std::min(first + std::max(count, 1), work_.end_row);
    return {first, next_row_};
}

int RowWorkers::next_untaken_row() {
    std::lock_guard lock(mutex_);
    return std::min(next_row_, work_.end_row);
}

void RowWorkers::end_run_with_failure() {
    Worker* first = nullptr;
    for (auto& worker : workers_)
        if (worker->has_failed && (!first || worker->failed_row < first->failed_row)) first = worker.get();
    if (!first) orv_exit(EXIT_RUN_ERROR);
    // The worker's failure (a RunFailure is shown by the run that catches
    // it, on this thread, as it would have been shown on one thread) is
    // rethrown as the worker threw it.
    std::rethrow_exception(first->exception);
}

}  // namespace orv
