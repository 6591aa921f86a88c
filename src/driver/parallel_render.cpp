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

void TracedAhead::add(int x, const Colour& value, const RenderStatistics& cost) {
    columns_.push_back(x);
    values_.push_back(value);
    costs_.push_back(cost);
}

size_t TracedAhead::index_of(int x) const {
    const auto it = std::lower_bound(columns_.begin(), columns_.end(), x);
    if (it == columns_.end() || *it != x) return columns_.size();
    return static_cast<size_t>(it - columns_.begin());
}

const Colour* TracedAhead::find(int x) const {
    const size_t i = index_of(x);
    return i < columns_.size() ? &values_[i] : nullptr;
}

const Colour* TracedAhead::take(int x, RenderStatistics& stats) const {
    const size_t i = index_of(x);
    if (i == columns_.size()) return nullptr;
    stats += costs_[i];
    return &values_[i];
}

void TracedAhead::clear() {
    // The memory goes too: a row keeps these only until its pass is over.
    std::vector<int>().swap(columns_);
    std::vector<Colour>().swap(values_);
    std::vector<RenderStatistics>().swap(costs_);
}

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
    if (work_.pass) {
        nothing_above_.line.assign(work_.line_length, Colour());
        nothing_above_.flags.assign(work_.line_length, 0);
    }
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
            if (!taken.valid) break;
            y = taken.y;
            if (!work_.pass)
                trace_independent_row(y, worker);
            else if (taken.ready_pass)
                run_ready_pass(taken, worker, y);
            else
                trace_two_pass_row(taken, worker, y);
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
    TakenRow taken;
    if (work_.supply) {
        // Rows from elsewhere are independent and already bounded.
        taken.y = work_.supply->take();
        taken.valid = taken.y != RowSupply::NO_ROW && wanted(taken.y);
        return taken;
    }
    std::unique_lock lock(mutex_);
    for (;;) {
        // A pass that may run goes first, the topmost first: the rows
        // leave in order.
        if (!ready_passes_.empty()) {
            taken = std::move(ready_passes_.begin()->second);
            ready_passes_.erase(ready_passes_.begin());
            return taken;
        }
        const int y = next_row_;
        if (y >= work_.end_row || !wanted(y)) {
            // No row is left to trace. While first passes are still being
            // traced, passes may become ready.
            if (!work_.pass || first_passes_running_ == 0) return taken;
        } else if (y < rows_taken_ + window_) {
            ++next_row_;
            taken.valid = true;
            taken.y = y;
            if (work_.pass) {
                ++first_passes_running_;
                // The rows this one uses are held from the moment it is
                // taken, so they outlive their place in the map.
                auto slot_if_row = [&](int row) {
                    return row >= work_.first_row && row < work_.end_row ? slot_of(row) : nullptr;
                };
                taken.row = slot_of(y);
                taken.passed = slot_if_row(y - 1);
                taken.above = slot_if_row(y - 2);
                taken.two_above = slot_if_row(y - 3);
                // Slots handed over and used by no row still to be taken go.
                while (!slots_.empty() && slots_.begin()->first < y - 3 && slots_.begin()->second->handed_over)
                    slots_.erase(slots_.begin());
            }
            return taken;
        }
        // A row above a failure never waits here for room: the failing row
        // was inside the window when it was taken.
        room_changed_.wait(lock);
    }
}

