/*
 * Hands out rows first in, first out under one mutex, and each state change notifies the waiting
 * takers once the lock is released.
 */
#include "cluster/band_queue.h"

namespace orv {

int BandQueue::take() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return closed_ || finished_ || !rows_.empty(); });
    // Closing wins over rows still queued, whereas finishing lets them drain first.
    if (closed_ || rows_.empty()) return NO_ROW;
    const int y = rows_.front();
    rows_.pop_front();
    return y;
}

void BandQueue::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    changed_.notify_all();
}

void BandQueue::add_band(int first, int end) {
    {
        std::lock_guard lock(mutex_);
        // The band 4, 7 queues 4, 5 and 6; first >= end adds nothing.
        for (int y = first; y < end; ++y) rows_.push_back(y);
    }
    changed_.notify_all();
}

void BandQueue::finish() {
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
    }
    changed_.notify_all();
}

int BandQueue::queued() {
    std::lock_guard lock(mutex_);
    return static_cast<int>(rows_.size());
}

}  // namespace orv
