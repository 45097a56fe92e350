/*
 * Maps the dotted field names that QML uses to reads and writes on the settings records. A table
 * holds one row per configuration field, with a function that reads it into a QVariant and one
 * that converts a QVariant strictly and returns a changed copy of the record; three more names
 * live outside the table. Callers ask fieldSection which record a name belongs to, then use the
 * read or write function for that record. Input records are never modified: an unknown name or
 * unsuitable value gives none, or an invalid QVariant on a read. The remaining functions build
 * copies for ports, DNS defaults and download addresses.
 */
#include "ui/app/config/config_fields.h"

#include <QMetaType>
#include <QVariantList>
#include <QVariantMap>

#include <array>
#include <cmath>
#include <limits>

namespace varnel::ui::config {

namespace {

// ---- values from QML ----

std::optional<bool> asBool(const QVariant& v) {
    // The type is tested first because QVariant::toBool would also convert numbers and text; here
    // 1 and "true" are refused.
    if (v.typeId() == QMetaType::Bool) {
        return v.toBool();
    }
    return std::nullopt;
}

std::optional<qint64> asWhole(const QVariant& v) {
    // Types not listed are refused, booleans among them, so true never becomes the number 1.
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
        return v.toLongLong();
    case QMetaType::ULongLong:
        // The upper half of the unsigned range has no signed counterpart: 9223372036854775808 is
        // one more than qint64 can hold and gives none.
        if (v.toULongLong() > quint64(std::numeric_limits<qint64>::max())) {
            return std::nullopt;
        }
        return v.toLongLong();
    case QMetaType::Double: {
        // QML numbers arrive as doubles: only whole ones inside the 64-bit range count.
        const double d = v.toDouble();
        // 53.0 passes and becomes 53, while 53.5, NaN and infinity give none. The bound 9.2e18
        // lies a little below the qint64 limit of about 9.223e18, which keeps the cast below
        // defined.
        if (!std::isfinite(d) || std::trunc(d) != d || std::fabs(d) >= 9.2e18) {
            return std::nullopt;
        }
        return static_cast<qint64>(d);
    }
    case QMetaType::QString:
        // Lets a text field pass its content straight on: "53" gives 53, "53a" gives none.
        return parseWholeNumber(v.toString());
    default:
        return std::nullopt;
    }
}

std::optional<QString> asText(const QVariant& v) {
    // A number is not turned into text: 53 given for a text field gives none.
    if (v.typeId() == QMetaType::QString) {
        return v.toString();
    }
    return std::nullopt;
}

std::optional<QStringList> asList(const QVariant& v) {
    // The form listVariant hands out, so a list read from a field can be written back as it is.
    if (v.typeId() == QMetaType::QStringList) {
        return v.toStringList();
    }
    if (v.typeId() != QMetaType::QVariantList) {
        return std::nullopt;
    }
    QStringList out;
    for (const QVariant& item : v.toList()) {
        // One item that is not text refuses the whole list, so ["a", 1] writes nothing instead of
        // a shortened list. An empty list is valid and empties the field.
        if (item.typeId() != QMetaType::QString) {
            return std::nullopt;
        }
        out << item.toString();
    }
    return out;
}

// A list of {key, value} (or [key, value]) in order; an object is taken in its own key order.
std::optional<TextMap> asMap(const QVariant& v) {
    if (v.typeId() == QMetaType::QVariantMap) {
        std::vector<TextMap::Entry> entries;
        const QVariantMap map = v.toMap();
        // QVariantMap iterates in sorted key order, so a caller that cares about the order of
        // entries must use the list form below.
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            if (it.value().typeId() != QMetaType::QString) {
                return std::nullopt;
            }
            entries.emplace_back(it.key(), it.value().toString());
        }
        return TextMap(entries);
    }
    if (v.typeId() != QMetaType::QVariantList) {
        return std::nullopt;
    }
    std::vector<TextMap::Entry> entries;
    for (const QVariant& item : v.toList()) {
        QVariant key;
        QVariant value;
        if (item.typeId() == QMetaType::QVariantMap) {
            const QVariantMap entry = item.toMap();
            key = entry.value(QStringLiteral("key"));
            value = entry.value(QStringLiteral("value"));
        } else if (item.typeId() == QMetaType::QVariantList && item.toList().size() == 2) {
            key = item.toList().at(0);
            value = item.toList().at(1);
        }
        // Also catches entries of the wrong shape: a missing "key" or "value", or a list not of
        // two items, leaves an invalid QVariant, which is not text. As with lists, one bad entry
        // refuses the whole map.
        if (key.typeId() != QMetaType::QString || value.typeId() != QMetaType::QString) {
            return std::nullopt;
        }
        entries.emplace_back(key.toString(), value.toString());
    }
    return TextMap(entries);
}

