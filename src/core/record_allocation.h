#pragma once
// Allocation of scene records: running out of memory ends the run with the
// scene language's "Out of memory.  Cannot allocate %s.\n" naming the record.
#include <memory>
#include <new>
#include <utility>

#include "core/run_exit.h"

namespace orv {

template <class T, class... Args>
std::unique_ptr<T> allocate_record(const char* what, Args&&... args) {
    try {
        return std::make_unique<T>(std::forward<Args>(args)...);
    } catch (const std::bad_alloc&) {
        out_of_memory(what);
    }
}

// A new record equal to *original, or null for null.
template <class T>
std::unique_ptr<T> copy_record(const T* original, const char* what) {
    if (!original) return nullptr;
    auto copy = allocate_record<T>(what);
    *copy = *original;
    return copy;
}

}  // namespace orv
