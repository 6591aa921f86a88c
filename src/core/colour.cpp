#include "core/colour.h"

#include <new>

#if __has_include("scene/diagnostics.h")
#include "scene/diagnostics.h"
#else
namespace orv {
[[noreturn]] void out_of_memory(const char* what);
}  // namespace orv
#endif

namespace orv {

std::unique_ptr<Colour> create_colour() {
    try {
        return std::make_unique<Colour>();
    } catch (const std::bad_alloc&) {
        out_of_memory("color");
    }
}

std::unique_ptr<Colour> copy_colour(const Colour* c) {
    if (!c) return nullptr;
    auto copy = create_colour();
    *copy = *c;
    return copy;
}

}  // namespace orv
