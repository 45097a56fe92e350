/*
 * Supplies equality, hashing and readable text for the values that records hold: ordered text
 * maps, JSON values, real numbers, dates, durations and sizes. TextMap keeps its entries in a
 * vector in order of insertion with each key once, and its changing methods return a copy.
 * Equality and hash ignore that order, while toString shows it. Each equality has a matching hash,
 * and the two have to be changed together, because values that compare equal must hash alike.
 */
#include "models/record_impl.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace varnel {

TextMap::TextMap(std::initializer_list<Entry> entries) : TextMap(std::vector<Entry>(entries)) {}

// A repeated key keeps its first place but takes the last value: a=1, b=2, a=3 becomes a=3, b=2.
// Every entry scans those already taken, so the cost grows with the square of the size.
TextMap::TextMap(const std::vector<Entry>& entries) {
    m_entries.reserve(entries.size());
    for (const auto& e : entries) {
        auto it = std::find_if(m_entries.begin(), m_entries.end(),
                               [&](const Entry& x) { return x.first == e.first; });
        if (it != m_entries.end()) {
            it->second = e.second;
        } else {
            m_entries.push_back(e);
        }
    }
}

bool TextMap::contains(const QString& key) const {
    return value(key).has_value();
}

std::optional<QString> TextMap::value(const QString& key) const {
    for (const auto& e : m_entries) {
        if (e.first == key) {
            return e.second;
        }
    }
    return std::nullopt;
}

// A known key gets the new value in its old place; a new key goes to the end.
TextMap TextMap::inserted(const QString& key, const QString& value) const {
    TextMap out = *this;
    for (auto& e : out.m_entries) {
        if (e.first == key) {
            e.second = value;
            return out;
        }
    }
    out.m_entries.emplace_back(key, value);
    return out;
}

TextMap TextMap::removed(const QString& key) const {
    TextMap out = *this;
    // An absent key removes nothing, and the result equals the source.
    std::erase_if(out.m_entries, [&](const Entry& e) { return e.first == key; });
    return out;
}

bool operator==(const TextMap& a, const TextMap& b) {
    // With equal sizes and unique keys, looking up the entries of one side in the other is enough;
    // no second pass is needed.
    if (a.size() != b.size()) {
        return false;
    }
    for (const auto& e : a.m_entries) {
        const auto v = b.value(e.first);
        if (!v || *v != e.second) {
            return false;
        }
    }
    return true;
}

QString TextMap::toString() const {
    QString out = QStringLiteral("{");
    bool first = true;
    for (const auto& [k, v] : m_entries) {
        if (!first) {
            out += QStringLiteral(", ");
        }
        first = false;
        out += k + QStringLiteral(": ") + v;
    }
    return out + u'}';
}

std::size_t qHash(const TextMap& map, std::size_t seed) {
    // Order must not count: sum the entry hashes.
    std::size_t sum = 0;
    for (const auto& [k, v] : map.entries()) {
        sum += record_detail::combine(qHash(k, 0), qHash(v, 0));
    }
    // The seed enters once, after the sum, so an entry's share depends on its key and value alone.
    return record_detail::combine(seed, sum);
}

bool jsonDeepEquals(const Json& a, const Json& b) {
    // Numbers come before the type check because 1 and 1.0 have different JSON types but must
    // compare equal.
    if (a.is_number() && b.is_number()) {
        if (a.is_number_float() || b.is_number_float()) {
            return a.get<double>() == b.get<double>();
        }
        return a == b; // integers, signed or unsigned, compared exactly
    }
    if (a.type() != b.type()) {
        return false;
    }
    if (a.is_object()) {
        if (a.size() != b.size()) {
            return false;
        }
        // Members are matched by key. As the sizes agree and keys are unique, checking one
        // direction covers both objects.
        for (auto it = a.begin(); it != a.end(); ++it) {
            auto other = b.find(it.key());
            if (other == b.end() || !jsonDeepEquals(it.value(), *other)) {
                return false;
            }
        }
        return true;
    }
    if (a.is_array()) {
        if (a.size() != b.size()) {
            return false;
        }
        // Position counts in arrays: [1,2] and [2,1] differ.
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (!jsonDeepEquals(a[i], b[i])) {
                return false;
            }
        }
        return true;
    }
    return a == b;
}

