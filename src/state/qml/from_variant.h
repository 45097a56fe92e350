#pragma once
// Keys of container families from the values QML hands over: texts, numbers, booleans, enumerations by
// value name, null or undefined for an absent optional, and records as objects of their JSON fields.
// A value of the wrong shape gives none, so the caller can say so instead of binding to a wrong key.

#include <QJsonDocument>
#include <QJsonObject>
#include <QJSValue>
#include <QVariant>
#include <QVariantMap>

#include <cmath>
#include <exception>
#include <limits>
#include <optional>
#include <type_traits>

#include "common/enums.h"
#include "models/json.h"
#include "models/record_impl.h"

namespace varnel::state {

// Readers for key types that are neither plain values nor JSON records; specialised beside the
// families that use them, with `static std::optional<K> read(const QVariantMap&)`.
template <typename K> struct VariantKeyReader;

namespace variant_detail {

inline QVariant plain(const QVariant& v) {
    if (v.metaType() == QMetaType::fromType<QJSValue>()) {
        return v.value<QJSValue>().toVariant();
    }
    return v;
}

inline bool isAbsent(const QVariant& v) {
    return !v.isValid() || v.isNull() || v.metaType() == QMetaType::fromType<std::nullptr_t>();
}

inline bool isNumber(const QVariant& v) {
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

} // namespace variant_detail

template <typename K> std::optional<K> fromVariant(const QVariant& raw) {
    using namespace variant_detail;
    const QVariant v = plain(raw);
    if constexpr (record_detail::IsOptional<K>::value) {
        using Inner = typename K::value_type;
        if (isAbsent(v)) {
            return K(std::nullopt);
        }
        if (auto inner = fromVariant<Inner>(v)) {
            return K(std::move(*inner));
        }
        return std::nullopt;
    } else if constexpr (std::is_same_v<K, QString>) {
        if (v.metaType() == QMetaType::fromType<QString>()) {
            return v.toString();
        }
        return std::nullopt;
    } else if constexpr (std::is_same_v<K, bool>) {
        if (v.metaType() == QMetaType::fromType<bool>()) {
            return v.toBool();
        }
        return std::nullopt;
    } else if constexpr (std::is_integral_v<K>) {
        if (v.metaType() == QMetaType::fromType<QString>()) {
            // Ids cross as decimal texts (a JavaScript number keeps 53 bits).
            bool ok = false;
            const qlonglong n = v.toString().toLongLong(&ok);
            if (!ok || n < static_cast<qlonglong>(std::numeric_limits<K>::min()) ||
                (n > 0 &&
                 static_cast<qulonglong>(n) > static_cast<qulonglong>(std::numeric_limits<K>::max()))) {
                return std::nullopt;
            }
            return static_cast<K>(n);
        }
        if (!isNumber(v)) {
            return std::nullopt;
        }
        if (v.metaType() == QMetaType::fromType<qlonglong>() || v.metaType() == QMetaType::fromType<int>()) {
            const qlonglong n = v.toLongLong();
            if (n < static_cast<qlonglong>(std::numeric_limits<K>::min()) ||
                (n > 0 &&
                 static_cast<qulonglong>(n) > static_cast<qulonglong>(std::numeric_limits<K>::max()))) {
                return std::nullopt;
            }
            return static_cast<K>(n);
        }
        const double d = v.toDouble();
        // Whole numbers in the key's range only: 1.5 is no id, and 1e20 fits no 64-bit one.
        if (!std::isfinite(d) || std::trunc(d) != d ||
            d < static_cast<double>(std::numeric_limits<K>::min()) ||
            d >= std::ldexp(1.0, std::numeric_limits<K>::digits)) {
            return std::nullopt;
        }
        return static_cast<K>(d);
    } else if constexpr (VarnelEnum<K>) {
        if (v.metaType() != QMetaType::fromType<QString>()) {
            return std::nullopt;
        }
        return enumFromName<K>(v.toString());
    } else if constexpr (requires(const QVariantMap& m) { VariantKeyReader<K>::read(m); }) {
        if (v.metaType() != QMetaType::fromType<QVariantMap>()) {
            return std::nullopt;
        }
        return VariantKeyReader<K>::read(v.toMap());
    } else if constexpr (requires(const Json& j) { K::fromJson(j); }) {
        if (v.metaType() != QMetaType::fromType<QVariantMap>()) {
            return std::nullopt;
        }
        const QByteArray text =
            QJsonDocument(QJsonObject::fromVariantMap(v.toMap())).toJson(QJsonDocument::Compact);
        try {
            return K::fromJson(Json::parse(text.constData(), text.constData() + text.size()));
        } catch (const std::exception&) {
            return std::nullopt;
        }
    } else {
        static_assert(sizeof(K) == 0, "no conversion from a QML value to this key type");
    }
}

} // namespace varnel::state
