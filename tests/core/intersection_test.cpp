/*
 * Checks the stack that collects ray hits and the pool that lends such stacks out. A stack grows
 * when its initial room is used up, keeps the hits already pushed and is read last in, first out.
 * A released stack returns to the pool empty and is lent again before a new one is allocated.
 */
#include "core/intersection.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

TEST(IStack, GrowsBeyondItsInitialRoomAndKeepsEveryHit) {
    long overflows = 0;
    IStackPool pool(&overflows);
    EXPECT_EQ(pool.max_intersections(), 64);
    IStack* s = pool.get_istack();
    EXPECT_EQ(s->capacity(), 64);
    for (int i = 0; i < 200; ++i) s->push_intersection(i, Vector3(i, 0, 0), nullptr);
    EXPECT_EQ(s->size(), 200u);
    EXPECT_GE(s->capacity(), 200);
    // Growing past 64 hits is not an overflow, so the counter handed to the pool stays at 0.
    EXPECT_EQ(overflows, 0);
    // Hits committed before the growth are intact and come off top down.
    EXPECT_EQ(s->at(0).depth, 0);
    // Index 63 is the last slot of the initial room, the one next to the point where growth
    // begins.
    EXPECT_EQ(s->at(63).point, Vector3(63, 0, 0));
    for (int i = 199; i >= 0; --i) ASSERT_EQ(s->pop().depth, i);
    EXPECT_TRUE(s->empty());
    pool.release_istack(s);
}

TEST(IStack, PushCommitsTheSlotTheCallerFilled) {
    // Room for 2 with 4 hits pushed makes the stack grow after the hand-filled slot was committed.
    IStack s(2);
    // next() gives the free top slot without counting it; the size changes only with the push that
    // takes no arguments.
    Intersection& slot = s.next();
    slot.depth = 2.5;
    slot.normal_valid = 1;
    slot.stored_normal = {0, 1, 0};
    s.push_intersection();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s.at(0).depth, 2.5);
    EXPECT_EQ(s.at(0).stored_normal, Vector3(0, 1, 0));
    for (int i = 0; i < 3; ++i) s.push_intersection(i, {}, nullptr);
    EXPECT_EQ(s.size(), 4u);
    // Consumers read from the top down.
    EXPECT_EQ(s.pop().depth, 2);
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
    // Released b first and a second, so a is on top of the free stacks and must be handed out
    // first.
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

TEST(IStackPool, NewInitialRoomAppliesToStacksAllocatedFromThenOn) {
    IStackPool pool;
    IStack* old_stack = pool.get_istack();
    // The new setting leaves the stack already lent out at its 64 slots.
    pool.set_max_intersections(8);
    IStack* new_stack = pool.get_istack();
    EXPECT_EQ(old_stack->capacity(), 64);
    EXPECT_EQ(new_stack->capacity(), 8);
    pool.release_istack(new_stack);
    pool.release_istack(old_stack);
}

// Even the smallest initial room keeps every hit.
TEST(IStackPool, SmallInitialRoomsStillKeepEveryHit) {
    struct Case {
        int requested, capacity;
    };
    // Requests below 1 are raised to 1, so 0 and -5 both give one slot; five pushes then outgrow
    // each of these rooms.
    for (const Case& c : {Case{3, 3}, Case{1, 1}, Case{0, 1}, Case{-5, 1}}) {
        IStackPool pool;
        pool.set_max_intersections(c.requested);
        IStack* s = pool.get_istack();
        EXPECT_EQ(s->capacity(), c.capacity) << c.requested;
        for (int i = 0; i < 5; ++i) s->push_intersection(i, {}, nullptr);
        EXPECT_EQ(s->size(), 5u) << c.requested;
        EXPECT_EQ(s->pop().depth, 4) << c.requested;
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
        // Leaving the block by an exception still runs the destructor of PooledIStack, which must
        // release the stack. Getting the same address again, with one stack allocated, proves it.
        throw 1;
    } catch (int) {
    }
    PooledIStack s(pool);
    EXPECT_EQ(&*s, first);
    EXPECT_EQ(pool.allocated(), 1u);
}

}  // namespace
}  // namespace orv
