#include "storage/database/converters.h"

namespace varnel::db::convert {

namespace {
[[noreturn]] void failColumn(const char* column, const std::string& what) {
    throw ConversionError(std::string("column ") + column + ": " + what);
}

template <typename Fn> auto guarded(const char* column, Fn fn) {
    try {
        return fn();
    } catch (const ConversionError& e) {
        failColumn(column, e.what());
    }
}
} // namespace

SqlValue fromBool(bool value) {
    return SqlValue(static_cast<qint64>(value ? 1 : 0));
}

bool toBool(const SqlValue& value, const char* column) {
    const qint64 n = toInt(value, column);
    if (n != 0 && n != 1) {
        failColumn(column, "not a boolean: " + std::to_string(n));
    }
    return n == 1;
}

SqlValue fromDateTime(const QDateTime& value) {
    // Whole seconds: 12:00:00.750 is stored as 12:00:00.
    return SqlValue(static_cast<qint64>(value.toMSecsSinceEpoch() / 1000));
}

SqlValue fromDateTime(const std::optional<QDateTime>& value) {
    return value && value->isValid() ? fromDateTime(*value) : SqlValue();
}

QDateTime toDateTime(const SqlValue& value, const char* column) {
    return QDateTime::fromSecsSinceEpoch(toInt(value, column), Qt::LocalTime);
}

std::optional<QDateTime> toOptDateTime(const SqlValue& value, const char* column) {
    if (value.isNull()) {
        return std::nullopt;
    }
    return toDateTime(value, column);
}

qint64 toInt(const SqlValue& value, const char* column) {
    return guarded(column, [&] { return value.toInt64(); });
}

std::optional<qint64> toOptInt(const SqlValue& value, const char* column) {
    if (value.isNull()) {
        return std::nullopt;
    }
    return toInt(value, column);
}

QString toText(const SqlValue& value, const char* column) {
    return guarded(column, [&] { return value.toText(); });
}

std::optional<QString> toOptText(const SqlValue& value, const char* column) {
    if (value.isNull()) {
        return std::nullopt;
    }
    return toText(value, column);
}

void failEnum(const char* column, const QString& text) {
    failColumn(column, "unknown value name \"" + text.toStdString() + "\"");
}

SqlValue fromJson(const Json& json) {
    return SqlValue(QString::fromStdString(json.dump()));
}

Json toJson(const SqlValue& value, const char* column) {
    const QString text = toText(value, column);
    try {
        return Json::parse(text.toStdString());
    } catch (const Json::exception& e) {
        failColumn(column, std::string("invalid JSON: ") + e.what());
    }
}

SqlValue fromTextMap(const TextMap& map) {
    Json obj = Json::object();
    for (const auto& [key, value] : map) {
        obj[key.toStdString()] = value.toStdString();
    }
    return fromJson(obj);
}

TextMap toTextMap(const SqlValue& value, const char* column) {
    const Json json = toJson(value, column);
    if (!json.is_object()) {
        failColumn(column, "expected a JSON object");
    }
    std::vector<TextMap::Entry> entries;
    entries.reserve(json.size());
    for (auto it = json.begin(); it != json.end(); ++it) {
        if (!it.value().is_string()) {
            failColumn(column, "the value of \"" + it.key() + "\" is not a text");
        }
        entries.emplace_back(QString::fromStdString(it.key()),
                             QString::fromStdString(it.value().get_ref<const std::string&>()));
    }
    return TextMap(entries);
}

SqlValue fromTextSet(const QSet<QString>& set) {
    QStringList members(set.begin(), set.end());
    members.sort();
    Json array = Json::array();
    for (const auto& item : members) {
        array.push_back(item.toStdString());
    }
    return fromJson(array);
}

QSet<QString> toTextSet(const SqlValue& value, const char* column) {
    const Json json = toJson(value, column);
    if (!json.is_array()) {
        failColumn(column, "expected a JSON array");
    }
    QSet<QString> out;
    for (const auto& item : json) {
        if (!item.is_string()) {
            failColumn(column, "a member is not a text");
        }
        out.insert(QString::fromStdString(item.get_ref<const std::string&>()));
    }
    return out;
}

} // namespace varnel::db::convert
