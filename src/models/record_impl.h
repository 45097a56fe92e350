/*
 * Turns a record's field tuple into its text form and its hash, choosing at compile time how to
 * treat each field by its type. The toString and hash that VARNEL_RECORD_IMPL defines hand
 * recordFields() to textForm and hashFields, which pass the values in list order to appendText or
 * hashOf. Both recurse into lists, maps, pairs and optionals, and reach a nested record through
 * its own toString or qHash.
 */
#pragma once
// The generic text form and hash of records. Included only by the records' .cpp files, so the
// templates are instantiated once per record instead of in every file that uses a record.

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QSizeF>

#include <chrono>
#include <memory>
#include <type_traits>

#include "models/record.h"

namespace varnel::record_detail {

template <typename T>
concept HasRecordText = requires(const T& v) {
    { v.toString() } -> std::convertible_to<QString>;
};

// Folds h into seed so that the order of the calls matters. A zero h still takes part: combine(0,
// 0) is the added constant, not 0. The arithmetic is unsigned, so overflow just wraps.
inline std::size_t combine(std::size_t seed, std::size_t h) {
    return seed ^ (h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

QString realText(double v);
QString dateTimeText(const QDateTime& v);
QString durationText(std::chrono::microseconds v);
QString sizeText(const QSizeF& v);

// ---- text form of a value ------------------------------------------------------------------------

template <typename T> void appendText(QString& out, const T& v);

// The appendText called here has to be declared above, because argument-dependent lookup would not
// find it for Qt or built-in types.
template <typename T> void appendSeq(QString& out, const T& seq, QChar open, QChar close) {
    out += open;
    bool first = true;
    for (const auto& e : seq) {
        if (!first) {
            out += QStringLiteral(", ");
        }
        first = false;
        appendText(out, e);
    }
    out += close;
}

template <typename T> struct IsStdVector : std::false_type {};
template <typename T> struct IsStdVector<std::vector<T>> : std::true_type {};
template <typename T> struct IsQList : std::false_type {};
template <typename T> struct IsQList<QList<T>> : std::true_type {};
template <typename T> struct IsQSet : std::false_type {};
template <typename T> struct IsQSet<QSet<T>> : std::true_type {};
template <typename T> struct IsQMap : std::false_type {};
template <typename K, typename V> struct IsQMap<QMap<K, V>> : std::true_type {};
template <typename T> struct IsOptional : std::false_type {};
template <typename T> struct IsOptional<std::optional<T>> : std::true_type {};
template <typename T> struct IsSharedPtr : std::false_type {};
template <typename T> struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {};
template <typename T> struct IsPair : std::false_type {};
template <typename A, typename B> struct IsPair<std::pair<A, B>> : std::true_type {};

// The first branch that fits wins, so special types must stand before general tests that also
// accept them, as bool does before the integral types. Texts go in without quotes or escapes: an
// optional text holding "null" looks the same as an empty optional.
template <typename T> void appendText(QString& out, const T& v) {
    if constexpr (std::is_same_v<T, QString>) {
        out += v;
    } else if constexpr (std::is_same_v<T, QStringList>) {
        appendSeq(out, v, u'[', u']');
    } else if constexpr (std::is_same_v<T, bool>) {
        out += v ? QStringLiteral("true") : QStringLiteral("false");
    } else if constexpr (VarnelEnum<T>) {
        out += toQString(v);
    } else if constexpr (std::is_integral_v<T>) {
        out += QString::number(v);
    } else if constexpr (std::is_floating_point_v<T>) {
        out += realText(v);
    } else if constexpr (std::is_same_v<T, QDateTime>) {
        out += dateTimeText(v);
    } else if constexpr (std::is_same_v<T, std::chrono::microseconds>) {
        out += durationText(v);
    } else if constexpr (std::is_same_v<T, QSizeF>) {
        out += sizeText(v);
    } else if constexpr (IsOptional<T>::value) {
        if (v) {
            appendText(out, *v);
        } else {
            out += QStringLiteral("null");
        }
    } else if constexpr (IsSharedPtr<T>::value) {
        // Functions and view elements are held by shared pointer and compared by identity.
        out += v ? QStringLiteral("Closure") : QStringLiteral("null");
    } else if constexpr (IsPair<T>::value) {
        out += u'(';
        appendText(out, v.first);
        out += QStringLiteral(", ");
        appendText(out, v.second);
        out += u')';
    } else if constexpr (IsQList<T>::value || IsStdVector<T>::value) {
        appendSeq(out, v, u'[', u']');
    } else if constexpr (IsQSet<T>::value) {
        appendSeq(out, v, u'{', u'}');
    } else if constexpr (IsQMap<T>::value) {
        out += u'{';
        bool first = true;
        // A range-based loop over a QMap yields values only, hence the explicit iterator. Keys
        // come in ascending order, for example {a: 1, b: 2}.
        for (auto it = v.cbegin(); it != v.cend(); ++it) {
            if (!first) {
                out += QStringLiteral(", ");
            }
            first = false;
            appendText(out, it.key());
            out += QStringLiteral(": ");
            appendText(out, it.value());
        }
        out += u'}';
    } else {
        static_assert(HasRecordText<T>, "no text form for this field type");
        out += v.toString();
    }
}

// ---- hash of a value -----------------------------------------------------------------------------

template <typename T> std::size_t hashOf(const T& v, std::size_t seed);

// Mixes in the size, then each element's own hash in order, so a list and its reordering normally
// differ.
template <typename T> std::size_t hashSeq(const T& seq, std::size_t seed) {
    std::size_t h = combine(seed, static_cast<std::size_t>(seq.size()));
    for (const auto& e : seq) {
        h = combine(h, hashOf(e, 0));
    }
    return h;
}

// Has to agree with operator==: values that compare equal must give the same hash for the same
// seed.
template <typename T> std::size_t hashOf(const T& v, std::size_t seed) {
    if constexpr (VarnelEnum<T>) {
        return combine(seed, static_cast<std::size_t>(enumIndex(v)) + 1);
    } else if constexpr (std::is_floating_point_v<T>) {
        // 0.0 and -0.0 are equal, so they must hash alike.
        return combine(seed, v == 0 ? 0 : std::hash<T>{}(v));
    } else if constexpr (std::is_arithmetic_v<T>) {
        return combine(seed, std::hash<T>{}(v));
    } else if constexpr (std::is_same_v<T, QDateTime>) {
        // Qt compares times by instant, whatever their time zones, so the instant is hashed. An
        // invalid time counts as 0, like the epoch, which is only a collision.
        return combine(seed, v.isValid() ? std::hash<qint64>{}(v.toMSecsSinceEpoch()) : 0);
    } else if constexpr (std::is_same_v<T, std::chrono::microseconds>) {
        return combine(seed, std::hash<qint64>{}(v.count()));
    } else if constexpr (std::is_same_v<T, QSizeF>) {
        return hashOf(v.height(), hashOf(v.width(), seed));
    } else if constexpr (IsOptional<T>::value) {
        // The 1 or 0 marks whether a value is held, so an optional holding 0 and an empty one are
        // mixed differently.
        return v ? hashOf(*v, combine(seed, 1)) : combine(seed, 0);
    } else if constexpr (IsSharedPtr<T>::value) {
        // The address is hashed, not the contents: copies of one pointer agree, while separate
        // objects with like contents normally do not.
        return combine(seed, std::hash<const void*>{}(v.get()));
    } else if constexpr (IsPair<T>::value) {
        return hashOf(v.second, hashOf(v.first, seed));
    } else if constexpr (std::is_same_v<T, QStringList> || IsQList<T>::value || IsStdVector<T>::value) {
        return hashSeq(v, seed);
    } else if constexpr (IsQSet<T>::value) {
        // Regardless of order: a commutative sum of the element hashes.
        std::size_t sum = 0;
        for (const auto& e : v) {
            sum += hashOf(e, 0);
        }
        return combine(seed, sum);
    } else if constexpr (IsQMap<T>::value) {
        std::size_t h = combine(seed, static_cast<std::size_t>(v.size()));
        for (auto it = v.cbegin(); it != v.cend(); ++it) {
            h = hashOf(it.value(), hashOf(it.key(), h));
        }
        return h;
    } else {
        // QString, TextMap, JsonValue and records all have a qHash found by lookup.
        return combine(seed, qHash(v, 0));
    }
}

// Pairs the names cut out of fieldNames with the tuple's values by position. The listed fields
// must be plain member names, as a comma inside an entry would shift the names after it.
template <typename Tuple>
QString textForm(std::string_view name, std::string_view fieldNames, const Tuple& fields) {
    QString out = QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
    out += u'(';
    std::size_t pos = 0;
    bool first = true;
    // With "name, type, now" the first call finds the comma at 4, returns "name" and sets pos to
    // 5; the second cuts " type" and trims it; the last finds no comma, takes the rest and leaves
    // pos at the end.
    auto nextName = [&]() {
        std::size_t end = fieldNames.find(',', pos);
        std::string_view n =
            fieldNames.substr(pos, end == std::string_view::npos ? fieldNames.npos : end - pos);
        pos = end == std::string_view::npos ? fieldNames.size() : end + 1;
        while (!n.empty() && (n.front() == ' ' || n.front() == '\n')) {
            n.remove_prefix(1);
        }
        while (!n.empty() && (n.back() == ' ' || n.back() == '\n')) {
            n.remove_suffix(1);
        }
        return n;
    };
    // The fold over the comma operator runs strictly left to right, which keeps nextName in step
    // with the values.
    std::apply(
        [&](const auto&... value) {
            (
                [&] {
                    if (!first) {
                        out += QStringLiteral(", ");
                    }
                    first = false;
                    const auto n = nextName();
                    out += QString::fromLatin1(n.data(), static_cast<qsizetype>(n.size()));
                    out += QStringLiteral(": ");
                    appendText(out, value);
                }(),
                ...);
        },
        fields);
    out += u')';
    return out;
}

// Starts from the record's name, so two record types with like fields normally hash apart; each
// result then seeds the next field.
template <typename Tuple>
std::size_t hashFields(std::string_view name, std::size_t seed, const Tuple& fields) {
    std::size_t h = combine(seed, std::hash<std::string_view>{}(name));
    std::apply([&](const auto&... value) { ((h = hashOf(value, h)), ...); }, fields);
    return h;
}

} // namespace varnel::record_detail

// Use once per record, in a single .cpp file and inside the record's namespace: the definitions
// are not inline, so a second use elsewhere would clash at link time.
#define VARNEL_RECORD_IMPL(Name)                                                                             \
    QString Name::toString() const {                                                                         \
        return ::varnel::record_detail::textForm(recordName, recordFieldNames, recordFields());              \
    }                                                                                                        \
    std::size_t Name::hash(std::size_t seed) const {                                                         \
        return ::varnel::record_detail::hashFields(recordName, seed, recordFields());                        \
    }
