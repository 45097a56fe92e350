#pragma once
// The JSON foundation of every stored and wire form: ordered JSON (key order is part of our formats),
// QString as UTF-8 text, and the small readers that apply one set of rules everywhere:
//
//   - a key that is missing or JSON null gives the field's default (or none);
//   - a present value of the wrong shape throws JsonReadError, failing the whole read;
//   - integer fields take any JSON number and cut it toward zero; a text of digits is refused;
//     integers are read as stored, so 64-bit ids never pass through a double;
//   - enumerations are read by their stored text, exactly.
//
// Readers take the object they read from; `requireObject` checks that shape first.

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/enums.h"

namespace varnel {

using Json = nlohmann::ordered_json;

// A JSON value of the wrong shape. Derives from invalid_argument: a bad argument to a reader.
class JsonReadError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

} // namespace varnel

NLOHMANN_JSON_NAMESPACE_BEGIN
template <> struct adl_serializer<QString> {
    template <typename BasicJsonType> static void to_json(BasicJsonType& j, const QString& s) {
        j = s.toStdString();
    }
    template <typename BasicJsonType> static void from_json(const BasicJsonType& j, QString& s) {
        if (!j.is_string()) {
            throw varnel::JsonReadError("expected a text, found " + std::string(j.type_name()));
        }
        s = QString::fromStdString(j.template get_ref<const typename BasicJsonType::string_t&>());
    }
};
NLOHMANN_JSON_NAMESPACE_END

namespace varnel::json {

// Text entries of a JSON object in their order (maps whose order is kept, e.g. the DNS policy).
using TextEntries = std::vector<std::pair<QString, QString>>;

[[noreturn]] void fail(std::string_view key, std::string_view expected, const Json& found);
[[noreturn]] void failMissing(std::string_view key);

// The value must be a JSON object; `what` names it in the error.
const Json& requireObject(const Json& value, std::string_view what);

// The value under key, or nullptr when the key is missing or holds null. `obj` must be an object.
const Json* field(const Json& obj, std::string_view key);

// Conversions of one present value (key only names it in errors).
bool toBool(const Json& v, std::string_view key);
qint64 toInt(const Json& v, std::string_view key); // any number, cut toward zero; exact for integers
double toReal(const Json& v, std::string_view key);
QString toText(const Json& v, std::string_view key);
QStringList toTextList(const Json& v, std::string_view key);
TextEntries toTextEntries(const Json& v, std::string_view key);

bool getBool(const Json& obj, std::string_view key, bool def);
std::optional<bool> getOptBool(const Json& obj, std::string_view key);
qint64 getInt(const Json& obj, std::string_view key, qint64 def);
std::optional<qint64> getOptInt(const Json& obj, std::string_view key);
qint64 requireInt(const Json& obj, std::string_view key);
double getReal(const Json& obj, std::string_view key, double def);
std::optional<double> getOptReal(const Json& obj, std::string_view key);
QString getText(const Json& obj, std::string_view key, const QString& def = {});
std::optional<QString> getOptText(const Json& obj, std::string_view key);
QString requireText(const Json& obj, std::string_view key);
QStringList getTextList(const Json& obj, std::string_view key, const QStringList& def = {});
std::optional<QStringList> getOptTextList(const Json& obj, std::string_view key);
TextEntries getTextEntries(const Json& obj, std::string_view key, const TextEntries& def = {});

// The supported stored texts of an enumeration, separated by a comma and a blank (for errors).
template <VarnelEnum E> std::string supportedTexts() {
    std::string out;
    for (E value : enumValues<E>()) {
        if (!out.empty()) {
            out += ", ";
        }
        out += enumStored(value);
    }
    return out;
}

[[noreturn]] void failEnum(std::string_view key, const std::string& text, const std::string& supported);

// A present enumeration value: a text that is one of the stored texts (an enumeration with a
// fallback value reads any other text as that value).
template <VarnelEnum E> E toEnum(const Json& v, std::string_view key) {
    if (!v.is_string()) {
        fail(key, "a text", v);
    }
    const auto& text = v.get_ref<const std::string&>();
    if (auto value = enumFromStored<E>(std::string_view(text))) {
        return *value;
    }
    failEnum(key, text, supportedTexts<E>());
}

template <VarnelEnum E> E getEnum(const Json& obj, std::string_view key, E def) {
    const Json* v = field(obj, key);
    return v ? toEnum<E>(*v, key) : def;
}

template <VarnelEnum E> std::optional<E> getOptEnum(const Json& obj, std::string_view key) {
    const Json* v = field(obj, key);
    return v ? std::optional<E>(toEnum<E>(*v, key)) : std::nullopt;
}

template <VarnelEnum E> E requireEnum(const Json& obj, std::string_view key) {
    const Json* v = field(obj, key);
    if (!v) {
        failMissing(key);
    }
    return toEnum<E>(*v, key);
}

// ---- writing --------------------------------------------------------------------------------------

template <VarnelEnum E> Json enumJson(E value) {
    return std::string(enumStored(value));
}

template <typename T> Json optional(const std::optional<T>& value) {
    if (!value) {
        return nullptr;
    }
    if constexpr (VarnelEnum<T>) {
        return enumJson(*value);
    } else {
        return Json(*value);
    }
}

Json textList(const QStringList& list);
Json textEntries(const TextEntries& entries);

// The tolerant read of a section: a missing (null) or unreadable section becomes the fallback whole.
template <typename T, typename Read> T readOr(const Json& json, Read read, T fallback) {
    if (json.is_null()) {
        return fallback;
    }
    try {
        return read(json);
    } catch (const std::exception&) {
        return fallback;
    }
}

} // namespace varnel::json
