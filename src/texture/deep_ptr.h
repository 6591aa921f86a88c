#pragma once
// DeepPtr: an owning pointer whose copies copy what it points to, so that a
// record holding owned parts keeps defaulted copy operations (a field added
// later is copied without anyone remembering to). Running out of memory
// while copying ends the run naming the record: each pointee type offers
// `const char* record_name(const T*)` beside it.
#include <cstddef>
#include <memory>
#include <utility>

#include "core/record_allocation.h"
#include "core/transform.h"

namespace orv {

template <class T>
class DeepPtr {
public:
    DeepPtr() = default;
    DeepPtr(std::nullptr_t) {}
    DeepPtr(std::unique_ptr<T> p) : p_(std::move(p)) {}
    DeepPtr(const DeepPtr& other) : p_(clone(other.p_.get())) {}
    DeepPtr(DeepPtr&&) noexcept = default;
    DeepPtr& operator=(const DeepPtr& other) {
        if (this != &other) p_ = clone(other.p_.get());
        return *this;
    }
    DeepPtr& operator=(DeepPtr&&) noexcept = default;
    DeepPtr& operator=(std::nullptr_t) {
        p_.reset();
        return *this;
    }

    // Const reaches through: a const record's parts are const too.
    T* get() { return p_.get(); }
    const T* get() const { return p_.get(); }
    T& operator*() { return *p_; }
    const T& operator*() const { return *p_; }
    T* operator->() { return p_.get(); }
    const T* operator->() const { return p_.get(); }
    explicit operator bool() const { return p_ != nullptr; }
    void reset() { p_.reset(); }

    friend bool operator==(const DeepPtr& a, std::nullptr_t) { return a.p_ == nullptr; }

private:
    static std::unique_ptr<T> clone(const T* original) {
        if (!original) return nullptr;
        return allocate_record<T>(record_name(original), *original);
    }

    std::unique_ptr<T> p_;
};

inline const char* record_name(const Transform*) { return "transform"; }

}  // namespace orv
