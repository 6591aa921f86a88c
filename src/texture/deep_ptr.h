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
#include "core/shared_record.h"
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

// SharedPart: to whoever holds it, a part of its own like DeepPtr's, but
// copies share the part until one of them changes it: a non-const access
// first takes a copy of its own when anyone else holds the part. For parts
// that many records keep unchanged (every texture made from the default
// keeps the default finish). Copies are only ever changed while the scene
// is read, on one thread.
template <class T>
class SharedPart {
public:
    SharedPart() = default;
    SharedPart(std::nullptr_t) {}
    // A new part equal to `value` ("Out of memory" naming the record).
    static SharedPart made_from(const T& value) {
        SharedPart part;
        try {
            part.p_ = make_shared_record<T>(value);
        } catch (const std::bad_alloc&) {
            out_of_memory(record_name(&value));
        }
        return part;
    }

    T* get() {
        own();
        return p_.get();
    }
    const T* get() const { return p_.get(); }
    T& operator*() { return *get(); }
    const T& operator*() const { return *p_; }
    T* operator->() { return get(); }
    const T* operator->() const { return p_.get(); }
    explicit operator bool() const { return static_cast<bool>(p_); }
    void reset() { p_.reset(); }
    // The holders of the part (0 for none).
    long use_count() const { return p_.use_count(); }

    friend bool operator==(const SharedPart& a, std::nullptr_t) { return !a.p_; }

private:
    void own() {
        if (p_ && p_.use_count() > 1) *this = made_from(*p_);
    }

    Shared<T> p_;
};

inline const char* record_name(const Transform*) { return "transform"; }

}  // namespace orv
