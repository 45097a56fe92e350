#pragma once
// The message of a JSON answer from outside, read without building the answer's value. The ordered
// object keeps its keys in a list and finds one by looking at each before it, so parsing an object of
// n keys takes n * n / 2 comparisons: a failing answer of one object of many short keys took 60 ms to
// parse at 64 KiB on the UI thread, where only one or two of its texts were wanted.

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace varnel {

// The text held by the first of `keys` that the top-level object holds as a text (a repeated key
// counting by its last value, as in the parsed value); none when the text is no JSON object or none
// of the keys holds a text.
std::optional<std::string> topLevelText(std::string_view text, std::initializer_list<std::string_view> keys);

} // namespace varnel
