/*
 * Converts C++ state values to QVariants that QML can read. toVariant() picks one branch for a
 * type at compile time and calls itself for what containers and optionals hold. Records and
 * view-model tuples go through fieldsToMap(), which joins field names to values, and
 * fieldToVariant() decides there whether a number is an id to be sent as text. That decision needs
 * a field name, so 64-bit numbers converted outside a field stay numbers.
 */
#pragma once
// Values of containers in the form QML reads: records as maps of their fields, lists as lists,
// enumerations by value name, absent optionals as null.

#include <QDateTime>
#include <QSet>
#include <QSizeF>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <chrono>
#include <string_view>
#include <type_traits>

#include "common/fixed.h"
#include "models/record_impl.h"
#include "models/vm.h"
#include "state/framework/async_value.h"

namespace varnel::state {

// Declared ahead because fieldToVariant() calls it for built-in and Qt types, for which
// argument-dependent lookup would not search this namespace.
template <typename T> QVariant toVariant(const T& v);

namespace variant_detail {
template <typename T> struct IsFixed : std::false_type {};
template <typename T> struct IsFixed<FixedList<T>> : std::true_type {};
template <typename T> struct IsAsync : std::false_type {};
template <typename T> struct IsAsync<AsyncValue<T>> : std::true_type {};

template <typename T>
concept Record = requires(const T& v) {
    // Both members are required: a type with recordFields() but no recordFieldNames is no Record,
    // and toVariant() tries it as a view-model tuple instead.
    v.recordFields();
    T::recordFieldNames;
};

QVariantList splitFieldNames(std::string_view names);

// A field that holds ids: "id", or a name ending in "Id" or "Ids".
bool isIdFieldName(const QString& name);

// Matches exact types only. An id field of another type, such as a QString, takes the ordinary
// conversion.
template <typename T> struct IsIdValue : std::false_type {};
template <> struct IsIdValue<qint64> : std::true_type {};
template <> struct IsIdValue<std::optional<qint64>> : std::true_type {};
template <> struct IsIdValue<QList<qint64>> : std::true_type {};
template <> struct IsIdValue<QSet<qint64>> : std::true_type {};

// Ids are 64-bit and a JavaScript number keeps 53 bits, so they cross as decimal texts (none stays
// null, lists are lists of texts).
template <typename T> QVariant idsToVariant(const T& v) {
    if constexpr (std::is_same_v<T, qint64>) {
        // For example, 9007199254740993 (2^53 + 1) would become 9007199254740992 as a JavaScript
        // number; as text it stays exact.
        return QString::number(v);
    } else if constexpr (std::is_same_v<T, std::optional<qint64>>) {
        return v ? QVariant(QString::number(*v)) : QVariant();
    } else {
        QVariantList out;
        for (qint64 id : v) {
            out.append(QString::number(id));
        }
        return out;
    }
}

template <typename V> QVariant fieldToVariant(const QString& name, const V& value) {
    // Type and name must both fit: a qint64 42 in "profileId" becomes the text "42", but in "size"
    // it stays the number 42.
    if constexpr (IsIdValue<V>::value) {
        if (isIdFieldName(name)) {
            return idsToVariant(value);
        }
    }
    return toVariant(value);
}

// The names must be in the order of the tuple, one for each field. "id, label" with a qint64 7 and
// the text a gives id "7" and label "a". The comma fold runs left to right, so i moves on after
// each insert. The map sorts by key, so field order is lost.
template <typename Tuple> QVariantMap fieldsToMap(std::string_view names, const Tuple& fields) {
    const QVariantList keys = splitFieldNames(names);
    QVariantMap out;
    int i = 0;
    std::apply(
        [&](const auto&... value) {
            ((out.insert(keys.value(i).toString(), fieldToVariant(keys.value(i).toString(), value)), ++i),
             ...);
        },
        fields);
    return out;
}
} // namespace variant_detail

template <typename T> QVariant toVariant(const T& v) {
    using namespace variant_detail;
    using record_detail::IsOptional;
    using record_detail::IsQList;
    using record_detail::IsQMap;
    using record_detail::IsQSet;
    using record_detail::IsSharedPtr;
    // The order of the branches matters: QStringList is a QList in Qt 6 and is passed whole here,
    // before the list branch would take it apart.
    if constexpr (std::is_same_v<T, QVariant>) {
        return v;
    } else if constexpr (std::is_same_v<T, QString> || std::is_same_v<T, bool> ||
                         std::is_same_v<T, QDateTime> || std::is_same_v<T, QSizeF> ||
                         std::is_same_v<T, QVariantList> || std::is_same_v<T, QStringList>) {
        return QVariant::fromValue(v);
    } else if constexpr (VarnelEnum<T>) {
        return QVariant(QString::fromLatin1(enumName(v).data(), static_cast<qsizetype>(enumName(v).size())));
    } else if constexpr (std::is_arithmetic_v<T>) {
        return QVariant::fromValue(v);
    } else if constexpr (std::is_same_v<T, std::chrono::microseconds>) {
        // Crosses as a count of microseconds, so 1.5 seconds reads as 1500000.
        return QVariant::fromValue(static_cast<qint64>(v.count()));
    } else if constexpr (IsOptional<T>::value) {
        return v ? toVariant(*v) : QVariant();
    } else if constexpr (IsSharedPtr<T>::value) {
        return QVariant(); // functions and view elements do not cross into QML this way
    } else if constexpr (IsFixed<T>::value) {
        return toVariant(v.list());
    } else if constexpr (IsAsync<T>::value) {
        // All three keys are present in every state, so QML should test the error's value, not
        // whether the key exists.
        QVariantMap out;
        out.insert(QStringLiteral("loading"), v.isLoading());
        out.insert(QStringLiteral("error"), v.hasError() ? QVariant(errorText(v.error())) : QVariant());
        out.insert(QStringLiteral("value"), toVariant(v.valueOrPrevious()));
        return out;
    } else if constexpr (IsQList<T>::value || IsQSet<T>::value) {
        // Elements carry no field name, so bare qint64 elements stay numbers here. The order of a
        // set's elements is unspecified.
        QVariantList out;
        for (const auto& e : v) {
            out.append(toVariant(e));
        }
        return out;
    } else if constexpr (IsQMap<T>::value) {
        QVariantMap out;
        for (auto it = v.cbegin(); it != v.cend(); ++it) {
            // Keys become texts: a qint64 key 5 turns into "5" and an enumeration into its value
            // name. Keys that give the same text would share one entry, the last one winning.
            out.insert(toVariant(it.key()).toString(), toVariant(it.value()));
        }
        return out;
    } else if constexpr (std::is_same_v<T, TextMap>) {
        QVariantMap out;
        for (const auto& [key, value] : v) {
            out.insert(key, value);
        }
        return out;
    } else if constexpr (Record<T>) {
        return fieldsToMap(T::recordFieldNames, v.recordFields());
    } else if constexpr (vm_detail::Tuple<T>) {
        return fieldsToMap(vm_detail::Name<T>::fields, v.recordFields());
    } else {
        // The last resort needs a toString() member; a type that fits no branch and lacks one
        // fails to compile here.
        return QVariant::fromValue(v.toString());
    }
}

} // namespace varnel::state
