#include "core/object_pool.h"

#include <cstdint>
#include <mutex>
#include <new>

#include <sys/mman.h>

namespace orv {

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer sees every object as its own allocation.
void* allocate_object_block(std::size_t size) { return ::operator new(size); }
void release_object_block(void* block, std::size_t) noexcept { ::operator delete(block); }
#else

namespace {

constexpr std::size_t CHUNK_BYTES = 256 * 1024;  // also the chunks' alignment
constexpr std::size_t GRANULE = 8;
constexpr std::size_t SIZE_CLASSES = POOLED_OBJECT_MAX / GRANULE;

// At the start of every chunk, before its blocks. A chunk with a free block
// is on its size's list of such chunks.
struct alignas(64) Chunk {
    Chunk* prev = nullptr;
    Chunk* next = nullptr;
    void* free_blocks = nullptr;  // released blocks, each holding the next
    std::size_t unused = sizeof(Chunk);  // offset of the first block never handed out
    std::size_t live = 0;
    std::size_t block_size = 0;
    bool listed = false;

    bool full() const { return !free_blocks && unused + block_size > CHUNK_BYTES; }
};

struct SizeClass {
    Chunk* with_room = nullptr;
};

std::mutex pool_mutex;
SizeClass size_classes[SIZE_CLASSES];

Chunk* chunk_of(void* block) {
    return reinterpret_cast<Chunk*>(reinterpret_cast<std::uintptr_t>(block) & ~(CHUNK_BYTES - 1));
}

// A chunk aligned to its size: twice the size mapped, the ends trimmed.
Chunk* map_chunk(std::size_t block_size) {
    void* mapped = ::mmap(nullptr, 2 * CHUNK_BYTES, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + CHUNK_BYTES - 1) & ~(CHUNK_BYTES - 1);
    if (aligned > start) ::munmap(mapped, aligned - start);
    const std::uintptr_t end = start + 2 * CHUNK_BYTES;
    if (end > aligned + CHUNK_BYTES)
        ::munmap(reinterpret_cast<void*>(aligned + CHUNK_BYTES), end - (aligned + CHUNK_BYTES));
    Chunk* chunk = ::new (reinterpret_cast<void*>(aligned)) Chunk;
    chunk->block_size = block_size;
    return chunk;
}

void list(SizeClass& sc, Chunk* chunk) {
    chunk->prev = nullptr;
    chunk->next = sc.with_room;
    if (sc.with_room) sc.with_room->prev = chunk;
    sc.with_room = chunk;
    chunk->listed = true;
}

void unlist(SizeClass& sc, Chunk* chunk) {
    if (chunk->prev) chunk->prev->next = chunk->next;
    else sc.with_room = chunk->next;
    if (chunk->next) chunk->next->prev = chunk->prev;
    chunk->prev = chunk->next = nullptr;
    chunk->listed = false;
}

}  // namespace

void* allocate_object_block(std::size_t size) {
    if (size > POOLED_OBJECT_MAX) return ::operator new(size);
    const std::size_t index = size == 0 ? 0 : (size - 1) / GRANULE;
    const std::size_t block_size = (index + 1) * GRANULE;
    std::lock_guard<std::mutex> lock(pool_mutex);
    SizeClass& sc = size_classes[index];
    Chunk* chunk = sc.with_room;
    if (!chunk) {
        chunk = map_chunk(block_size);
        list(sc, chunk);
    }
    void* block;
    if (chunk->free_blocks) {
        block = chunk->free_blocks;
        chunk->free_blocks = *static_cast<void**>(block);
    } else {
        block = reinterpret_cast<char*>(chunk) + chunk->unused;
        chunk->unused += block_size;
    }
    ++chunk->live;
    if (chunk->full()) unlist(sc, chunk);
    return block;
}

void release_object_block(void* block, std::size_t size) noexcept {
    if (!block) return;
    if (size > POOLED_OBJECT_MAX) {
        ::operator delete(block);
        return;
    }
    std::lock_guard<std::mutex> lock(pool_mutex);
    Chunk* chunk = chunk_of(block);
    SizeClass& sc = size_classes[(chunk->block_size - 1) / GRANULE];
    *static_cast<void**>(block) = chunk->free_blocks;
    chunk->free_blocks = block;
    --chunk->live;
    if (!chunk->listed) list(sc, chunk);
    if (chunk->live != 0) return;
    if (sc.with_room != chunk || chunk->next) {
        // Another chunk of this size has room: this one goes.
        unlist(sc, chunk);
        ::munmap(chunk, CHUNK_BYTES);
        return;
    }
    // The last chunk of its size stays, its pages given back.
    chunk->free_blocks = nullptr;
    chunk->unused = sizeof(Chunk);
    const std::size_t page = 4096;
    ::madvise(reinterpret_cast<char*>(chunk) + page, CHUNK_BYTES - page, MADV_DONTNEED);
}

#endif

}  // namespace orv
