#pragma once
// Whether a YAML text begins as a map with one of the given keys at its top level, read from the
// parser's events (nothing is built): a text whose beginning is a profile's is told apart from one
// that is no profile at all (a server's message in JSON, an error page, a sentence) even when
// something further down it is broken.

#include <initializer_list>
#include <string_view>

namespace varnel {

// True once the first document's top-level map has shown one of the keys. A list, a scalar, an
// empty text, and a text the parser cannot read up to such a key give false.
bool yamlTopLevelNamesAny(std::string_view text, std::initializer_list<std::string_view> keys);

} // namespace varnel
