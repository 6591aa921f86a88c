#pragma once
// A set of the flags of one scoped enum whose values are single bits. The
// usual bit expressions keep their shape (`if (flags & Flag::x)`,
// `flags |= Flag::x`, `flags &= ~Flag::x`), but a set is not an int: it
// mixes with no other enum's flags, and its test for "any flag" is explicit.
#include <type_traits>

namespace orv {

// True for an enum whose values are bits; it then has |, & and ~.
template <class E>
inline constexpr bool is_flag_enum = false;

template <class E>
concept FlagEnum = std::is_enum_v<E> && is_flag_enum<E>;

template <FlagEnum E>
class FlagSet {
public:
    using Bits = std::underlying_type_t<E>;

    constexpr FlagSet() = default;
    constexpr FlagSet(E flag) : bits_(static_cast<Bits>(flag)) {}  // NOLINT: a flag is a set of one
    static constexpr FlagSet from_bits(Bits bits) {
        FlagSet set;
        set.bits_ = bits;
        return set;
    }

    constexpr Bits bits() const { return bits_; }
    // Whether any flag is in the set.
    constexpr explicit operator bool() const { return bits_ != 0; }

    friend constexpr FlagSet operator|(FlagSet a, FlagSet b) { return from_bits(a.bits_ | b.bits_); }
    friend constexpr FlagSet operator&(FlagSet a, FlagSet b) { return from_bits(a.bits_ & b.bits_); }
    friend constexpr FlagSet operator~(FlagSet a) { return from_bits(static_cast<Bits>(~a.bits_)); }
    constexpr FlagSet& operator|=(FlagSet b) {
        bits_ |= b.bits_;
        return *this;
    }
    constexpr FlagSet& operator&=(FlagSet b) {
        bits_ &= b.bits_;
        return *this;
    }
    friend constexpr bool operator==(FlagSet a, FlagSet b) = default;

private:
    Bits bits_ = 0;
};

template <FlagEnum E>
constexpr FlagSet<E> operator|(E a, E b) {
    return FlagSet<E>(a) | b;
}
template <FlagEnum E>
constexpr FlagSet<E> operator&(E a, E b) {
    return FlagSet<E>(a) & b;
}
template <FlagEnum E>
constexpr FlagSet<E> operator~(E a) {
    return ~FlagSet<E>(a);
}

}  // namespace orv
