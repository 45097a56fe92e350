/*
 * Copies the engaged optionals of a change set into the fields of the same name in a record.
 * VARNEL_APPLY opens a lambda, the number of names selects a numbered macro, and that macro peels
 * off one name at a time, calling applyChange from left to right. A field left out of the list
 * keeps its value even when its change is set.
 */
#pragma once
// The body of a copyWith: every change that is set replaces its field. Used only in .cpp files.

#include <optional>

namespace varnel::record_detail {

// T is deduced from both arguments and must agree. For an optional field the change is an optional
// of an optional: an empty outer one keeps the field, an outer one holding nullopt clears it.
template <typename T> void applyChange(T& field, const std::optional<T>& change) {
    if (change) {
        field = *change;
    }
}

} // namespace varnel::record_detail

// Binding to r_ and c_ evaluates each argument once, however many fields follow. The record must
// be a modifiable lvalue.
#define VARNEL_APPLY(record, changes, ...)                                                                   \
    [&](auto& r_, const auto& c_) { VARNEL_APPLY_EACH_(__VA_ARGS__) }(record, changes)

// Expands to one applyChange per listed field (up to 24).
#define VARNEL_APPLY_ONE_(f) ::varnel::record_detail::applyChange(r_.f, c_.f);
// The names push the descending numbers to the right, so place 25 holds the name count. With three
// names, places 4 to 25 hold 24 down to 3, which selects VARNEL_APPLY_3.
#define VARNEL_APPLY_EACH_(...)                                                                              \
    VARNEL_APPLY_N_(__VA_ARGS__, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5,  \
                    4, 3, 2, 1)                                                                              \
    (__VA_ARGS__)
#define VARNEL_APPLY_N_(_1, _2, _3, _4, _5, _6, _7, _8, _9, _10, _11, _12, _13, _14, _15, _16, _17, _18,     \
                        _19, _20, _21, _22, _23, _24, N, ...)                                                \
    VARNEL_APPLY_CAT_(VARNEL_APPLY_, N)
#define VARNEL_APPLY_CAT_(a, b) VARNEL_APPLY_CAT2_(a, b)
#define VARNEL_APPLY_CAT2_(a, b) a##b
// Ends the chain. A macro cannot expand itself again, hence one macro per count.
#define VARNEL_APPLY_1(a) VARNEL_APPLY_ONE_(a)
#define VARNEL_APPLY_2(a, ...) VARNEL_APPLY_ONE_(a) VARNEL_APPLY_1(__VA_ARGS__)
#define VARNEL_APPLY_3(a, ...) VARNEL_APPLY_ONE_(a) VARNEL_APPLY_2(__VA_ARGS__)
#define VARNEL_APPLY_4(a, ...) VARNEL_APPLY_ONE_(a) VARNEL_APPLY_3(__VA_ARGS__)
#define VARNEL_APPLY_5(a, ...) VARNEL_APPLY_ONE_(a) VARNEL_APPLY_4(__VA_ARGS__)
#define VARNEL_APPLY_6(a, ...) VARNEL_APPLY_ONE_(a) VARNEL_APPLY_5(__VA_ARGS__)
#define VARNEL_APPLY_7(a, ...) VARNEL_APPLY_ONE_(a) VARNEL_APPLY_6(__VA_ARGS__)
#define VARNEL_APPLY_8(a, ...) VARNEL_APPLY_ONE_(a) VARNEL_APPLY_7(__VA_ARGS__)
#define VARNEL_APPLY_9(a, ...) VARNEL_APPLY_ONE_(a) VARNEL_APPLY_8(__VA_ARGS__)
#define VARNEL_APPLY_10(a, ...) VARNEL_APPLY_ONE_(a) VARNEL_APPLY_9(__VA_ARGS__)
#define VARNEL_APPLY_11(a, ...) VARNEL_APPLY_ONE_(a) VARNEL_APPLY_10(__VA_ARGS__)
#define VARNEL_APPLY_12(a, ...) VARNEL_APPLY_ONE_(a) VARNEL_APPLY_11(__VA_ARGS__)
#define VARNEL_APPLY_13(a, ...) VARNEL_APPLY_ONE_(a) VARNEL_APPLY_12(__VA_ARGS__)
#define VARNEL_APPLY_14(a, ...) VARNEL_APPLY_ONE_(a) VARNEL_APPLY_13(__VA_ARGS__)
#define VARNEL_APPLY_15(a, ...) VARNEL_APPLY_ONE_(a) VARNEL_APPLY_14(__VA_ARGS__)
#define VARNEL_APPLY_16(a, ...) VARNEL_APPLY_ONE_(a) VARNEL_APPLY_15(__VA_ARGS__)
#define VARNEL_APPLY_17(a, ...) VARNEL_APPLY_ONE_(a) VARNEL_APPLY_16(__VA_ARGS__)
#define VARNEL_APPLY_18(a, ...) VARNEL_APPLY_ONE_(a) VARNEL_APPLY_17(__VA_ARGS__)
#define VARNEL_APPLY_19(a, ...) VARNEL_APPLY_ONE_(a) VARNEL_APPLY_18(__VA_ARGS__)
#define VARNEL_APPLY_20(a, ...) VARNEL_APPLY_ONE_(a) VARNEL_APPLY_19(__VA_ARGS__)
#define VARNEL_APPLY_21(a, ...) VARNEL_APPLY_ONE_(a) VARNEL_APPLY_20(__VA_ARGS__)
#define VARNEL_APPLY_22(a, ...) VARNEL_APPLY_ONE_(a) VARNEL_APPLY_21(__VA_ARGS__)
#define VARNEL_APPLY_23(a, ...) VARNEL_APPLY_ONE_(a) VARNEL_APPLY_22(__VA_ARGS__)
#define VARNEL_APPLY_24(a, ...) VARNEL_APPLY_ONE_(a) VARNEL_APPLY_23(__VA_ARGS__)