// Has to follow jsonDeepEquals: member order must not change the result, element order may, and
// numbers of equal value must agree.
std::size_t jsonDeepHash(const Json& value, std::size_t seed) {
    using record_detail::combine;
    switch (value.type()) {
    case Json::value_t::object: {
        std::size_t sum = 0;
        for (auto it = value.begin(); it != value.end(); ++it) {
            sum += combine(std::hash<std::string>{}(it.key()), jsonDeepHash(it.value(), 0));
        }
        // The added 1 here and the 2 for arrays give an empty object and an empty array different
        // inputs.
        return combine(seed, sum + 1);
    }
    case Json::value_t::array: {
        std::size_t h = combine(seed, 2);
        for (const auto& e : value) {
            // Each element's hash seeds the next, which makes the order of elements count.
            h = jsonDeepHash(e, h);
        }
        return h;
    }
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: {
        // Equal numbers of different JSON kinds (1 and 1.0) must hash alike.
        const double d = value.get<double>();
        // 0.0 and -0.0 compare equal, so both are hashed as plain 0.
        return combine(seed, d == 0 ? 0 : std::hash<double>{}(d));
    }
    default:
        return combine(seed, std::hash<std::string>{}(value.dump()));
    }
}

bool operator==(const JsonValue& a, const JsonValue& b) {
    return jsonDeepEquals(a.m_value, b.m_value);
}

QString JsonValue::toString() const {
    return QString::fromStdString(m_value.dump());
}

std::size_t qHash(const JsonValue& value, std::size_t seed) {
    return jsonDeepHash(value.json(), seed);
}

namespace record_detail {

QString realText(double v) {
    // Handled first, since the ".0" rule below would otherwise be applied to the text of an
    // infinity or NaN.
    if (!std::isfinite(v)) {
        return std::isnan(v) ? QStringLiteral("NaN")
                             : (v > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity"));
    }
    // The shortest text that reads back as the same double. A whole number gains ".0" to show it
    // is a real: 3 becomes "3.0", while 0.5 and 1e+30 stay as they are.
    QString s = QString::number(v, 'g', QLocale::FloatingPointShortest);
    if (!s.contains(u'.') && !s.contains(u'e')) {
        s += QStringLiteral(".0");
    }
    return s;
}

QString dateTimeText(const QDateTime& v) {
    if (!v.isValid()) {
        return QStringLiteral("null");
    }
    QString s = v.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    // Only UTC is marked; a time of another kind is shown by its own clock without a zone.
    if (v.timeSpec() == Qt::UTC) {
        s += u'Z';
    }
    return s;
}

QString durationText(std::chrono::microseconds v) {
    const bool negative = v.count() < 0;
    // Splits the magnitude and puts the sign in front, so minus 1.5 seconds reads
    // "-0:00:01.500000" and no single part is negative.
    const qint64 us = negative ? -v.count() : v.count();
    // Hours are not wrapped into days: 90061500000 microseconds give "25:01:01.500000".
    const qint64 hours = us / 3'600'000'000LL;
    const qint64 minutes = (us / 60'000'000LL) % 60;
    const qint64 seconds = (us / 1'000'000LL) % 60;
    const qint64 micros = us % 1'000'000LL;
    return QStringLiteral("%1%2:%3:%4.%5")
        .arg(negative ? QStringLiteral("-") : QString())
        .arg(hours)
        .arg(minutes, 2, 10, QChar(u'0'))
        .arg(seconds, 2, 10, QChar(u'0'))
        .arg(micros, 6, 10, QChar(u'0'));
}

QString sizeText(const QSizeF& v) {
    // Both sides go through realText, so 800 by 600 reads "Size(800.0, 600.0)".
    return QStringLiteral("Size(%1, %2)").arg(realText(v.width()), realText(v.height()));
}

} // namespace record_detail

} // namespace varnel
