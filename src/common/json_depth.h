#pragma once
// Outside data (a script's answer, a decoded text, a parsed link) may nest without limit, while every
// walk over a JSON value (copies, printing, the YAML writer, canonical forms) recurses once per level
// and would run out of stack somewhere near 50,000 levels. Such input is refused with a FormatError
// where it comes in; no configuration the core reads comes near the limit.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string_view>

namespace varnel {

inline constexpr int kMaxJsonDepth = 512;
// Far more keys than any object of ours holds, few enough to parse in well under a second.
inline constexpr std::size_t kMaxJsonObjectKeys = 20000;

// FormatError "<what> is nested too deeply (more than 512 levels)".
[[noreturn]] void throwNestedTooDeeply(std::string_view what);

// Whether the JSON text opens more than `limit` arrays and objects inside each other (brackets inside
// strings do not count). A scan of the bytes, far cheaper than the parse it guards.
bool jsonTextNestsDeeperThan(std::string_view text, int limit = kMaxJsonDepth);

// Whether the JSON text holds more than `limit` values (objects, arrays, texts, numbers, booleans and
// nulls at any depth; object keys are not values), counted without building any of them: the scan
// holds one text at a time and stops at the first value past the limit. A parsed value takes tens of
// bytes for each of its values besides its texts, however few bytes of text each value was. Text that
// is not JSON answers by the values before its error: the parse that follows reports it. An object
// with more than `keysInOneObject` keys counts as over too: an ordered object finds a key by looking
// at each one before it, so parsing one of n keys takes n * n / 2 comparisons (50,000 keys took
// seconds, 400,000 would take minutes).
bool jsonTextHoldsMoreValuesThan(std::string_view text, std::size_t limit,
                                 std::size_t keysInOneObject = kMaxJsonObjectKeys);

// The same scan, telling which bound the text passes first: more values than `limit`, or an object
// of more keys than `keysInOneObject`.
enum class JsonTextExcess { none, values, keysInOneObject };
JsonTextExcess jsonTextExcess(std::string_view text, std::size_t limit,
                              std::size_t keysInOneObject = kMaxJsonObjectKeys);

// Whether the value holds arrays and objects more than `limit` levels deep, found without recursion.
bool jsonNestsDeeperThan(const nlohmann::ordered_json& value, int limit = kMaxJsonDepth);

// Json::parse of the text, after refusing text that nests too deeply (throwNestedTooDeeply(what)).
// The parser's own errors pass unchanged.
nlohmann::ordered_json parseJsonWithinDepth(std::string_view text, std::string_view what);

} // namespace varnel
