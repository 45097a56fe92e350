#pragma once
// Small tuples used as multi-value selections and as the single input of a few worker tasks. Each
// element is compared by its own equality (collections by content); tuples of different element
// types are different types and never compare equal.

#include "models/record_impl.h"

namespace varnel {

template <typename A, typename B> struct VM2 {
    A a;
    B b;
    bool operator==(const VM2&) const = default;
    auto recordFields() const { return std::tie(a, b); }
};

template <typename A, typename B, typename C> struct VM3 {
    A a;
    B b;
    C c;
    bool operator==(const VM3&) const = default;
    auto recordFields() const { return std::tie(a, b, c); }
};

template <typename A, typename B, typename C, typename D> struct VM4 {
    A a;
    B b;
    C c;
    D d;
    bool operator==(const VM4&) const = default;
    auto recordFields() const { return std::tie(a, b, c, d); }
};

template <typename A, typename B, typename C, typename D, typename E> struct VM5 {
    A a;
    B b;
    C c;
    D d;
    E e;
    bool operator==(const VM5&) const = default;
    auto recordFields() const { return std::tie(a, b, c, d, e); }
};

namespace vm_detail {
template <typename T> struct Name;
template <typename... X> struct Name<VM2<X...>> {
    static constexpr std::string_view value = "VM2";
    static constexpr std::string_view fields = "a, b";
};
template <typename... X> struct Name<VM3<X...>> {
    static constexpr std::string_view value = "VM3";
    static constexpr std::string_view fields = "a, b, c";
};
template <typename... X> struct Name<VM4<X...>> {
    static constexpr std::string_view value = "VM4";
    static constexpr std::string_view fields = "a, b, c, d";
};
template <typename... X> struct Name<VM5<X...>> {
    static constexpr std::string_view value = "VM5";
    static constexpr std::string_view fields = "a, b, c, d, e";
};
template <typename T>
concept Tuple = requires {
    Name<T>::value;
};
} // namespace vm_detail

// The text form names the elements: "VM2(a: 1, b: x)".
template <vm_detail::Tuple T> QString toString(const T& vm) {
    return record_detail::textForm(vm_detail::Name<T>::value, vm_detail::Name<T>::fields, vm.recordFields());
}

template <vm_detail::Tuple T> std::size_t qHash(const T& vm, std::size_t seed = 0) {
    return record_detail::hashFields(vm_detail::Name<T>::value, seed, vm.recordFields());
}

} // namespace varnel