template <typename E> std::optional<E> asEnum(const QVariant& v) {
    // Enums travel by name in both directions; a number is refused even if it equals an
    // enumerator's value.
    if (v.typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    return enumFromName<E>(v.toString());
}

// ---- values to QML ----

template <typename E> QVariant enumVariant(E value) {
    return QVariant(enumNameQ(value));
}

// A list of pairs, not a QVariantMap, because the latter would sort the entries by key. asMap
// accepts this same form, so QML can edit the list and write it back in order.
QVariant mapVariant(const TextMap& map) {
    QVariantList out;
    for (const auto& [key, value] : map) {
        out << QVariantMap{{QStringLiteral("key"), key}, {QStringLiteral("value"), value}};
    }
    return out;
}

// The null given for none is a valid QVariant of type Nullptr, unlike the invalid one a read gives
// for an unknown name, so QML and ConfigField can tell the two apart.
QVariant optionalTextVariant(const std::optional<QString>& text) {
    // null stands for none (the user agent's "Default").
    return text ? QVariant(*text) : QVariant::fromValue(nullptr);
}

// ---- the table ----

using Patch = KestrixConfig;
using PatchWrite = std::optional<Patch> (*)(const Patch&, const QVariant&);
// One row of the table. Both members are plain function pointers, so the lambdas in the rows must
// not capture anything. The rows fill the members by position, so their order here is fixed by the
// macros and the hand-written row below.
struct PatchField {
    const char* name;
    QVariant (*read)(const Patch&);
    PatchWrite write;
};

// A copy changed through `change` when the value converts, else none.
template <typename T, typename Convert, typename Change>
std::optional<Patch> changed(const Patch& c, const QVariant& v, Convert convert, Change change) {
    // Converted before the record is copied, so a value of the wrong kind never reaches copyWith.
    const std::optional<T> value = convert(v);
    if (!value) {
        return std::nullopt;
    }
    return change(c, *value);
}

// The record's member name becomes the field name in QML, so renaming a member renames the field
// for the screens too. Macro arguments are split at commas: a type or converter written with two
// template arguments needs an alias first.
#define VARNEL_TOP(field, Type, convert, toVariant)                                                          \
    PatchField {                                                                                             \
#field, [](const Patch& c) { return toVariant(c.field); }, [](const Patch& c, const QVariant& v) {  \
            return changed<Type>(c, v, convert, [](const Patch& p, const Type& x) {                          \
                return p.copyWith({.field = x});                                                             \
            });                                                                                              \
        }        \
    }
// The same for a member of the dns part. The prefix keeps equal member names apart:
// VARNEL_TOP(ipv6, ...) answers to "ipv6" and VARNEL_DNS(ipv6, ...) to "dns.ipv6".
#define VARNEL_DNS(field, Type, convert, toVariant)                                                          \
    PatchField {                                                                                             \
        "dns." #field, [](const Patch& c) { return toVariant(c.dns.field); },                                \
            [](const Patch& c, const QVariant& v) {                                                          \
                return changed<Type>(c, v, convert, [](const Patch& p, const Type& x) {                      \
                    return p.copyWithDns({.field = x});                                                      \
                });                                                                                          \
            }                                                                                                \
    }
