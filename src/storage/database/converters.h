#pragma once
// Value encodings shared by every table: booleans as 0/1, date-times as whole seconds since the
// epoch (read back as local time), enumerations by value name, text maps as compact JSON objects
// (key order kept), text sets as compact JSON arrays. A stored value of the wrong shape raises
// ConversionError, which fails the whole query that reads it.

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

#include "common/enums.h"
#include "models/json.h"
#include "models/record.h"
#include "storage/database/sql.h"

namespace varnel::db::convert {

SqlValue fromBool(bool value);
bool toBool(const SqlValue& value, const char* column);

// Sub-second parts are dropped on writing.
SqlValue fromDateTime(const QDateTime& value);
SqlValue fromDateTime(const std::optional<QDateTime>& value);
QDateTime toDateTime(const SqlValue& value, const char* column);
std::optional<QDateTime> toOptDateTime(const SqlValue& value, const char* column);

qint64 toInt(const SqlValue& value, const char* column);
std::optional<qint64> toOptInt(const SqlValue& value, const char* column);
QString toText(const SqlValue& value, const char* column);
std::optional<QString> toOptText(const SqlValue& value, const char* column);

template <typename T> SqlValue fromOpt(const std::optional<T>& value) {
    return value ? SqlValue(*value) : SqlValue();
}

template <VarnelEnum E> SqlValue fromEnum(E value) {
    const std::string_view name = enumName(value);
    return SqlValue(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
}
template <VarnelEnum E> SqlValue fromOptEnum(const std::optional<E>& value) {
    return value ? fromEnum(*value) : SqlValue();
}
[[noreturn]] void failEnum(const char* column, const QString& text);
template <VarnelEnum E> E toEnum(const SqlValue& value, const char* column) {
    const QString text = toText(value, column);
    if (auto parsed = enumFromName<E>(text.toStdString())) {
        return *parsed;
    }
    failEnum(column, text);
}
template <VarnelEnum E> std::optional<E> toOptEnum(const SqlValue& value, const char* column) {
    if (value.isNull()) {
        return std::nullopt;
    }
    return toEnum<E>(value, column);
}

// Text-to-text map as a compact JSON object; reading keeps the key order.
SqlValue fromTextMap(const TextMap& map);
TextMap toTextMap(const SqlValue& value, const char* column);

// Set of texts as a compact JSON array; reading drops repeated members. The set keeps no order of
// its own, so its members are written sorted: the stored text then never depends on hashing.
SqlValue fromTextSet(const QSet<QString>& set);
QSet<QString> toTextSet(const SqlValue& value, const char* column);

// A JSON document stored compactly, and read back (must parse).
SqlValue fromJson(const Json& json);
Json toJson(const SqlValue& value, const char* column);

} // namespace varnel::db::convert
