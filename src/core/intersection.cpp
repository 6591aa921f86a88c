#include "core/intersection.h"

#include <new>

#include "core/run_exit.h"

namespace orv {

IStack::IStack(int capacity) : entries_(static_cast<size_t>(capacity < 1 ? 1 : capacity)) {}

namespace {
// Far beyond the hits any scene reports along one ray; a stack that would
// pass it is taken as the machine's memory running out (the system may kill
// the process before an allocation fails).
constexpr size_t MAX_CAPACITY = size_t{1} << 24;
}  // namespace

void IStack::grow() {
    const size_t wanted = entries_.empty() ? 16 : entries_.size() * 2;
    if (wanted > MAX_CAPACITY) end_run_with_message("\nOut of memory. Cannot allocate istack entries");
    try {
        entries_.resize(wanted);
    } catch (const std::bad_alloc&) {
        end_run_with_message("\nOut of memory. Cannot allocate istack entries");
    }
}

void IStack::push_intersection(double depth, const Vector3& point, const SceneObject* object) {
    Intersection& entry = next();
    entry.depth = depth;
    entry.point = point;
    entry.normal_valid = 0;
    entry.object = object;
    push_intersection();
}

IStack* IStackPool::get_istack() {
    if (free_.empty()) {
        // The record first, then its entries, each with its own message.
        std::unique_ptr<IStack> stack;
        try {
            stack.reset(new IStack(1));
        } catch (const std::bad_alloc&) {
            end_run_with_message("\nOut of memory. Cannot allocate istack");
        }
        // A capacity far beyond any shape's count of hits would only take
        // the machine's memory (the system may kill the process before an
        // allocation fails); it counts as not allocatable.
        const std::string entries_failure = capacity_origin_ + "\nOut of memory. Cannot allocate istack entries";
        if (static_cast<size_t>(max_intersections_) > MAX_CAPACITY) end_run_with_message(entries_failure.c_str());
        try {
            all_.reserve(all_.size() + 1);
            free_.reserve(all_.size() + 1);
            stack->entries_.resize(static_cast<size_t>(max_intersections_));
        } catch (const std::bad_alloc&) {
            end_run_with_message(entries_failure.c_str());
        }
        all_.push_back(std::move(stack));
        free_.push_back(all_.back().get());
    }
    IStack* stack = free_.back();
    free_.pop_back();
    stack->top_ = 0;
    return stack;
}

}  // namespace orv
