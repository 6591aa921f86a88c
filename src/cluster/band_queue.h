#pragma once
// The rows a process of a cluster run has been given to trace: bands of rows
// arrive from process 0 and the rendering threads take them one at a time.
#include <condition_variable>
#include <deque>
#include <mutex>

#include "driver/parallel_render.h"

namespace orv {

class BandQueue : public RowSupply {
public:
    // Waits for a row; NO_ROW once the queue is closed, or finished and empty.
    int take() override;
    // Every waiting and later take returns NO_ROW.
    void close() override;
    // Rows first .. end - 1 join the queue.
    void add_band(int first, int end);
    // No more bands will come: takes return NO_ROW once the queue is empty.
    void finish();
    // Rows given and not taken yet.
    int queued();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<int> rows_;
    bool closed_ = false;
    bool finished_ = false;
};

}  // namespace orv
