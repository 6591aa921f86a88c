#pragma once
// A record shared by reference count through a handle of one pointer: the
// count lives in the same allocation as the value, so a handle takes eight
// bytes where a std::shared_ptr takes sixteen. Scene objects carry three of
// them (their texture list, bound list and clip list), and a scene may hold
// millions of objects. No weak handles, deleters or aliasing: what the
// records of a scene need and nothing more. Counting is atomic, like
// std::shared_ptr's, so handles may be copied on several threads at once.
#include <atomic>
#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

namespace orv {

// What precedes every shared record in its allocation: the count, and how
// to destroy the record, so that a handle is released where its record's
// type is not known (a scene object's header only names its texture).
struct alignas(16) SharedHeader {
    std::atomic<long> count{1};
    void (*destroy)(SharedHeader*) noexcept;
};

template <class T>
class Shared {
    using Value = std::remove_const_t<T>;
    template <class U>
    friend class Shared;
    template <class U, class... Args>
    friend Shared<U> make_shared_record(Args&&... args);

public:
    Shared() noexcept = default;
    Shared(std::nullptr_t) noexcept {}
    Shared(const Shared& other) noexcept : value_(other.value_) { retain(); }
    Shared(Shared&& other) noexcept : value_(std::exchange(other.value_, nullptr)) {}
    // A handle of a record may become a handle of the const record.
    template <class U>
        requires(std::is_same_v<std::remove_const_t<U>, Value> && std::is_convertible_v<U*, T*>)
    Shared(const Shared<U>& other) noexcept : value_(other.value_) {
        retain();
    }
    template <class U>
        requires(std::is_same_v<std::remove_const_t<U>, Value> && std::is_convertible_v<U*, T*>)
    Shared(Shared<U>&& other) noexcept : value_(std::exchange(other.value_, nullptr)) {}
    ~Shared() { release(); }

    Shared& operator=(Shared other) noexcept {
        std::swap(value_, other.value_);
        return *this;
    }
    Shared& operator=(std::nullptr_t) noexcept {
        reset();
        return *this;
    }

    void reset() noexcept {
        release();
        value_ = nullptr;
    }
    void swap(Shared& other) noexcept { std::swap(value_, other.value_); }

    T* get() const noexcept { return value_; }
    T& operator*() const noexcept { return *value_; }
    T* operator->() const noexcept { return value_; }
    explicit operator bool() const noexcept { return value_ != nullptr; }
    // The handles of the record (0 for none).
    long use_count() const noexcept { return value_ ? header()->count.load(std::memory_order_relaxed) : 0; }

    template <class U>
    bool operator==(const Shared<U>& other) const noexcept {
        return get() == other.get();
    }
    bool operator==(std::nullptr_t) const noexcept { return value_ == nullptr; }

private:
    // The record sits right after its header.
    SharedHeader* header() const noexcept {
        return reinterpret_cast<SharedHeader*>(reinterpret_cast<char*>(const_cast<Value*>(value_)) -
                                               sizeof(SharedHeader));
    }
    void retain() const noexcept {
        if (value_) header()->count.fetch_add(1, std::memory_order_relaxed);
    }
    void release() noexcept {
        if (!value_) return;
        SharedHeader* h = header();
        if (h->count.fetch_sub(1, std::memory_order_acq_rel) == 1) h->destroy(h);
    }

    T* value_ = nullptr;
};

// A new record made from the arguments, held by its first handle. Throws
// std::bad_alloc when memory runs out.
template <class T, class... Args>
Shared<T> make_shared_record(Args&&... args) {
    using Value = std::remove_const_t<T>;
    static_assert(alignof(Value) <= alignof(SharedHeader));
    void* raw = ::operator new(sizeof(SharedHeader) + sizeof(Value));
    char* place = static_cast<char*>(raw) + sizeof(SharedHeader);
    Value* value;
    try {
        value = ::new (place) Value(std::forward<Args>(args)...);
    } catch (...) {
        ::operator delete(raw);
        throw;
    }
    ::new (raw) SharedHeader{{1}, [](SharedHeader* h) noexcept {
                                 char* at = reinterpret_cast<char*>(h) + sizeof(SharedHeader);
                                 std::launder(reinterpret_cast<Value*>(at))->~Value();
                                 h->~SharedHeader();
                                 ::operator delete(h);
                             }};
    Shared<T> handle;
    handle.value_ = value;
    return handle;
}

}  // namespace orv
