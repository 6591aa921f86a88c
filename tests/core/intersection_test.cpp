#include "core/intersection.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

TEST(IStack, KeepsCapacityLessOneHitsAndCountsEveryFurtherHit) {
    long overflows = 0;
    IStackPool pool(&overflows);
    EXPECT_EQ(pool.max_intersections(), 64);
    IStack* s = pool.get_istack();
    for (int i = 0; i < 70; ++i) s->push_intersection(i, Vector3(i, 0, 0), nullptr);
    EXPECT_EQ(s->size(), 63u);
    EXPECT_EQ(overflows, 7);
    // The dropped hits reused the free slot; the committed ones are intact.
    EXPECT_EQ(s->at(62).depth, 62);
    EXPECT_EQ(s->pop().depth, 62);
    EXPECT_EQ(s->size(), 62u);
    pool.release_istack(s);
}

TEST(IStack, PushCommitsTheSlotTheCallerFilled) {
    long overflows = 0;
    IStack s(4, &overflows);
    Intersection& slot = s.next();
    slot.depth = 2.5;
    slot.normal_valid = 1;
    slot.stored_normal = {0, 1, 0};
    s.push_intersection();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s.at(0).depth, 2.5);
    EXPECT_EQ(s.at(0).stored_normal, Vector3(0, 1, 0));
    for (int i = 0; i < 3; ++i) s.push_intersection(i, {}, nullptr);
    EXPECT_EQ(s.size(), 3u);
    EXPECT_EQ(overflows, 1);
    // Consumers read from the top down.
    EXPECT_EQ(s.pop().depth, 1);
    EXPECT_EQ(s.pop().depth, 0);
    EXPECT_EQ(s.pop().depth, 2.5);
    EXPECT_TRUE(s.empty());
}

TEST(IStackPool, GrowsToDeepestNestingAndReusesReleasedStacks) {
    long overflows = 0;
    IStackPool pool(&overflows);
    IStack* a = pool.get_istack();
    IStack* b = pool.get_istack();
    EXPECT_NE(a, b);
    EXPECT_EQ(pool.allocated(), 2u);
    a->push_intersection(1, {}, nullptr);
    pool.release_istack(b);
    pool.release_istack(a);
    // Last released comes back first, emptied.
    IStack* again = pool.get_istack();
    EXPECT_EQ(again, a);
    EXPECT_TRUE(again->empty());
    EXPECT_EQ(pool.get_istack(), b);
    EXPECT_EQ(pool.allocated(), 2u);
    pool.release_istack(a);
    pool.release_istack(b);
}

TEST(IStackPool, NewCapacityAppliesToStacksAllocatedFromThenOn) {
    long overflows = 0;
    IStackPool pool(&overflows);
    IStack* old_stack = pool.get_istack();
    pool.set_max_intersections(8);
    IStack* new_stack = pool.get_istack();
    EXPECT_EQ(old_stack->capacity(), 64);
    EXPECT_EQ(new_stack->capacity(), 8);
    for (int i = 0; i < 10; ++i) new_stack->push_intersection(i, {}, nullptr);
    EXPECT_EQ(new_stack->size(), 7u);
    EXPECT_EQ(overflows, 3);
    pool.release_istack(new_stack);
    pool.release_istack(old_stack);
}

// Every stack holds capacity - 1 hits; a capacity of 1 keeps none, and no
// capacity leaves a stack without the slot the caller writes into.
TEST(IStackPool, SmallCapacitiesKeepCapacityLessOneHits) {
    struct Case {
        int requested, capacity, kept;
    };
    for (const Case& c : {Case{3, 3, 2}, Case{2, 2, 1}, Case{1, 1, 0}, Case{0, 1, 0}, Case{-5, 1, 0}}) {
        long overflows = 0;
        IStackPool pool(&overflows);
        pool.set_max_intersections(c.requested);
        IStack* s = pool.get_istack();
        EXPECT_EQ(s->capacity(), c.capacity) << c.requested;
        for (int i = 0; i < 4; ++i) s->push_intersection(i, {}, nullptr);
        EXPECT_EQ(s->size(), static_cast<unsigned>(c.kept)) << c.requested;
        EXPECT_EQ(overflows, 4 - c.kept) << c.requested;
        pool.release_istack(s);
    }
}

TEST(PooledIStack, GivesTheStackBackOnEveryWayOut) {
    long overflows = 0;
    IStackPool pool(&overflows);
    IStack* first = nullptr;
    try {
        PooledIStack s(pool);
        first = &*s;
        throw 1;
    } catch (int) {
    }
    PooledIStack s(pool);
    EXPECT_EQ(&*s, first);
    EXPECT_EQ(pool.allocated(), 1u);
}

}  // namespace
}  // namespace orv
