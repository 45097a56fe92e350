#pragma once
// The tolerant readers of the service account's JSON documents (the remote configuration, bootstrap
// proxies, panel replies). They never fail: a value of the wrong type counts as absent.
//
// Alias chains: where a field may sit under several keys, the keys are looked up in order and the
// first whose value is present and not null is taken; only that value is then converted, so a blank
// or wrongly typed value under an earlier key makes the field absent even when a later key holds a
// good one. `aliasValue` does the look-up; the value readers do the conversion.

#include <QString>
#include <QStringList>

#include <initializer_list>
#include <optional>
#include <string_view>

#include "models/json.h"

namespace varnel::auth {

// Deeper than this, a text is not taken as JSON: the panels' documents are a handful of levels deep,
// and a value nested hundreds of thousands of levels (a hostile or broken reply) would exhaust the
// stack when copied or printed.
inline constexpr int kMaxJsonDepth = 128;

// The text parsed as JSON, or a discarded value when it is not JSON or nests deeper than
// kMaxJsonDepth.
Json parseJsonBounded(const char* begin, const char* end);
inline Json parseJsonBounded(const std::string& text) {
    return parseJsonBounded(text.data(), text.data() + text.size());
}

using Keys = std::initializer_list<std::string_view>;

// The value under the first key of the chain that is present and not null; null when there is none
// or obj is not an object (obj may be null).
const Json* aliasValue(const Json* obj, Keys keys);
// The value under one key, when present and not null.
const Json* member(const Json* obj, std::string_view key);

// A text that is non-blank after trimming, trimmed; none for anything else.
std::optional<QString> _stringValue(const Json* v);
// An integer as it is; another number cut toward zero (none outside the 64-bit range); a non-blank
// text parsed as a decimal integer after trimming; none for anything else.
std::optional<qint64> _intValue(const Json* v);
// A boolean as it is; the texts "true"/"1" and "false"/"0" (trimmed, any case); def for anything else,
// numbers included.
bool _boolValue(const Json* v, bool def);
// A list gives its texts (through _stringValue, absent ones dropped, order and repeats kept); a
// non-blank text is split at ",", pieces trimmed and empty ones dropped; anything else is empty.
QStringList _stringListValue(const Json* v);
// The value when it is a JSON object, else null.
const Json* _asMap(const Json* v);

// The alias-chain forms of the readers.
inline std::optional<QString> stringAt(const Json* obj, Keys keys) {
    return _stringValue(aliasValue(obj, keys));
}
inline std::optional<qint64> intAt(const Json* obj, Keys keys) {
    return _intValue(aliasValue(obj, keys));
}
inline bool boolAt(const Json* obj, Keys keys, bool def) {
    return _boolValue(aliasValue(obj, keys), def);
}

// Each key read on its own: the first key whose value converts to a text.
std::optional<QString> firstStringOf(const Json* obj, Keys keys);
// Each key read on its own: the first key whose value is a JSON object.
const Json* firstMapOf(const Json* obj, Keys keys);

} // namespace varnel::auth
