#pragma once
// What every record of the data model shares: structural equality, a hash that agrees with it and
// the text form "Name(field: value, ...)", declared once per record by VARNEL_RECORD.
//
// Records are plain aggregates: build them with designated initialisers (defaults come from the
// member initialisers) and change them by making a changed copy (`copyWith` where the record has
// one). Being values, a record's lists and maps are its own: no other holder sees a change to a copy.
//
//   struct Tun {
//       bool enable = false;
//       ...
//       VARNEL_RECORD(Tun, enable, device, autoRoute, stack, dnsHijack, routeAddress)
//   };
//   // and in the .cpp file: VARNEL_RECORD_IMPL(Tun)
//
// Equality is the defaulted member-wise comparison (all members, in declaration order); the hash
// and the text form cover the listed fields. A member left out of the list (a secret) still takes
// part in equality but never shows in the text form.

#include <QString>
#include <QStringList>

#include <initializer_list>
#include <optional>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "models/json.h"

namespace varnel {

#define VARNEL_RECORD(Name, ...)                                                                             \
    static constexpr std::string_view recordName = #Name;                                                    \
    static constexpr std::string_view recordFieldNames = #__VA_ARGS__;                                       \
    auto recordFields() const {                                                                              \
        return std::tie(__VA_ARGS__);                                                                        \
    }                                                                                                        \
    bool operator==(const Name&) const = default;                                                            \
    QString toString() const;                                                                                \
    std::size_t hash(std::size_t seed = 0) const;                                                            \
    friend std::size_t qHash(const Name& record, std::size_t seed = 0) {                                     \
        return record.hash(seed);                                                                            \
    }

// A text-to-text map that keeps the order of its entries (the order it was read or built in, which
// is written back) and is equal to another map with the same entries in any order.
class TextMap {
public:
    using Entry = std::pair<QString, QString>;

    TextMap() = default;
    TextMap(std::initializer_list<Entry> entries);
    // A repeated key keeps its first position and takes the last value.
    explicit TextMap(const std::vector<Entry>& entries);

    const std::vector<Entry>& entries() const { return m_entries; }
    auto begin() const { return m_entries.begin(); }
    auto end() const { return m_entries.end(); }
    std::size_t size() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.empty(); }
    bool contains(const QString& key) const;
    std::optional<QString> value(const QString& key) const;

    // A copy with the key set (appended when new) or removed.
    TextMap inserted(const QString& key, const QString& value) const;
    TextMap removed(const QString& key) const;

    friend bool operator==(const TextMap& a, const TextMap& b);
    QString toString() const;

private:
    std::vector<Entry> m_entries;
};
std::size_t qHash(const TextMap& map, std::size_t seed = 0);

// A JSON value stored as it came and compared deeply: objects as maps (key order does not count),
// arrays in order, numbers by value.
class JsonValue {
public:
    JsonValue() = default;
    JsonValue(Json value) : m_value(std::move(value)) {}

    const Json& json() const { return m_value; }
    // The value moved out, for a holder about to go away (a large reply is not copied).
    Json take() && { return std::move(m_value); }
    friend bool operator==(const JsonValue& a, const JsonValue& b);
    QString toString() const;

private:
    Json m_value;
};
std::size_t qHash(const JsonValue& value, std::size_t seed = 0);

bool jsonDeepEquals(const Json& a, const Json& b);
std::size_t jsonDeepHash(const Json& value, std::size_t seed = 0);

} // namespace varnel