// The same one level deeper, for the fallback filter inside the dns part.
#define VARNEL_FILTER(field, Type, convert, toVariant)                                                       \
    PatchField {                                                                                             \
        "dns.fallbackFilter." #field, [](const Patch& c) { return toVariant(c.dns.fallbackFilter.field); },  \
            [](const Patch& c, const QVariant& v) {                                                          \
                return changed<Type>(c, v, convert, [](const Patch& p, const Type& x) {                      \
                    return p.copyWithFallbackFilter({.field = x});                                           \
                });                                                                                          \
            }                                                                                                \
    }

// One download address; written through the map form of the addresses, as the record keeps them.
#define VARNEL_GEO(key)                                                                                      \
    PatchField {                                                                                             \
        "geoXUrl." #key, [](const Patch& c) { return QVariant(c.geoXUrl.key); },                             \
            [](const Patch& c, const QVariant& v) -> std::optional<Patch> {                                  \
                const std::optional<QString> url = asText(v);                                                \
                return url ? withGeoUrl(c, QStringLiteral(#key), *url) : std::nullopt;                       \
            }                                                                                                \
    }

// Keeps the member's own type in the QVariant: a qint64 port goes out as LongLong, which asWhole
// takes back.
QVariant plain(const auto& v) {
    return QVariant::fromValue(v);
}
QVariant listVariant(const QStringList& v) {
    return QVariant(v);
}

// The single list of configuration fields: fieldSection, fieldNames, readPatchField and
// writePatchField all work from it, so a new field needs just one row. Names must be unique, since
// a lookup stops at the first match.
const std::array kPatchFields = {
    VARNEL_TOP(logLevel, LogLevel, asEnum<LogLevel>, enumVariant),
    // The user agent alone can be none: null, undefined and the empty text all stand for "Default".
    PatchField{"globalUa", [](const Patch& c) { return optionalTextVariant(c.globalUa); },
               [](const Patch& c, const QVariant& v) -> std::optional<Patch> {
                   // Tested before asText, which gives none for a null and would turn "back to the
                   // default" into "write nothing".
                   if (!v.isValid() || v.isNull() || v.typeId() == QMetaType::Nullptr) {
                       // The empty optional is passed on purpose: leaving globalUa out, as the
                       // other rows do, keeps the present user agent.
                       return c.copyWith({.globalUa = std::optional<QString>()});
                   }
                   const std::optional<QString> text = asText(v);
                   if (!text) {
                       return std::nullopt;
                   }
                   // Only the empty text counts as none; a text of blanks is not trimmed and is
                   // stored as given.
                   return c.copyWith({.globalUa = text->isEmpty() ? std::optional<QString>()
                                                                  : std::optional<QString>(*text)});
               }},
    VARNEL_TOP(keepAliveInterval, qint64, asWhole, plain),
    VARNEL_TOP(hosts, TextMap, asMap, mapVariant),
    VARNEL_TOP(ipv6, bool, asBool, plain),
    VARNEL_TOP(allowLan, bool, asBool, plain),
    VARNEL_TOP(unifiedDelay, bool, asBool, plain),
    VARNEL_TOP(findProcessMode, FindProcessMode, asEnum<FindProcessMode>, enumVariant),
    VARNEL_TOP(tcpConcurrent, bool, asBool, plain),
    VARNEL_TOP(geodataLoader, GeodataLoader, asEnum<GeodataLoader>, enumVariant),
    VARNEL_TOP(externalController, ExternalControllerStatus, asEnum<ExternalControllerStatus>, enumVariant),
    VARNEL_TOP(mixedPort, qint64, asWhole, plain),
    VARNEL_TOP(port, qint64, asWhole, plain),
    VARNEL_TOP(socksPort, qint64, asWhole, plain),
    VARNEL_TOP(redirPort, qint64, asWhole, plain),
    VARNEL_TOP(tproxyPort, qint64, asWhole, plain),
    VARNEL_TOP(geoAutoUpdate, bool, asBool, plain),
    VARNEL_TOP(geoUpdateInterval, qint64, asWhole, plain),
    VARNEL_DNS(enable, bool, asBool, plain),
    VARNEL_DNS(listen, QString, asText, plain),
    VARNEL_DNS(preferH3, bool, asBool, plain),
    VARNEL_DNS(useHosts, bool, asBool, plain),
    VARNEL_DNS(useSystemHosts, bool, asBool, plain),
    VARNEL_DNS(respectRules, bool, asBool, plain),
    VARNEL_DNS(ipv6, bool, asBool, plain),
    VARNEL_DNS(defaultNameserver, QStringList, asList, listVariant),
    VARNEL_DNS(enhancedMode, DnsMode, asEnum<DnsMode>, enumVariant),
    VARNEL_DNS(fakeIpRange, QString, asText, plain),
    VARNEL_DNS(fakeIpFilter, QStringList, asList, listVariant),
    VARNEL_DNS(nameserverPolicy, TextMap, asMap, mapVariant),
    VARNEL_DNS(nameserver, QStringList, asList, listVariant),
    VARNEL_DNS(fallback, QStringList, asList, listVariant),
    VARNEL_DNS(proxyServerNameserver, QStringList, asList, listVariant),
    VARNEL_FILTER(geoip, bool, asBool, plain),
    VARNEL_FILTER(geoipCode, QString, asText, plain),
    VARNEL_FILTER(geosite, QStringList, asList, listVariant),
    VARNEL_FILTER(ipcidr, QStringList, asList, listVariant),
    VARNEL_FILTER(domain, QStringList, asList, listVariant),
    VARNEL_GEO(mmdb),
    VARNEL_GEO(asn),
    VARNEL_GEO(geoip),
    VARNEL_GEO(geosite),
};

#undef VARNEL_TOP
#undef VARNEL_DNS
#undef VARNEL_FILTER
#undef VARNEL_GEO

// A linear search with an exact, case-sensitive match. The result points into the static table, so
// it stays valid; it is null for an unknown name.
const PatchField* patchField(const QString& name) {
    for (const PatchField& f : kPatchFields) {
        if (name == QLatin1String(f.name)) {
            return &f;
        }
    }
    return nullptr;
}

// The fields held outside the configuration record. Each of these names is also needed in
// fieldSection and fieldNames, and in its record's read and write functions if it has one.
const QString kTestUrl = QStringLiteral("app.testUrl");
const QString kAppendSystemDns = QStringLiteral("network.appendSystemDns");
const QString kOverrideDns = QStringLiteral("overrideDns");

} // namespace

std::optional<FieldSection> fieldSection(const QString& field) {
    // "dns.listen" is found in the table and gives patch, "app.testUrl" gives appSetting, and an
    // empty or misspelt name falls through to none, on which ConfigFacade writes nothing and
    // ConfigField warns.
    if (patchField(field)) {
        return FieldSection::patch;
    }
    if (field == kTestUrl) {
        return FieldSection::appSetting;
    }
    if (field == kAppendSystemDns) {
        return FieldSection::network;
    }
    if (field == kOverrideDns) {
        return FieldSection::overrideDns;
    }
    return std::nullopt;
}

// Table order first, then the three names kept outside it.
QStringList fieldNames() {
    QStringList out;
    for (const PatchField& f : kPatchFields) {
        out << QString::fromLatin1(f.name);
    }
    out << kTestUrl << kAppendSystemDns << kOverrideDns;
    return out;
}

QVariant readPatchField(const KestrixConfig& config, const QString& field) {
    const PatchField* f = patchField(field);
    // Invalid means there is no such field; a user agent that is merely unset reads as null
    // instead.
    return f ? f->read(config) : QVariant();
}

QVariant readAppSettingField(const AppSettingProps& settings, const QString& field) {
    // The name is checked although callers choose the section first, so a name from another
    // section reads as invalid and not as the test address.
    return field == kTestUrl ? QVariant(settings.testUrl) : QVariant();
}

QVariant readNetworkField(const NetworkProps& settings, const QString& field) {
    return field == kAppendSystemDns ? QVariant(settings.appendSystemDns) : QVariant();
}

// None has two causes that the caller cannot tell apart: an unknown name, or a value its converter
// refused. In both cases nothing is to be written.
std::optional<KestrixConfig> writePatchField(const KestrixConfig& config, const QString& field,
                                             const QVariant& value) {
    const PatchField* f = patchField(field);
    return f ? f->write(config, value) : std::nullopt;
}

std::optional<AppSettingProps> writeAppSettingField(const AppSettingProps& settings, const QString& field,
                                                    const QVariant& value) {
    // The text is stored as given, without trimming, and an empty one is accepted.
    const std::optional<QString> text = asText(value);
    if (field != kTestUrl || !text) {
        return std::nullopt;
    }
    return settings.copyWith({.testUrl = *text});
}

std::optional<NetworkProps> writeNetworkField(const NetworkProps& settings, const QString& field,
                                              const QVariant& value) {
    // Needs a real boolean, as asBool refuses numbers and text.
    const std::optional<bool> flag = asBool(value);
    if (field != kAppendSystemDns || !flag) {
        return std::nullopt;
    }
    return settings.copyWith({.appendSystemDns = *flag});
}

KestrixConfig withPorts(const KestrixConfig& config, qint64 mixedPort, qint64 port, qint64 socksPort,
                        qint64 redirPort, qint64 tproxyPort) {
    // Designated initializers must follow the order in which the members are declared, which is
    // why socksPort stands before port here while the parameters run the other way. Each value is
    // bound by name, so none is swapped.
    return config.copyWith({.mixedPort = mixedPort,
                            .socksPort = socksPort,
                            .port = port,
                            .redirPort = redirPort,
                            .tproxyPort = tproxyPort});
}

KestrixConfig withDefaultDns(const KestrixConfig& config) {
    // Replaces the whole dns part, its fallback filter included. Top-level fields such as hosts
    // and ipv6 lie outside it and stay.
    return config.copyWith({.dns = Dns()});
}

std::optional<QString> geoUrl(const GeoXUrl& urls, const QString& key) {
    // The JSON form lets a key known only at run time pick the member, without a chain of
    // comparisons.
    const Json json = urls.toJson();
    const std::string k = key.toStdString();
    // The key is looked for before it is subscripted, because a const JSON object must not be
    // indexed with a key it lacks.
    if (!json.contains(k) || !json[k].is_string()) {
        return std::nullopt;
    }
    return QString::fromStdString(json[k].get<std::string>());
}

std::optional<KestrixConfig> withGeoUrl(const KestrixConfig& config, const QString& key, const QString& url) {
    // Assigning to a missing key would add it to the JSON object, so a key that geoUrl cannot read
    // is refused first.
    if (!geoUrl(config.geoXUrl, key)) {
        return std::nullopt;
    }
    // A changeable copy of the JSON form: one entry is replaced, the others go back through
    // fromJson with the values they had.
    Json json = config.geoXUrl.toJson();
    json[key.toStdString()] = url.toStdString();
    return config.copyWith({.geoXUrl = GeoXUrl::fromJson(json)});
}

// Accepts blanks around the number, one optional sign and decimal digits: " 7890 " gives 7890 and
// "-5" gives -5, while "1e3", "0x1F" and "7 890" give none.
std::optional<qint64> parseWholeNumber(const QString& text) {
    const QString t = text.trimmed();
    qsizetype i = 0;
    // Skips one sign at most; in "+-5" the second sign then fails the digit check.
    if (i < t.size() && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-'))) {
        ++i;
    }
    // Covers both the empty text and a sign with nothing after it.
    if (i == t.size()) {
        return std::nullopt;
    }
    for (qsizetype j = i; j < t.size(); ++j) {
        // Compares with ASCII digits, so digits of other scripts are refused too.
        if (t[j] < QLatin1Char('0') || t[j] > QLatin1Char('9')) {
            return std::nullopt;
        }
    }
    // After the checks above only the size can still fail: 9223372036854775807 is accepted, one
    // more overflows and gives none.
    bool ok = false;
    const qint64 value = t.toLongLong(&ok, 10);
    if (!ok) {
        return std::nullopt;
    }
    return value;
}

} // namespace varnel::ui::config
