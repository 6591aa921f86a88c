#include "core/shared_record.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

namespace orv {
namespace {

// Counts its destructions.
struct Watched {
    explicit Watched(int& destroyed, int value = 0) : destroyed(destroyed), value(value) {}
    ~Watched() { ++destroyed; }
    int& destroyed;
    int value;
};

TEST(SharedRecord, TheRecordGoesWithItsLastHandle) {
    int destroyed = 0;
    Shared<Watched> a = make_shared_record<Watched>(destroyed, 7);
    EXPECT_EQ(a.use_count(), 1);
    Shared<const Watched> b = a;  // a const handle of the same record
    EXPECT_EQ(b.get(), a.get());
    EXPECT_EQ(b, a);
    EXPECT_EQ(a.use_count(), 2);
    Shared<const Watched> c = std::move(b);
    EXPECT_FALSE(b);
    EXPECT_EQ(c->value, 7);
    a.reset();
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(c.use_count(), 1);
    c = nullptr;
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(c.use_count(), 0);
}

TEST(SharedRecord, AssignmentReleasesWhatTheHandleHeld) {
    int first = 0, second = 0;
    Shared<Watched> a = make_shared_record<Watched>(first);
    Shared<Watched> b = make_shared_record<Watched>(second);
    a = b;
    EXPECT_EQ(first, 1);
    EXPECT_EQ(b.use_count(), 2);
    a = a;  // itself: nothing released
    EXPECT_EQ(second, 0);
    EXPECT_EQ(a.use_count(), 2);
    b.swap(a);
    a = std::move(b);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(a.use_count(), 1);
}

struct Throws {
    Throws() { throw std::runtime_error("no"); }
};

TEST(SharedRecord, AFailedConstructionPassesTheFailureOn) {
    EXPECT_THROW(make_shared_record<Throws>(), std::runtime_error);
}

TEST(SharedRecord, HandlesCopiedOnSeveralThreadsCountEveryCopy) {
    int destroyed = 0;
    Shared<const Watched> shared = make_shared_record<Watched>(destroyed);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&shared] {
            std::vector<Shared<const Watched>> copies;
            for (int i = 0; i < 1000; ++i) copies.push_back(shared);
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(shared.use_count(), 1);
    shared.reset();
    EXPECT_EQ(destroyed, 1);
}

}  // namespace
}  // namespace orv