RowWorkers::SlotPtr RowWorkers::slot_of(int y) {
    SlotPtr& slot = slots_[y];
    if (!slot) {
        slot = std::make_shared<RowSlot>();
        // Rows beyond the picture have nothing to wait for.
        slot->neighbours_traced = (y - 1 < work_.first_row) + (y + 1 >= work_.end_row);
    }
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

void RowWorkers::trace_two_pass_row(const TakenRow& taken, Worker& worker, int& y_now) {
    const int y = taken.y;
    // A failure of this row's first pass ends this thread; the passes of
    // the rows above it are left to the others.
    std::exception_ptr failure;
    {
        RowSlot& slot = *taken.row;
        bool complete = false;
        if (wanted(y)) {
            slot.buffers.line.assign(work_.line_length, Colour());
            slot.buffers.flags.assign(work_.line_length, 0);
            const RenderStatistics& stats = worker.ctx.stats;
            const long pixels_before = stats.pixels, rays_before = stats.rays;
            try {
                work_.trace_row(y, worker.ctx, slot.buffers.line);
                complete = true;
            } catch (...) {
                failure = std::current_exception();
                // The rows below this one are not traced any more.
                std::lock_guard lock(mutex_);
                if (y < failed_row_.load()) failed_row_.store(y);
                room_changed_.notify_all();
            }
            slot.pixels = stats.pixels - pixels_before;
            slot.rays = stats.rays - rays_before;
            if (complete && work_.trace_ahead) slot.first = slot.buffers.line;
        }
        std::lock_guard lock(mutex_);
        slot.first_complete = complete;
        // The pass of a row runs once the first passes it looks at (its own,
        // the row above's, the row below's) are over: whichever thread is
        // free next takes it, and no thread waits for another's first pass.
        const auto in_rows = [this](int r) { return r >= work_.first_row && r < work_.end_row; };
        const auto slot_if_row = [&](int r) { return in_rows(r) ? slot_of(r) : nullptr; };
        const auto ready = [&](TakenRow pass) {
            pass.valid = pass.ready_pass = true;
            ready_passes_.emplace(pass.y - 1, std::move(pass));
        };
        if (taken.passed && ++taken.passed->neighbours_traced == 3)
            ready(TakenRow{false, y, taken.row, taken.passed, taken.above, taken.two_above});
        if (++slot.neighbours_traced == 3)
            ready(TakenRow{false, y + 1, slot_if_row(y + 1), taken.row, taken.passed, taken.above});
        if (in_rows(y + 1)) {
            SlotPtr below = slot_of(y + 1);
            if (++below->neighbours_traced == 3)
                ready(TakenRow{false, y + 2, slot_if_row(y + 2), below, taken.row, taken.passed});
        }
        --first_passes_running_;
        room_changed_.notify_all();
    }
    y_now = y;
    if (failure) std::rethrow_exception(failure);
}

void RowWorkers::run_ready_pass(const TakenRow& pass, Worker& worker, int& y_now) {
    const int y = pass.y - 1;
    y_now = y;
    if (!wanted(y)) return;
    if (work_.trace_ahead) trace_ahead_of(pass, worker);
    run_passes(PassJob{y, pass.passed, pass.above, pass.two_above}, 0, worker, y_now);
}

void RowWorkers::trace_ahead_of(const TakenRow& taken, Worker& worker) {
    const int y = taken.y - 1;
    RowSlot& row = *taken.passed;
    // The rows above and below are traced: the pass was made ready then.
    const std::vector<Colour>* above = nullptr;
    const std::vector<Colour>* below = nullptr;
    const TracedAhead* above_ahead = nullptr;
    bool row_complete = false;
    {
        std::lock_guard lock(mutex_);
        row_complete = row.first_complete;
        if (taken.above && taken.above->first_complete) above = &taken.above->first;
        if (taken.above && taken.above->ahead_done) above_ahead = &taken.above->buffers.ahead;
        if (taken.row && taken.row->first_complete) below = &taken.row->first;
    }
    if (row_complete) {
        try {
            work_.trace_ahead(y, worker.ctx, above, row.first, below, above_ahead, row.buffers.ahead);
        } catch (...) {
            // The pass meets the failure itself if it asks for that pixel.
        }
    }
    std::lock_guard lock(mutex_);
    row.ahead_done = true;
}

void RowWorkers::run_passes(PassJob job, int step, Worker& worker, int& y_now) {
    for (;;) {
        y_now = job.y;
        if (!pass_row(job, step, worker)) return;
        // The pass is done and its rows handed over; a row below that waits
        // for it goes on here.
        std::lock_guard lock(mutex_);
        const auto below = slots_.find(job.y + 1);
        if (below == slots_.end() || below->second->parked_at < 0 || !wanted(job.y + 1)) return;
        step = below->second->parked_at;
        below->second->parked_at = -1;
        job = PassJob{job.y + 1, below->second, job.row, job.above};
    }
}

bool RowWorkers::pass_row(const PassJob& job, int step, Worker& worker) {
    const int y = job.y;
    if (!wanted(y)) return false;
    RowSlot& slot = *job.row;
    RowBuffers& buffers = slot.buffers;
    RowBuffers& above = job.above ? job.above->buffers : nothing_above_;
    if (step == 0) {
        buffers.pass_count = 0;
        buffers.plots.clear();
    }
    const RenderStatistics& stats = worker.ctx.stats;
    const long rays_before = stats.rays;
    const int first = work_.first_column;
    for (int x = first + step; x < work_.end_column; ++x) {
        const int needed = x - first + 2;
        if (job.above && job.above->steps_done.load(std::memory_order_acquire) < needed) {
            // The row above is not far enough: this pass waits at this
            // step for whoever finishes that row, and this thread goes on
            // with another row.
            std::lock_guard lock(mutex_);
            if (job.above->steps_done.load(std::memory_order_acquire) < needed) {
                slot.rays += stats.rays - rays_before;
                if (wanted(y)) slot.parked_at = x - first;
                return false;
            }
        }
        if (x == first && job.two_above) {
            // The columns left of the rectangle start as the pass of the
            // row two above left them (one thread reuses that row's buffer
            // for this one); that pass is past them by now.
            const size_t outside = static_cast<size_t>(std::clamp(first, 0, static_cast<int>(work_.line_length)));
            const RowBuffers& from = job.two_above->buffers;
            std::copy(from.line.begin(), from.line.begin() + outside, buffers.line.begin());
            std::copy(from.flags.begin(), from.flags.begin() + outside, buffers.flags.begin());
        }
        work_.pass(y, x, worker.ctx, above, buffers);
        slot.steps_done.store(x - first + 1, std::memory_order_release);
    }
    // The last step waited for the whole pass of the row above: that row
    // is final now.
    std::lock_guard lock(mutex_);
    slot.rays += stats.rays - rays_before;
    slot.steps_done.store(PASS_DONE, std::memory_order_release);
    if (job.above) hand_over(y - 1, *job.above);
    if (y == work_.end_row - 1) hand_over(y, slot);
    return true;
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
    // Only the line and flags stay, for the columns left of the rectangle
    // of the row two below.
    std::vector<Colour>().swap(slot.first);
    slot.buffers.ahead.clear();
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
    if (above != slots_.end() && above->second->steps_done.load() == PASS_DONE && !above->second->handed_over)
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
