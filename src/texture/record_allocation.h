#pragma once
// Allocation of texture records: running out of memory ends the run with the
// scene language's "Out of memory.  Cannot allocate %s.\n" naming the record.
#include <memory>
#include <new>

#if __has_include("scene/diagnostics.h")
#include "scene/diagnostics.h"
#else
namespace orv {
[[noreturn]] void out_of_memory(const char* what);
[[noreturn]] void parse_error(const char* message);
void warning(const char* text, double minimum_version);
}  // namespace orv
#endif

namespace orv {

template <class T>
std::unique_ptr<T> allocate_record(const char* what) {
    try {
        return std::make_unique<T>();
    } catch (const std::bad_alloc&) {
        out_of_memory(what);
    }
}

}  // namespace orv
