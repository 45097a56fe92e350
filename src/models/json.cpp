/*
 * Reads typed values out of JSON objects and turns text lists and entry pairs back into JSON. The
 * object readers look a key up through field and hand a present value to the matching converter,
 * which checks the type and throws JsonReadError on a mismatch. When field finds nothing, the kind
 * of reader decides: get returns the caller's default, getOpt returns nullopt and require throws.
 * The functions keep no state between calls.
 */
#include "models/json.h"

#include <cmath>
#include <limits>

namespace varnel::json {

// A message looks like "mixed-port": expected a number, found string, where the last word is the
// library's name for the type it met.
void fail(std::string_view key, std::string_view expected, const Json& found) {
    throw JsonReadError("\"" + std::string(key) + "\": expected " + std::string(expected) + ", found " +
                        std::string(found.type_name()));
}

void failMissing(std::string_view key) {
    throw JsonReadError("\"" + std::string(key) + "\" is required");
}

void failEnum(std::string_view key, const std::string& text, const std::string& supported) {
    throw JsonReadError("\"" + std::string(key) + "\": \"" + text +
                        "\" is not supported; supported: " + supported);
}

const Json& requireObject(const Json& value, std::string_view what) {
    if (!value.is_object()) {
        fail(what, "an object", value);
    }
    return value;
}

// The pointer refers into obj and must not outlive it or a change to it. False, 0 and an empty
// text count as present; only a missing key and null give nullptr.
const Json* field(const Json& obj, std::string_view key) {
    if (!obj.is_object()) {
        fail(key, "an enclosing object", obj);
    }
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) {
        return nullptr;
    }
    return &*it;
}

bool toBool(const Json& v, std::string_view key) {
    if (!v.is_boolean()) {
        fail(key, "a boolean", v);
    }
    return v.get<bool>();
}

qint64 toInt(const Json& v, std::string_view key) {
    // is_number_integer is also true for unsigned values, so they are excluded here and get the
    // range check below.
    if (v.is_number_integer() && !v.is_number_unsigned()) {
        return v.get<std::int64_t>();
    }
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())) {
            fail(key, "a 64-bit integer", v);
        }
        return static_cast<qint64>(u);
    }
    if (v.is_number_float()) {
        // 24.9 becomes 24 and -1.5 becomes -1. The range test must come before the cast, because
        // casting NaN, infinity or an out-of-range double to an integer is undefined.
        const double d = std::trunc(v.get<double>());
        // 2^63 is exactly representable; anything at or beyond it does not fit.
        if (!std::isfinite(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0) {
            fail(key, "a 64-bit integer", v);
        }
        return static_cast<qint64>(d);
    }
    fail(key, "a number", v);
}

double toReal(const Json& v, std::string_view key) {
    if (!v.is_number()) {
        fail(key, "a number", v);
    }
    return v.get<double>();
}

QString toText(const Json& v, std::string_view key) {
    if (!v.is_string()) {
        fail(key, "a text", v);
    }
    return QString::fromStdString(v.get_ref<const std::string&>());
}

QStringList toTextList(const Json& v, std::string_view key) {
    if (!v.is_array()) {
        fail(key, "a list", v);
    }
    QStringList out;
    out.reserve(static_cast<qsizetype>(v.size()));
    for (const Json& e : v) {
        // One element that is not a text, null included, fails the whole list; the error names the
        // list's key, not the position.
        out.append(toText(e, key));
    }
    return out;
}

TextEntries toTextEntries(const Json& v, std::string_view key) {
    if (!v.is_object()) {
        fail(key, "an object", v);
    }
    TextEntries out;
    out.reserve(v.size());
    for (auto it = v.begin(); it != v.end(); ++it) {
        // A bad entry is reported under the outer key, not under its own.
        out.emplace_back(QString::fromStdString(it.key()), toText(it.value(), key));
    }
    return out;
}

bool getBool(const Json& obj, std::string_view key, bool def) {
    const Json* v = field(obj, key);
    return v ? toBool(*v, key) : def;
}

std::optional<bool> getOptBool(const Json& obj, std::string_view key) {
    const Json* v = field(obj, key);
    return v ? std::optional<bool>(toBool(*v, key)) : std::nullopt;
}

qint64 getInt(const Json& obj, std::string_view key, qint64 def) {
    const Json* v = field(obj, key);
    return v ? toInt(*v, key) : def;
}

std::optional<qint64> getOptInt(const Json& obj, std::string_view key) {
    const Json* v = field(obj, key);
    return v ? std::optional<qint64>(toInt(*v, key)) : std::nullopt;
}

// Null counts as missing here, so both end in failMissing, while a wrong type is reported by
// toInt.
qint64 requireInt(const Json& obj, std::string_view key) {
    const Json* v = field(obj, key);
    if (!v) {
        failMissing(key);
    }
    return toInt(*v, key);
}

double getReal(const Json& obj, std::string_view key, double def) {
    const Json* v = field(obj, key);
    return v ? toReal(*v, key) : def;
}

std::optional<double> getOptReal(const Json& obj, std::string_view key) {
    const Json* v = field(obj, key);
    return v ? std::optional<double>(toReal(*v, key)) : std::nullopt;
}

QString getText(const Json& obj, std::string_view key, const QString& def) {
    const Json* v = field(obj, key);
    return v ? toText(*v, key) : def;
}

std::optional<QString> getOptText(const Json& obj, std::string_view key) {
    const Json* v = field(obj, key);
    return v ? std::optional<QString>(toText(*v, key)) : std::nullopt;
}

QString requireText(const Json& obj, std::string_view key) {
    const Json* v = field(obj, key);
    if (!v) {
        failMissing(key);
    }
    return toText(*v, key);
}

QStringList getTextList(const Json& obj, std::string_view key, const QStringList& def) {
    const Json* v = field(obj, key);
    return v ? toTextList(*v, key) : def;
}

std::optional<QStringList> getOptTextList(const Json& obj, std::string_view key) {
    const Json* v = field(obj, key);
    return v ? std::optional<QStringList>(toTextList(*v, key)) : std::nullopt;
}

TextEntries getTextEntries(const Json& obj, std::string_view key, const TextEntries& def) {
    const Json* v = field(obj, key);
    return v ? toTextEntries(*v, key) : def;
}

Json textList(const QStringList& list) {
    Json out = Json::array();
    for (const QString& s : list) {
        out.push_back(s.toStdString());
    }
    return out;
}

Json textEntries(const TextEntries& entries) {
    Json out = Json::object();
    for (const auto& [k, v] : entries) {
        // Assignment by key merges duplicates: the entries a=1, b=2, a=3 are written as
        // {"a":"3","b":"2"}, with the last value in the first position.
        out[k.toStdString()] = v.toStdString();
    }
    return out;
}

} // namespace varnel::json
