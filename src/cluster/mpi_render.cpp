#include "cluster/mpi_render.h"

#include <mpi.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "cluster/band_queue.h"
#include "cluster/cluster_hosts.h"
#include "cluster/scene_checksum.h"
#include "core/run_exit.h"
#include "core/statistics.h"
#include "driver/frame_sequence.h"
#include "driver/messages.h"
#include "driver/parallel_render.h"
#include "driver/run_context.h"
#include "driver/tracer_main.h"
#include "orvane/cluster.h"
#include "platform/reporter.h"

namespace orv {
namespace {

// The messages between the processes. Every other process talks to process
// 0 only:
//   READY   -> 0   long[7]: scene checksum, files read, picture width and
//                  height, first and last column, line length
//   FAILED  -> 0   text: the process cannot go on (it then waits for END)
//   REQUEST -> 0   a band of rows is wanted
//   BAND    0 ->   int[2]: rows first .. end - 1; an empty band: no rows left
//   ROW     -> 0   double[4 + 4 * line length]: row, pass count, pixels,
//                  rays, the colours (rows without a second pass draw
//                  nothing more in the preview)
//   FAILED_AT -> 0 int: the row a rendering thread failed on (before FAILED)
//   STOP    -> 0   the process was asked to stop (a signal)
//   END     0 ->   int: the run is over, with this exit status
//   STATS   -> 0   long[]: the process's counters; its last message
// Before the frames of a sequence, and after them when every process
// renders whole frames of its own:
//   FRAMES  0 ->   int[]: the frames to render, a number and whether it is
//                  continued for each
//   RESULT  -> 0   int[2]: the process's exit status and frames rendered
//                  (its text follows as FAILED when it failed)
// Unscoped: the values are MPI's int message tags.
enum Tag : int {
    TAG_READY = 1,
    TAG_FAILED,
    TAG_FAILED_AT,
    TAG_REQUEST,
    TAG_BAND,
    TAG_ROW,
    TAG_STOP,
    TAG_END,
    TAG_STATS,
    TAG_FRAMES,
    TAG_RESULT
};

constexpr int READY_LONGS = 7;
constexpr int ROW_HEADER = 4;
constexpr int COLOUR_DOUBLES = 4;

static_assert(std::is_trivially_copyable_v<RenderStatistics> && sizeof(RenderStatistics) % sizeof(long) == 0,
              "the counters travel as an array of longs");
constexpr int STATS_LONGS = static_cast<int>(sizeof(RenderStatistics) / sizeof(long));

// How long process 0 waits for a process to answer at the end of the run
// before it gives up on it.
constexpr auto ANSWER_WAIT = std::chrono::seconds(30);

MPI_Datatype datatype_of(int tag) {
    switch (tag) {
        case TAG_READY:
        case TAG_STATS:
            return MPI_LONG;
        case TAG_FAILED:
            return MPI_CHAR;
        case TAG_ROW:
            return MPI_DOUBLE;
        default:
            return MPI_INT;
    }
}

// One received message, whatever its tag.
struct Message {
    int tag = 0;
    int from = 0;
    std::vector<long> longs;
    std::vector<double> doubles;
    std::vector<int> ints;
    std::string text;
};

// A waiting message from `source` (MPI_ANY_SOURCE for any), received.
bool receive_waiting(int source, Message& m) {
    int flag = 0;
    MPI_Status status;
    MPI_Iprobe(source, MPI_ANY_TAG, MPI_COMM_WORLD, &flag, &status);
    if (!flag) return false;
    m.tag = status.MPI_TAG;
    m.from = status.MPI_SOURCE;
    const MPI_Datatype type = datatype_of(m.tag);
    int count = 0;
    MPI_Get_count(&status, type, &count);
    count = std::max(count, 0);
    void* buffer = nullptr;
    if (type == MPI_LONG) {
        m.longs.assign(static_cast<size_t>(count), 0);
        buffer = m.longs.data();
    } else if (type == MPI_DOUBLE) {
        m.doubles.assign(static_cast<size_t>(count), 0.0);
        buffer = m.doubles.data();
    } else if (type == MPI_CHAR) {
        m.text.assign(static_cast<size_t>(count), '\0');
        buffer = m.text.data();
    } else {
        m.ints.assign(static_cast<size_t>(count), 0);
        buffer = m.ints.data();
    }
    MPI_Recv(buffer, count, type, m.from, m.tag, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
    return true;
}

void send_ints(int to, int tag, std::vector<int> values) {
    MPI_Send(values.data(), static_cast<int>(values.size()), MPI_INT, to, tag, MPI_COMM_WORLD);
}

void send_text(int to, int tag, const std::string& text) {
    MPI_Send(text.data(), static_cast<int>(text.size()), MPI_CHAR, to, tag, MPI_COMM_WORLD);
}

void send_statistics(const RenderStatistics& stats) {
    long values[STATS_LONGS];
    std::memcpy(values, &stats, sizeof values);
    MPI_Send(values, STATS_LONGS, MPI_LONG, 0, TAG_STATS, MPI_COMM_WORLD);
}

void add_statistics(const std::vector<long>& values, RenderStatistics& totals) {
    if (values.size() != static_cast<size_t>(STATS_LONGS)) return;
    RenderStatistics stats;
    std::memcpy(static_cast<void*>(&stats), values.data(), sizeof stats);
    totals += stats;
}

void pause_briefly() { std::this_thread::sleep_for(std::chrono::microseconds(200)); }

// What a process reports as ready: what it read and what it renders.
std::vector<long> ready_values(const RowWork& job) {
    const SceneChecksum sum = checksum_files(job.run->files_read);
    long hash = 0;
    std::memcpy(&hash, &sum.hash, sizeof hash);
    return {hash, sum.files, job.width, job.height, job.first_column, job.end_column,
            static_cast<long>(job.line_length)};
}

// The MPI library for the length of the program: threads may run beside the
// main one, which alone calls MPI.
class MpiSession {
public:
    MpiSession(int& argc, char**& argv) {
        int provided = 0;
        MPI_Init_thread(&argc, &argv, MPI_THREAD_FUNNELED, &provided);
        MPI_Comm_rank(MPI_COMM_WORLD, &rank);
        MPI_Comm_size(MPI_COMM_WORLD, &size);
    }
    ~MpiSession() { MPI_Finalize(); }
    MpiSession(const MpiSession&) = delete;
    MpiSession& operator=(const MpiSession&) = delete;
    int rank = 0;
    int size = 1;
};

// Process 0's side of the job: the end of the run for every process.
class Primary {
public:
    Primary(int size, PrimaryHost& host) : size_(size), host_(host) {}

    // Sends END with `code` to every other process and waits for the
    // counters of each (added into `totals` when given), receiving and
    // dropping whatever else is still on its way. Once only.
    void finish(int code, RenderStatistics* totals) {
        if (finished_) return;
        finished_ = true;
        for (int p = 1; p < size_; ++p) send_ints(p, TAG_END, {code});
        std::vector<bool> answered(static_cast<size_t>(size_), false);
        int waiting = size_ - 1;
        auto deadline = std::chrono::steady_clock::now() + ANSWER_WAIT;
        Message m;
        // Only from the processes that have not answered: what a process
        // sends after its counters belongs to the next frame of a sequence.
        auto receive_unanswered = [&] {
            for (int p = 1; p < size_; ++p)
                if (!answered[static_cast<size_t>(p)] && receive_waiting(p, m)) return true;
            return false;
        };
        while (waiting > 0) {
            if (!receive_unanswered()) {
                if (std::chrono::steady_clock::now() > deadline) {
                    for (int p = 1; p < size_; ++p)
                        if (!answered[static_cast<size_t>(p)])
                            say(format_text("Process %d does not answer; the run ends without it.\n", p));
                    host_.flush_stdout();
                    MPI_Abort(MPI_COMM_WORLD, code == 0 ? EXIT_RUN_ERROR : code);
                }
                pause_briefly();
                continue;
            }
            // Rows traced ahead of the end are not in the picture.
            if (m.tag == TAG_ROW && totals && m.doubles.size() >= ROW_HEADER)
                totals->pixels -= static_cast<long>(m.doubles[2]);
            if (m.tag == TAG_STATS && !answered[static_cast<size_t>(m.from)]) {
                answered[static_cast<size_t>(m.from)] = true;
                --waiting;
                if (totals) add_statistics(m.longs, *totals);
            }
        }
    }
    bool finished() const { return finished_; }
    // Every process goes on with the next frame of a sequence: its end is
    // still to come.
    void begin_frame() { finished_ = false; }
    int size() const { return size_; }
    PrimaryHost& host_of_run() { return host_; }

    // A message for the log, as the run's messages reach it.
    void say(const std::string& text) {
        host_.log_message(text);
        host_.drain_events();
    }

private:
    const int size_;
    PrimaryHost& host_;
    bool finished_ = false;
};

// Process 0's row source: its own threads take rows one at a time from the
// counter that also hands bands to the other processes; their rows arrive
// as messages and join the local ones.
class PrimarySource : public RowSource {
public:
    PrimarySource(Primary& primary, const RowWork& job) : primary_(primary), job_(job) {
        const int processes = primary.size();
        const int rows = std::max(job.end_row - job.first_row, 1);
        // Small enough that every process gets several bands, large enough
        // that a band's two messages cost little beside its rows.
        band_rows_ = std::clamp(rows / (processes * 8), 1, 16);
        // The rows handed out run at most this far ahead of the rows
        // written: a few bands per process, or as many rows as 64 MiB
        // hold, as for the threads of one process.
        const size_t row_bytes = std::max<size_t>(job.line_length, 1) * sizeof(Colour);
        const int budget_rows = static_cast<int>(std::min<size_t>((size_t{64} << 20) / row_bytes, 1 << 20));
        window_ = std::max({64, 4 * band_rows_ * processes, budget_rows});
        returned_.assign(static_cast<size_t>(std::max(job.end_row - job.first_row, 0)), 0);
        // A second pass over the rows (antialiasing) reads and changes the
        // row above, so its rows are not independent: they stay on this
        // process.
        local_only_ = static_cast<bool>(job.pass);
        check_processes();
        // The local threads run as far ahead as the bands do: a band of
        // another process being traced must not hold them up.
        RowWork local = job;
        if (processes > 1 && !local_only_) local.window = window_;
        local_ = std::make_unique<RowWorkers>(std::move(local));
        // A sequence says it for its first frame.
        if (job.run->sequence && job.run->sequence->position > 1)
            ;
        else if (processes > 1 && local_only_)
            job_.run->reporter.out("Rendering on process 0 only: its rows depend on the rows above them.\n");
        else if (processes > 1)
            job_.run->reporter.out("Rendering on %d processes, rows handed out in bands of %d.\n", processes, band_rows_);
    }

    ~PrimarySource() override {
        // A way out that did not pass stop_and_join (a failed write): the
        // other processes end too.
        local_.reset();
        primary_.finish(EXIT_RUN_ERROR, nullptr);
    }

    void collect(std::vector<FinishedRow>& rows, std::chrono::milliseconds wait) override {
        const auto deadline = std::chrono::steady_clock::now() + wait;
        for (FinishedRow& row : pending_) rows.push_back(std::move(row));
        pending_.clear();
        for (;;) {
            receive_messages(rows);
            serve_requests();
            collect_local(rows, std::chrono::milliseconds(1));
            if (!rows.empty() || failed() || std::chrono::steady_clock::now() >= deadline) return;
        }
    }

    void rows_taken(int next) override {
        next_ = next;
        local_->rows_taken(next);
        serve_requests();
    }

    bool failed() override { return local_->failed() || failed_process_ > 0; }

    // The rows above the topmost failing row, wherever they are traced, are
    // waited for (no more bands are handed out meanwhile); then every
    // process stops.
    int join_after_failure(RenderStatistics& totals) override {
        failing_ = true;
        // The local threads may trace past the window now: the rows they
        // hold may be above a failure elsewhere.
        local_->rows_taken(job_.end_row);
        local_failed_row_ = local_->failed() ? local_->join_after_failure(totals) : NO_FAILURE;
        const auto deadline = std::chrono::steady_clock::now() + ANSWER_WAIT;
        int limit = failing_row();
        for (;;) {
            receive_messages(pending_);
            serve_requests();
            collect_local(pending_, std::chrono::milliseconds(1));
            // A local thread may fail above another process's failure.
            if (local_failed_row_ == NO_FAILURE && local_->failed())
                local_failed_row_ = local_->join_after_failure(totals);
            limit = failing_row();
            if (all_returned_before(limit) || std::chrono::steady_clock::now() > deadline) break;
        }
        local_->stop_and_join(totals);
        collect_local(pending_, std::chrono::milliseconds(0));
        primary_.finish(EXIT_RUN_ERROR, &totals);
        return limit;
    }

    void stop_and_join(RenderStatistics& totals) override {
        local_->stop_and_join(totals);
        const int code = failed() ? EXIT_RUN_ERROR : next_ >= job_.end_row ? 0 : EXIT_USER_STOP;
        primary_.finish(code, &totals);
    }

    [[noreturn]] void end_run_with_failure() override {
        if (local_->failed() && local_failed_row_ <= failure_row_) local_->end_run_with_failure();
        std::string text = failure_text_.empty() ? std::string("it ended without a message.\n") : failure_text_;
        if (text.back() != '\n') text += '\n';
        end_run_with_message(format_text("Process %d failed: %s", failed_process_, text.c_str()).c_str());
    }

private:
    static constexpr int NO_FAILURE = std::numeric_limits<int>::max();

    int failing_row() const {
        return std::min(local_failed_row_, failed_process_ > 0 ? failure_row_ : NO_FAILURE);
    }

    bool all_returned_before(int limit) const {
        const int end = std::min(limit, job_.end_row);
        for (int y = std::max(next_, job_.first_row); y < end; ++y)
            if (!returned_[static_cast<size_t>(y - job_.first_row)]) return false;
        return true;
    }

    void mark_returned(int y) { returned_[static_cast<size_t>(y - job_.first_row)] = 1; }

    void collect_local(std::vector<FinishedRow>& rows, std::chrono::milliseconds wait) {
        const size_t before = rows.size();
        local_->collect(rows, wait);
        for (size_t i = before; i < rows.size(); ++i) mark_returned(rows[i].y);
    }

    // Every other process reports what it read and what it renders before
    // any row is handed out; the first difference ends the run.
    void check_processes() {
        const std::vector<long> own = ready_values(job_);
        std::string problem;
        Message m;
        for (int p = 1; p < primary_.size(); ++p) {
            while (!receive_waiting(p, m)) {
                if (job_.run->user_stop_requested()) {
                    primary_.finish(EXIT_USER_STOP, nullptr);
                    job_.run->check_user_stop(true);
                }
                pause_briefly();
            }
            if (m.tag == TAG_STOP) {
                // Stopped while parsing: the run ends as a stop of this process would.
                primary_.host_of_run().pass_on_stop();
                primary_.finish(EXIT_USER_STOP, nullptr);
                job_.run->check_user_stop(true);
            }
            if (!problem.empty()) continue;
            if (m.tag == TAG_FAILED) {
                problem = format_text("Process %d failed: %s", p, m.text.c_str());
                if (problem.back() != '\n') problem += '\n';
            } else if (m.tag != TAG_READY || m.longs.size() != static_cast<size_t>(READY_LONGS)) {
                problem = format_text("Process %d did not report what it renders.\n", p);
            } else if (m.longs[0] != own[0] || m.longs[1] != own[1]) {
                problem = format_text(
                    "Process %d read other scene files than process 0 (%ld files against %ld, or other contents): "
                    "every process must see the same option files, scene, include files and pictures.\n",
                    p, m.longs[1], own[1]);
            } else if (!std::equal(own.begin() + 2, own.end(), m.longs.begin() + 2)) {
                problem = format_text(
                    "Process %d renders a %ld x %ld picture, columns %ld to %ld, but process 0 a %ld x %ld one, "
                    "columns %ld to %ld: give every process the same options (a continued file keeps the size "
                    "it was started with).\n",
                    p, m.longs[2], m.longs[3], m.longs[4] + 1, m.longs[5], own[2], own[3], own[4] + 1, own[5]);
            }
        }
        if (problem.empty()) return;
        primary_.finish(EXIT_RUN_ERROR, nullptr);
        end_run_with_message(problem.c_str());
    }

    void receive_messages(std::vector<FinishedRow>& rows) {
        Message m;
        while (receive_waiting(MPI_ANY_SOURCE, m)) {
            switch (m.tag) {
                case TAG_REQUEST:
                    requests_.push_back(m.from);
                    break;
                case TAG_ROW:
                    take_row(m, rows);
                    break;
                case TAG_STOP:
                    primary_.host_of_run().pass_on_stop();
                    break;
                case TAG_FAILED_AT:
                    if (!m.ints.empty()) failed_rows_[m.from] = m.ints[0];
                    break;
                case TAG_FAILED: {
                    // The topmost failure is the one reported, as on one
                    // thread; a failure outside the rows counts as the first.
                    const auto at = failed_rows_.find(m.from);
                    const int row = at != failed_rows_.end() ? at->second : job_.first_row;
                    if (failed_process_ == 0 || row < failure_row_) {
                        failed_process_ = m.from;
                        failure_row_ = row;
                        failure_text_ = m.text;
                    }
                    break;
                }
                default:
                    break;
            }
        }
    }

    void take_row(Message& m, std::vector<FinishedRow>& rows) {
        const size_t expected = ROW_HEADER + COLOUR_DOUBLES * job_.line_length;
        if (m.doubles.size() != expected) return;
        FinishedRow row;
        row.y = static_cast<int>(m.doubles[0]);
        row.pass_count = static_cast<int>(m.doubles[1]);
        row.pixels = static_cast<long>(m.doubles[2]);
        row.rays = static_cast<long>(m.doubles[3]);
        if (row.y < job_.first_row || row.y >= job_.end_row) return;
        mark_returned(row.y);
        row.colours.resize(job_.line_length);
        const double* c = m.doubles.data() + ROW_HEADER;
        for (Colour& colour : row.colours) {
            colour = Colour(c[0], c[1], c[2], c[3]);
            c += COLOUR_DOUBLES;
        }
        rows.push_back(std::move(row));
    }

    // Requests are served in the order they came while the band handed out
    // stays within the window; an empty band says no rows are left.
    void serve_requests() {
        while (!requests_.empty()) {
            const int to = requests_.front();
            const int untaken = local_->next_untaken_row();
            if (!failing_ && !local_only_ && untaken < job_.end_row && untaken >= next_ + window_) return;
            const auto [first, end] = failing_ || local_only_ ? std::make_pair(job_.end_row, job_.end_row)
                                                              : local_->take_band(band_rows_);
            send_ints(to, TAG_BAND, {first, end});
            requests_.pop_front();
        }
    }

    Primary& primary_;
    RowWork job_;
    std::unique_ptr<RowWorkers> local_;
    int band_rows_ = 1;
    int window_ = 64;
    int next_ = 0;
    std::deque<int> requests_;
    // Rows traced and not yet collected while a failure is handled.
    std::vector<FinishedRow> pending_;
    std::vector<char> returned_;
    bool failing_ = false;
    bool local_only_ = false;
    int local_failed_row_ = NO_FAILURE;
    std::map<int, int> failed_rows_;
    int failed_process_ = 0;
    int failure_row_ = NO_FAILURE;
    std::string failure_text_;
};

// The state of a process other than 0.
struct Secondary {
    QuietHost& host;
    // True once the process has sent its counters (its last message).
    bool done = false;

    // Tells process 0 the process cannot go on, waits for the end and sends
    // its counters.
    int fail(const std::string& text, const RenderStatistics& stats) {
        send_text(0, TAG_FAILED, text);
        return wait_for_end(stats);
    }
    // The frames process 0 planned. An end on the way (process 0 failed
    // before it planned) ends this run too; so does a stop signal, told to
    // process 0 as a stop while parsing is.
    std::vector<PlannedFrame> receive_frames() {
        Message m;
        for (;;) {
            if (receive_waiting(0, m)) {
                if (m.tag == TAG_FRAMES) break;
                if (m.tag == TAG_END) {
                    send_statistics(RenderStatistics());
                    done = true;
                    orv_exit(m.ints.empty() ? EXIT_RUN_ERROR : m.ints[0]);
                }
                continue;
            }
            if (StopSignals::received()) {
                send_ints(0, TAG_STOP, {0});
                orv_exit(wait_for_end(RenderStatistics()));
            }
            pause_briefly();
        }
        std::vector<PlannedFrame> frames;
        for (size_t i = 0; i + 1 < m.ints.size(); i += 2) frames.push_back({m.ints[i], m.ints[i + 1] != 0});
        return frames;
    }
    // Drops bands until process 0 ends the run; answers with the counters
    // and returns the run's exit status.
    int wait_for_end(const RenderStatistics& stats) {
        Message m;
        for (;;) {
            if (receive_waiting(0, m) && m.tag == TAG_END) break;
            pause_briefly();
        }
        send_statistics(stats);
        done = true;
        return m.ints.empty() ? EXIT_RUN_ERROR : m.ints[0];
    }
};

// A process other than 0 traces the bands it asks for with its threads and
// sends every row to process 0 as it is done. It never hands rows to its
// own pixel loop: once process 0 ends the run, the process's run ends with
// the same status.
class SecondarySource : public RowSource {
public:
    SecondarySource(Secondary& secondary, const RowWork& job) : secondary_(secondary), job_(job) {
        const std::vector<long> ready = ready_values(job);
        MPI_Send(ready.data(), READY_LONGS, MPI_LONG, 0, TAG_READY, MPI_COMM_WORLD);
        RowWork local = job;
        local.supply = &bands_;
        local.pass = nullptr;
        local_ = std::make_unique<RowWorkers>(std::move(local));
        send_ints(0, TAG_REQUEST, {0});
        requested_ = true;
    }

    void collect(std::vector<FinishedRow>&, std::chrono::milliseconds) override {
        std::vector<FinishedRow> done;
        Message m;
        int code = -1;
        while (code < 0) {
            if (!stop_told_ && StopSignals::received()) {
                send_ints(0, TAG_STOP, {0});
                stop_told_ = true;
                bands_.close();
            }
            while (code < 0 && receive_waiting(0, m)) {
                if (m.tag == TAG_END) {
                    code = m.ints.empty() ? EXIT_RUN_ERROR : m.ints[0];
                } else if (m.tag == TAG_BAND && m.ints.size() == 2) {
                    requested_ = false;
                    if (m.ints[0] >= m.ints[1]) {
                        no_more_bands_ = true;
                        bands_.finish();
                    } else {
                        bands_.add_band(m.ints[0], m.ints[1]);
                    }
                }
            }
            if (code >= 0) break;
            // The next band is asked for while the threads still have rows,
            // so they need not wait for it.
            if (!requested_ && !no_more_bands_ && !stop_told_ && bands_.queued() <= job_.threads) {
                send_ints(0, TAG_REQUEST, {0});
                requested_ = true;
            }
            done.clear();
            local_->collect(done, std::chrono::milliseconds(1));
            for (const FinishedRow& row : done) send_row(row);
            progress_sends(false);
            if (local_->failed()) fail_with_workers_failure();
        }
        bands_.close();
        RenderStatistics stats;
        local_->stop_and_join(stats);
        // Rows traced ahead of the end are not in the picture.
        done.clear();
        local_->collect(done, std::chrono::milliseconds(0));
        for (const FinishedRow& row : done) stats.pixels -= row.pixels;
        progress_sends(true);
        send_statistics(stats);
        secondary_.done = true;
        orv_exit(code);
    }

    // No row buffer is freed while MPI may still read it; process 0 takes
    // every row on its way until the run's end.
    ~SecondarySource() override { progress_sends(true); }

    void rows_taken(int) override {}
    bool failed() override { return false; }
    int join_after_failure(RenderStatistics& totals) override { return local_->join_after_failure(totals); }
    void stop_and_join(RenderStatistics& totals) override { local_->stop_and_join(totals); }
    [[noreturn]] void end_run_with_failure() override { orv_exit(EXIT_RUN_ERROR); }

private:
    // Rows leave without waiting for process 0 to take them, so the
    // threads get their next band meanwhile.
    void send_row(const FinishedRow& row) {
        sending_.emplace_back();
        std::vector<double>& buffer = sending_.back().data;
        buffer.assign(ROW_HEADER + COLOUR_DOUBLES * row.colours.size(), 0.0);
        buffer[0] = row.y;
        buffer[1] = row.pass_count;
        buffer[2] = static_cast<double>(row.pixels);
        buffer[3] = static_cast<double>(row.rays);
        double* c = buffer.data() + ROW_HEADER;
        for (const Colour& colour : row.colours) {
            c[0] = colour.red;
            c[1] = colour.green;
            c[2] = colour.blue;
            c[3] = colour.filter;
            c += COLOUR_DOUBLES;
        }
        MPI_Isend(buffer.data(), static_cast<int>(buffer.size()), MPI_DOUBLE, 0, TAG_ROW, MPI_COMM_WORLD,
                  &sending_.back().request);
    }

    // Drops the rows process 0 has taken; with `all`, waits for every one.
    void progress_sends(bool all) {
        while (!sending_.empty()) {
            int done = 0;
            if (all)
                MPI_Wait(&sending_.front().request, MPI_STATUS_IGNORE), done = 1;
            else
                MPI_Test(&sending_.front().request, &done, MPI_STATUS_IGNORE);
            if (!done) return;
            sending_.pop_front();
        }
    }

    // The rows above a thread's failure are still traced and sent; the
    // failure is shown on this process's quiet host, whose text goes to
    // process 0 with the failing row.
    [[noreturn]] void fail_with_workers_failure() {
        bands_.finish();
        RenderStatistics stats;
        const int failed_row = local_->join_after_failure(stats);
        std::vector<FinishedRow> done;
        local_->collect(done, std::chrono::milliseconds(0));
        for (const FinishedRow& row : done) {
            if (row.y < failed_row)
                send_row(row);
            else
                stats.pixels -= row.pixels;
        }
        const size_t before = secondary_.host.kept_text().size();
        std::string text;
        try {
            local_->end_run_with_failure();
        } catch (const RunFailure& failure) {
            // Shown on this process's quiet host, as the run would show it.
            job_.run->show_failure(failure);
            const std::string& kept = secondary_.host.kept_text();
            text = kept.substr(std::min(before, kept.size()));
        } catch (const RunEnded&) {
            const std::string& kept = secondary_.host.kept_text();
            text = kept.substr(std::min(before, kept.size()));
        } catch (const std::exception& e) {
            text = e.what();
        } catch (...) {
            text = "an unknown failure";
        }
        progress_sends(true);
        send_ints(0, TAG_FAILED_AT, {failed_row});
        secondary_.fail(text, stats);
        orv_exit(EXIT_RUN_ERROR);
    }

    Secondary& secondary_;
    RowWork job_;
    BandQueue bands_;
    std::unique_ptr<RowWorkers> local_;
    // Rows on their way to process 0, oldest first.
    struct Outgoing {
        std::vector<double> data;
        MPI_Request request = MPI_REQUEST_NULL;
    };
    std::deque<Outgoing> sending_;
    bool requested_ = false;
    bool no_more_bands_ = false;
    bool stop_told_ = false;
};

// The option words of a process other than 0: the user's, then no output
// file (unless it writes whole frames of its own), preview, status file,
// pause or key stop of its own.
std::vector<const char*> secondary_words(const std::vector<const char*>& user, bool own_files) {
    std::vector<const char*> words = user;
    if (!own_files) words.push_back("-F");
    for (const char* word : {"-D", "-@", "-P", "-X"}) words.push_back(word);
    return words;
}

// "+MF" (orvane-mpi's own word, in any case; "-MF" takes it back): every
// process renders whole frames of a sequence on its own threads and writes
// their files itself, into a folder all of them share. The word is taken
// out of the ones the tracer reads.
bool take_whole_frames_word(std::vector<const char*>& words) {
    bool whole_frames = false;
    std::vector<const char*> kept;
    for (const char* word : words) {
        const std::string w = word ? word : "";
        if (w.size() == 3 && (w[0] == '+' || w[0] == '-') && (w[1] == 'M' || w[1] == 'm') &&
            (w[2] == 'F' || w[2] == 'f')) {
            whole_frames = w[0] == '+';
            continue;
        }
        kept.push_back(word);
    }
    words = kept;
    return whole_frames;
}

void send_frames(int size, const std::vector<PlannedFrame>& frames) {
    std::vector<int> values;
    for (const PlannedFrame& f : frames) {
        values.push_back(f.number);
        values.push_back(f.continued ? 1 : 0);
    }
    for (int p = 1; p < size; ++p) send_ints(p, TAG_FRAMES, values);
}

// A process's share of the frames when each renders whole frames: every
// size-th one from its rank on.
std::vector<PlannedFrame> share_of(const std::vector<PlannedFrame>& frames, int rank, int size) {
    std::vector<PlannedFrame> mine;
    for (size_t i = static_cast<size_t>(rank); i < frames.size(); i += static_cast<size_t>(size)) mine.push_back(frames[i]);
    return mine;
}

// Process 0 after the frames of every process: their statuses and the text
// of a failure; the worst status is the run's (an error before a stop).
int gather_results(Primary& primary, int status, int frames_here) {
    int frames = frames_here;
    for (int p = 1; p < primary.size(); ++p) {
        Message m;
        while (!receive_waiting(p, m) || m.tag != TAG_RESULT) pause_briefly();
        const int code = m.ints.size() == 2 ? m.ints[0] : EXIT_RUN_ERROR;
        if (m.ints.size() == 2) frames += m.ints[1];
        if (code == EXIT_RUN_ERROR) {
            while (!receive_waiting(p, m) || m.tag != TAG_FAILED) pause_briefly();
            std::string text = m.text.empty() ? std::string("its run ended without a message.\n") : m.text;
            if (text.back() != '\n') text += '\n';
            primary.say(format_text("Process %d failed: %s", p, text.c_str()));
        }
        if (code == EXIT_RUN_ERROR || (code == EXIT_USER_STOP && status == 0)) status = code;
    }
    primary.say(format_text("The %d processes rendered %d frame%s, whole frames each.\n", primary.size(), frames,
                            frames == 1 ? "" : "s"));
    return status;
}

}  // namespace

int run_cluster_tracer(int argc, char** argv, PreviewOpener preview_opener) {
    MpiSession mpi(argc, argv);
    std::vector<const char*> user_words(argv, argv + argc);
    const bool whole_frames = take_whole_frames_word(user_words);
    const int word_count = static_cast<int>(user_words.size());
    // Whole frames: each process renders its frames with its own threads.
    bool frames_shared = false;
    int frames_here = 0;
    auto local_rows = [](const RowWork& job) -> std::unique_ptr<RowSource> { return std::make_unique<RowWorkers>(job); };

    if (mpi.rank == 0) {
        StopSignals signals(false);
        PrimaryHost cli;
        cli.set_preview_opener(std::move(preview_opener));
        Primary primary(mpi.size, cli);
        PersistentSettings settings;
        FrameHooks hooks;
        hooks.share = [&](const std::vector<PlannedFrame>& frames) {
            send_frames(mpi.size, frames);
            frames_shared = true;
            if (!whole_frames) return frames;
            std::vector<PlannedFrame> mine = share_of(frames, 0, mpi.size);
            frames_here = static_cast<int>(mine.size());
            return mine;
        };
        if (!whole_frames) hooks.starts = [&primary] { primary.begin_frame(); };
        if (whole_frames)
            hooks.single = [&primary] {
                primary.say("Rendering on process 0 alone: +MF shares out the frames of a sequence.\n");
            };
        // With whole frames a single picture is process 0's alone too.
        RowSourceFactory rows = [&primary, whole_frames, local_rows](const RowWork& job) {
            if (whole_frames) return local_rows(job);
            return std::unique_ptr<RowSource>(std::make_unique<PrimarySource>(primary, job));
        };
        int status = run_tracer(cli, settings, word_count, user_words.data(), rows, hooks);
        if (whole_frames && frames_shared) {
            status = gather_results(primary, status, status == 0 ? frames_here : 0);
            return status;
        }
        primary.finish(status, nullptr);
        return status;
    }
    StopSignals signals(true);
    // What the banner says is left out of the text a failure sends.
    std::string banner;
    {
        QuietHost banner_host;
        Reporter banner_reporter(banner_host);
        print_banner(banner_reporter);
        banner = banner_host.kept_text();
    }
    QuietHost quiet;
    quiet.set_renders_own_pictures(whole_frames);
    Secondary secondary{quiet};
    // What this process does once its run (or a frame's) has ended.
    auto after_run = [&](int status) {
        if (secondary.done) return status;
        // The picture was rendered in order here too (its rows depend on the
        // rows above): process 0 renders it alone; this process only waits.
        if (quiet.rendering_alone()) return secondary.wait_for_end(RenderStatistics());
        // The run ended before its rows were traced (the scene could not be
        // read here, a stop while parsing) or beside them.
        if (status == EXIT_USER_STOP) {
            send_ints(0, TAG_STOP, {0});
            return secondary.wait_for_end(RenderStatistics());
        }
        // A sequence without a frame left to render.
        if (status == 0) return secondary.wait_for_end(RenderStatistics());
        std::string text = quiet.text_after(banner);
        if (text.empty()) text = "its run ended before rendering.\n";
        return secondary.fail(text, RenderStatistics());
    };
    int status = 0;
    {
        PersistentSettings settings;
        const std::vector<const char*> words = secondary_words(user_words, whole_frames);
        FrameHooks hooks;
        hooks.share = [&](const std::vector<PlannedFrame>&) {
            const std::vector<PlannedFrame> frames = secondary.receive_frames();
            frames_shared = true;
            if (!whole_frames) return frames;
            std::vector<PlannedFrame> mine = share_of(frames, mpi.rank, mpi.size);
            frames_here = static_cast<int>(mine.size());
            return mine;
        };
        if (whole_frames) {
            // A single picture is left to process 0; this process waits for its end.
            hooks.single = [&secondary] { orv_exit(secondary.wait_for_end(RenderStatistics())); };
        } else {
            hooks.starts = [&secondary] { secondary.done = false; };
            hooks.ended = after_run;
        }
        RowSourceFactory rows = [&secondary, whole_frames, local_rows](const RowWork& job) {
            if (whole_frames) return local_rows(job);
            return std::unique_ptr<RowSource>(std::make_unique<SecondarySource>(secondary, job));
        };
        status = run_tracer(quiet, settings, static_cast<int>(words.size()), words.data(), rows, hooks);
    }
    if (whole_frames && frames_shared) {
        send_ints(0, TAG_RESULT, {status, status == 0 ? frames_here : 0});
        if (status == EXIT_RUN_ERROR) {
            std::string text = quiet.text_after(banner);
            if (text.empty()) text = "its run ended without a message.\n";
            send_text(0, TAG_FAILED, text);
        }
        return status;
    }
    return after_run(status);
}

}  // namespace orv

int orvane::render_on_cluster(int argc, char** argv, PreviewOpener preview_window) {
    return orv::run_cluster_tracer(argc, argv, std::move(preview_window));
}
