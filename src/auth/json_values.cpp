/*
 * Parses reply text into a JSON value under a nesting bound, then reads single fields out of it,
 * treating a value of the wrong type as absent. member is the base look-up: a null object, a
 * non-object, an absent key and a JSON null all become one null pointer, which the converters
 * accept, so calls nest with no checks between them. The pointers handed back point into the
 * caller's document and hold only while it lives unchanged. aliasValue settles on a key before any
 * conversion, while firstStringOf and firstMapOf convert at each key and move on when that fails.
 */
#include "auth/json_values.h"

#include <cmath>
#include <limits>
#include <string_view>

#include "bridge/json_decode.h"

namespace varnel::auth {

Json parseJsonBounded(const char* begin, const char* end) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    // This pass runs before the parser, so a text nested too deep is refused before any value is
    // built from it.
    for (const char* p = begin; p != end; ++p) {
        const char c = *p;
        if (inString) {
            // In "a\"[" the backslash keeps the inner quote from ending the string, so the bracket
            // stays text and is not counted.
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // 128 open levels pass; the 129th opening bracket ends the scan.
            if (++depth > kMaxJsonDepth) {
                return Json(Json::value_t::discarded);
            }
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    // A panel or a mirror may answer one object of many keys: the reader of the core's replies reads it
    // in time that grows with its length, where the ordered parse takes the square of its keys.
    std::string_view text(begin, static_cast<std::size_t>(end - begin));
    // A byte order mark before the value, which the ordered parse passes over too.
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    try {
        // A decoder's exception ends here: callers get a discarded value, which is no object, so
        // member finds nothing in it.
        return bridge::decodeJson(text);
    } catch (const std::exception&) {
        return Json(Json::value_t::discarded);
    }
}

const Json* member(const Json* obj, std::string_view key) {
    if (!obj || !obj->is_object()) {
        return nullptr;
    }
    const auto it = obj->find(key);
    if (it == obj->end() || it->is_null()) {
        return nullptr;
    }
    return &*it;
}

const Json* aliasValue(const Json* obj, Keys keys) {
    for (std::string_view key : keys) {
        if (const Json* v = member(obj, key)) {
            return v;
        }
    }
    return nullptr;
}

std::optional<QString> _stringValue(const Json* v) {
    if (!v || !v->is_string()) {
        return std::nullopt;
    }
    const QString text = QString::fromStdString(v->get_ref<const std::string&>()).trimmed();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    return text;
}

std::optional<qint64> _intValue(const Json* v) {
    if (!v) {
        return std::nullopt;
    }
    if (v->is_number_integer()) {
        // Unsigned values also count as integers, and one above 9223372036854775807 would turn
        // negative in the cast, so the range is tested first.
        if (v->is_number_unsigned()) {
            const auto u = v->get<std::uint64_t>();
            if (u > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())) {
                return std::nullopt;
            }
            return static_cast<qint64>(u);
        }
        return v->get<qint64>();
    }
    if (v->is_number_float()) {
        // 3.9 becomes 3 and -3.9 becomes -3. NaN and the infinities must be refused before the
        // cast, whose result would be undefined; -2^63 itself still fits.
        const double d = std::trunc(v->get<double>());
        // 2^63 itself does not fit; anything at or past it has no 64-bit value.
        if (!std::isfinite(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0) {
            return std::nullopt;
        }
        return static_cast<qint64>(d);
    }
    if (v->is_string()) {
        const QString text = QString::fromStdString(v->get_ref<const std::string&>()).trimmed();
        if (text.isEmpty()) {
            return std::nullopt;
        }
        bool ok = false;
        // The whole text must be a number in range: "42" gives 42, while "12.5" and "0x10" give
        // none.
        const qint64 n = text.toLongLong(&ok, 10);
        if (!ok) {
            return std::nullopt;
        }
        return n;
    }
    return std::nullopt;
}

bool _boolValue(const Json* v, bool def) {
    if (!v) {
        return def;
    }
    if (v->is_boolean()) {
        return v->get<bool>();
    }
    if (v->is_string()) {
        const QString text = QString::fromStdString(v->get_ref<const std::string&>()).trimmed().toLower();
        if (text == QLatin1String("true") || text == QLatin1String("1")) {
            return true;
        }
        if (text == QLatin1String("false") || text == QLatin1String("0")) {
            return false;
        }
    }
    return def;
}

QStringList _stringListValue(const Json* v) {
    QStringList out;
    if (!v) {
        return out;
    }
    // Only a plain text is split: ["a,b"] stays one entry, while "a, ,b" gives "a" and "b".
    if (v->is_array()) {
        for (const Json& element : *v) {
            if (auto text = _stringValue(&element)) {
                out.append(*text);
            }
        }
        return out;
    }
    if (auto text = _stringValue(v)) {
        for (const QString& piece : text->split(QLatin1Char(','))) {
            const QString trimmed = piece.trimmed();
            if (!trimmed.isEmpty()) {
                out.append(trimmed);
            }
        }
    }
    return out;
}

const Json* _asMap(const Json* v) {
    return v && v->is_object() ? v : nullptr;
}

// With {"url": " ", "link": "x"} and the keys url, link this gives "x", where stringAt stops at
// the blank url and gives none.
std::optional<QString> firstStringOf(const Json* obj, Keys keys) {
    for (std::string_view key : keys) {
        if (auto text = _stringValue(member(obj, key))) {
            return text;
        }
    }
    return std::nullopt;
}

const Json* firstMapOf(const Json* obj, Keys keys) {
    for (std::string_view key : keys) {
        if (const Json* map = _asMap(member(obj, key))) {
            return map;
        }
    }
    return nullptr;
}

} // namespace varnel::auth
