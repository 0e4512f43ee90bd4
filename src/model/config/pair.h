#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>

namespace km {

// Two values of their own types. Equal when both members are equal; a pointer member (an order
// row paired with its position) is equal only to itself.
template <class A, class B>
struct Pair {
    A first;
    B second;

    friend bool operator==(const Pair&, const Pair&) = default;
};

// The text form of a pair member for the pair's hash: a text is itself, a number its decimal
// text, a pointer its address in decimal; any other type gives it with toString(value).
template <class T>
std::string pairMemberText(const T& v) {
    if constexpr (std::is_convertible_v<const T&, std::string>) {
        return std::string(v);
    } else if constexpr (std::is_pointer_v<T>) {
        return std::to_string(reinterpret_cast<std::uintptr_t>(v));
    } else if constexpr (std::is_arithmetic_v<T>) {
        return std::to_string(v);
    } else {
        return toString(v);
    }
}

}  // namespace km

// The hash of the two members' text forms joined by "/", so that equal pairs hash alike.
template <class A, class B>
struct std::hash<km::Pair<A, B>> {
    std::size_t operator()(const km::Pair<A, B>& p) const {
        return std::hash<std::string>{}(km::pairMemberText(p.first) + "/" + km::pairMemberText(p.second));
    }
};
