#pragma once
// Ray-object hits and the pooled intersection stacks that shapes report
// every hit of one query into.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/vector.h"

namespace orv {

class SceneObject;

struct Intersection {
    double depth = 0.0;  // distance along the ray, in units of its unit direction
    Vector3 point;       // world space
    Vector3 stored_normal;
    int normal_valid = 0;  // set only by shapes that store the normal at hit time
    const SceneObject* object = nullptr;
};

// A stack keeps every hit of one query: it starts with room for the
// run's "max_intersections" and grows when a query reports more, so no hit
// (and no nearest hit) is ever lost.
class IStack {
public:
    explicit IStack(int capacity);

    // The slot the caller fills before push_intersection(); the stack grows
    // here when it is full, so the reference stays valid until the push.
    Intersection& next() {
        if (top_ == entries_.size()) grow();
        return entries_[top_];
    }
    void push_intersection() { ++top_; }
    // Convenience: fill the next slot and commit it.
    void push_intersection(double depth, const Vector3& point, const SceneObject* object);

    bool empty() const { return top_ == 0; }
    unsigned size() const { return top_; }
    // Consumers take hits from the top down.
    Intersection& pop() { return entries_[--top_]; }
    Intersection& at(unsigned i) { return entries_[i]; }
    void clear() { top_ = 0; }
    int capacity() const { return static_cast<int>(entries_.size()); }

private:
    friend class IStackPool;
    // Doubles the room; running out of memory ends the run.
    void grow();
    std::vector<Intersection> entries_;
    unsigned top_ = 0;
};

// Free stacks of one trace context. The pool grows to the deepest nesting
// reached and never shrinks during a run.
class IStackPool {
public:
    // The run's "I-Stack overflows" counter is accepted for the statistics'
    // sake; since stacks grow, nothing ever adds to it.
    explicit IStackPool(long* overflow_counter = nullptr) { (void)overflow_counter; }

    // Initial room of every stack allocated from now on (the scene's
    // "max_intersections"); 64 at the start of a run. Stacks grow beyond it
    // as needed; below 1 it counts as 1.
    void set_max_intersections(int n) { max_intersections_ = n < 1 ? 1 : n; }
    int max_intersections() const { return max_intersections_; }
    // Where that room was asked for (the scene statement's error header,
    // empty for the default): the message of a stack whose entries cannot be
    // allocated starts with it.
    void set_capacity_origin(std::string origin) { capacity_origin_ = std::move(origin); }
    const std::string& capacity_origin() const { return capacity_origin_; }

    // A free stack with no hits, allocated when the pool is empty; running
    // out of memory ends the run.
    IStack* get_istack();
    // Back to the head of the pool (never allocates: the pool has room for
    // every stack it handed out).
    void release_istack(IStack* s) { free_.push_back(s); }
    size_t allocated() const { return all_.size(); }

private:
    std::vector<std::unique_ptr<IStack>> all_;
    std::vector<IStack*> free_;
    int max_intersections_ = 64;
    std::string capacity_origin_;
};

// Takes a stack for the span of one query and gives it back on every way out.
class PooledIStack {
public:
    explicit PooledIStack(IStackPool& pool) : pool_(pool), stack_(pool.get_istack()) {}
    ~PooledIStack() { pool_.release_istack(stack_); }
    PooledIStack(const PooledIStack&) = delete;
    PooledIStack& operator=(const PooledIStack&) = delete;
    IStack& operator*() { return *stack_; }
    IStack* operator->() { return stack_; }

private:
    IStackPool& pool_;
    IStack* stack_;
};

}  // namespace orv
