// The seams of the parallel renderer that let rows come from elsewhere: the
// workers' bands for another process, workers over another supply, an
// installed row source.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <mutex>

#include "driver/parallel_render.h"

namespace orv::testing {
namespace {

// Work that needs no scene. Each row carries its own number as the red value of column 1 and
// counts one ray, so a collected row shows both which row it is and whether it was traced once.
// The line must have at least two colours, which the length of 4 ensures.
RowWork quiet_work(int threads, int first_row, int end_row) {
    RowWork work;
    work.threads = threads;
    work.first_row = first_row;
    work.end_row = end_row;
    work.line_length = 4;
    work.prepare = [](TraceContext&) {};
    work.trace_row = [](int y, TraceContext& ctx, std::vector<Colour>& line) {
        ++ctx.stats.rays;
        line[1] = Colour(y, 0, 0);
    };
    return work;
}

// Bands are half-open pairs: three rows from -1 are -1, 0 and 1, given as (-1, 2). A request for
// ten from row 2 is cut at 6, and a later one gets the empty band (6, 6) without moving the count.
TEST(RowWorkers, HandBandsFromTheirOwnCountIncludingTheRowAboveThePicture) {
    RowWorkers counter(quiet_work(0, -1, 6));  // no threads: only the bands take rows
    EXPECT_EQ(counter.take_band(3), std::make_pair(-1, 2));  // the extra row under antialiasing is a row
    EXPECT_EQ(counter.next_untaken_row(), 2);
    EXPECT_EQ(counter.take_band(10), std::make_pair(2, 6));  // cut at the end
    EXPECT_EQ(counter.take_band(2), std::make_pair(6, 6));   // none left
    EXPECT_EQ(counter.next_untaken_row(), 6);
}

// A supply that hands out a fixed list of rows, in any order.
class ListSupply : public RowSupply {
public:
    explicit ListSupply(std::deque<int> rows) : rows_(std::move(rows)) {}
    // Called from several worker threads, so the test for an empty list and the removal happen
    // under one lock. Once closed, the supply gives NO_ROW even if rows are left.
    int take() override {
        std::lock_guard lock(mutex_);
        if (closed_ || rows_.empty()) return NO_ROW;
        const int y = rows_.front();
        rows_.pop_front();
        return y;
    }
    void close() override {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }

private:
    std::mutex mutex_;
    std::deque<int> rows_;
    bool closed_ = false;
};

TEST(RowWorkers, TraceExactlyTheRowsTheirSupplyHandsOut) {
    ListSupply supply({7, 2, 40, 3});
    RowWork work = quiet_work(3, 0, 50);
    // The work holds a plain pointer, so the supply is declared before the workers and outlives
    // them.
    work.supply = &supply;
    RowWorkers workers(std::move(work));
    std::vector<FinishedRow> rows;
    // Bounded wait: up to 500 rounds of 10 ms, so missing rows fail the size check below instead
    // of hanging the test.
    for (int i = 0; i < 500 && rows.size() < 4; ++i) workers.collect(rows, std::chrono::milliseconds(10));
    RenderStatistics totals;
    workers.stop_and_join(totals);
    ASSERT_EQ(rows.size(), 4u);
    // Three threads may finish in any order, so the rows are sorted before they are compared.
    std::sort(rows.begin(), rows.end(), [](const FinishedRow& a, const FinishedRow& b) { return a.y < b.y; });
    const int expected[] = {2, 3, 7, 40};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(rows[i].y, expected[i]);
        EXPECT_EQ(rows[i].colours[1].red, expected[i]);
        EXPECT_EQ(rows[i].rays, 1);
    }
    EXPECT_EQ(totals.rays, 4);
    EXPECT_FALSE(workers.failed());
}

// A source that delivers nothing; it keeps only the first row of its job, by which the test sees
// that the factory was given the right one.
class NoRows : public RowSource {
public:
    explicit NoRows(int first) : first(first) {}
    void collect(std::vector<FinishedRow>&, std::chrono::milliseconds) override {}
    void rows_taken(int) override {}
    bool failed() override { return false; }
    int join_after_failure(RenderStatistics&) override { return 0; }
    void stop_and_join(RenderStatistics&) override {}
    [[noreturn]] void end_run_with_failure() override { orv_exit(EXIT_RUN_ERROR); }
    int first;
};

TEST(RowSource, AGivenFactoryIsUsedElseThisProcesssThreads) {
    const RowWork job = quiet_work(1, 5, 6);
    const RowSourceFactory factory = [](const RowWork& j) { return std::make_unique<NoRows>(j.first_row); };
    auto source = make_row_source(factory, job);
    auto* none = dynamic_cast<NoRows*>(source.get());
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->first, 5);
    EXPECT_NE(dynamic_cast<RowWorkers*>(make_row_source(RowSourceFactory(), job).get()), nullptr);
}

}  // namespace
}  // namespace orv::testing
