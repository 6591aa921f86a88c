#pragma once
// Memory for scene objects: blocks of one size, cut from chunks of 256 KiB.
// A scene may hold millions of spheres or triangles of a hundred-odd bytes
// each, where the general allocator adds a header of eight bytes and rounds
// every block up to sixteen; here a block takes exactly the object's size
// (rounded up to eight). A chunk goes back to the system once its last
// block is released (the last chunk of a size is kept, emptied), so the
// memory of a large scene is returned when the scene goes. Safe to use from
// several threads at once.
#include <cstddef>

namespace orv {

// Blocks of at most this size come from the pools; larger ones from the
// general allocator.
constexpr std::size_t POOLED_OBJECT_MAX = 512;

// A block of `size` bytes aligned to eight. Throws std::bad_alloc when
// memory runs out.
void* allocate_object_block(std::size_t size);
// Releases a block allocate_object_block gave for the same size.
void release_object_block(void* block, std::size_t size) noexcept;

}  // namespace orv
