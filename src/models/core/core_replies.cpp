/*
 * Reads core replies into records and writes them back as JSON. Delay and ExternalProvider take
 * their shared record functions from VARNEL_RECORD_IMPL, while ProxiesData defines comparison,
 * hashing and text itself because its content sits behind a shared pointer. The parsers check the
 * shape of a reply before they build the result, and the moving ProxiesData parser relies on that
 * order because it empties the tree it reads.
 */
#include "models/core/core_replies.h"

#include <QRegularExpression>

#include <utility>

#include "models/record_impl.h"

namespace varnel {

VARNEL_RECORD_IMPL(Delay)
VARNEL_RECORD_IMPL(ExternalProvider)

namespace {
// Text form of a JSON value inside a record's text: texts as they are, anything else as JSON.
QString jsonText(const Json& v) {
    return v.is_string() ? QString::fromStdString(v.get_ref<const std::string&>())
                         : QString::fromStdString(v.dump());
}
} // namespace

// ---- Delay ---------------------------------------------------------------------------------------

Delay Delay::fromJson(const Json& json) {
    const Json& obj = json::requireObject(json, "Delay");
    Delay d;
    d.name = json::requireText(obj, "name");
    d.url = json::requireText(obj, "url");
    // Without a value the optional stays empty, which keeps "not given" apart from a measured 0
    // and from the -1 of a failed test. toJson writes the empty case as null.
    if (auto v = json::getOptInt(obj, "value")) {
        d.value = *v;
    }
    return d;
}

Json Delay::toJson() const {
    Json j = Json::object();
    j["name"] = name;
    j["url"] = url;
    j["value"] = value ? Json(*value) : Json(nullptr);
    return j;
}

// ---- ProxiesData ---------------------------------------------------------------------------------

ProxiesData::ProxiesData() : m_data(std::make_shared<const Data>()) {}

ProxiesData::ProxiesData(ProxyMap proxies, QStringList all)
    : m_data(std::make_shared<const Data>(Data{std::move(proxies), std::move(all)})) {}

namespace {
QStringList readAll(const Json& obj) {
    const Json* all = json::field(obj, "all");
    if (!all) {
        json::failMissing("all");
    }
    return json::toTextList(*all, "all");
}

// The returned reference points into obj and lives only as long as that tree.
const Json& requireProxies(const Json& obj) {
    const Json* proxies = json::field(obj, "proxies");
    if (!proxies) {
        json::failMissing("proxies");
    }
    if (!proxies->is_object()) {
        json::fail("proxies", "an object", *proxies);
    }
    return *proxies;
}
} // namespace

ProxiesData ProxiesData::fromJson(const Json& json) {
    const Json& obj = json::requireObject(json, "ProxiesData");
    const Json& proxies = requireProxies(obj);
    QStringList all = readAll(obj);
    ProxyMap map;
    // The map sorts by name, so the order the core sent survives only in the "all" list.
    for (auto it = proxies.begin(); it != proxies.end(); ++it) {
        map.insert_or_assign(it.key(), it.value());
    }
    return ProxiesData(std::move(map), std::move(all));
}

ProxiesData ProxiesData::fromJson(Json&& json) {
    const Json& obj = json::requireObject(json, "ProxiesData");
    // Called for its checks alone: operator[] below would insert a null for a missing key, and
    // get_ref needs an object.
    requireProxies(obj);
    QStringList all = readAll(obj);
    Json& proxies = json["proxies"];
    ProxyMap map;
    auto& entries = proxies.get_ref<Json::object_t&>();
    for (auto& entry : entries) {
        // The key is const inside the entry and is copied; only the value is moved, leaving the
        // caller's tree with emptied proxies.
        map.insert_or_assign(entry.first, std::move(entry.second));
    }
    return ProxiesData(std::move(map), std::move(all));
}

Json ProxiesData::toJson() const {
    Json proxies = Json::object();
    // The cast reaches the vector beneath the ordered object. Going through operator[] would
    // compare each new key with those already stored, about 500,000 comparisons for 1,000 proxies.
    auto& entries = proxies.get_ref<Json::object_t&>();
    for (const auto& [name, value] : m_data->proxies) {
        // Keys of a std::map are unique: append without the ordered map's linear duplicate check.
        static_cast<std::vector<std::pair<const std::string, Json>>&>(entries).emplace_back(name, value);
    }
    Json j = Json::object();
    j["proxies"] = std::move(proxies);
    j["all"] = json::textList(m_data->all);
    return j;
}

const Json* ProxiesData::proxy(std::string_view name) const {
    // The map's transparent comparator allows a search by string_view without building a
    // std::string. The pointer found stays valid while some copy still shares this Data.
    auto it = m_data->proxies.find(name);
    return it == m_data->proxies.end() ? nullptr : &it->second;
}

QString ProxiesData::toString() const {
    QString proxies = QStringLiteral("{");
    bool first = true;
    for (const auto& [name, value] : m_data->proxies) {
        if (!first) {
            proxies += QStringLiteral(", ");
        }
        first = false;
        proxies += QString::fromStdString(name) + QStringLiteral(": ") + jsonText(value);
    }
    proxies += QLatin1Char('}');
    // The two-argument arg() fills both places in one pass, so a "%2" inside a proxy name is left
    // as it is.
    return QStringLiteral("ProxiesData(proxies: %1, all: [%2])")
        .arg(proxies, m_data->all.join(QStringLiteral(", ")));
}

// Walks the same parts that operator== compares, so equal objects hash alike: the map yields its
// names sorted whatever the insertion order, while the order of "all" counts.
std::size_t ProxiesData::hash(std::size_t seed) const {
    using record_detail::combine;
    std::size_t h = combine(seed, 0x50726f78U);
    for (const auto& [name, value] : m_data->proxies) {
        h = combine(h, std::hash<std::string>{}(name));
        h = jsonDeepHash(value, h);
    }
    for (const auto& name : m_data->all) {
        h = combine(h, qHash(name));
    }
    return h;
}

bool ProxiesData::operator==(const ProxiesData& other) const {
    // Copies share one Data, so this settles the common case without a deep comparison.
    if (m_data == other.m_data) {
        return true;
    }
    // Equal sizes are required before the loop below, which tests only a against its end while b
    // advances with it.
    if (m_data->all != other.m_data->all || m_data->proxies.size() != other.m_data->proxies.size()) {
        return false;
    }
    // Both maps are sorted by name, so equal maps hold the same name at each step and no lookup is
    // needed.
    auto a = m_data->proxies.begin();
    auto b = other.m_data->proxies.begin();
    for (; a != m_data->proxies.end(); ++a, ++b) {
        if (a->first != b->first || !jsonDeepEquals(a->second, b->second)) {
            return false;
        }
    }
    return true;
}

// ---- ExternalProvider ----------------------------------------------------------------------------

namespace {
// Tries the stricter reading first and returns an invalid QDateTime when every attempt fails; the
// caller has to check.
QDateTime parseIsoDateTime(const QString& text) {
    QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!t.isValid()) {
        t = QDateTime::fromString(text, Qt::ISODate);
    }
    if (!t.isValid()) {
        // The core writes fractions of up to nine digits; Qt reads at most milliseconds.
        static const QRegularExpression fraction(QStringLiteral("\\.(\\d{3})\\d+"));
        // Keeps three fraction digits and drops the rest without rounding: "10:00:00.123987654Z"
        // becomes "10:00:00.123Z". The zone suffix is not touched.
        QString cut = text;
        cut.replace(fraction, QStringLiteral(".\\1"));
        t = QDateTime::fromString(cut, Qt::ISODateWithMs);
    }
    return t;
}
} // namespace

// A null pointer and a JSON null both mean no subscription. An object with only "Upload": 5 still
// gives a record, with 0 for the other three figures.
std::optional<SubscriptionInfo> subscriptionInfoFormCore(const Json* map) {
    if (!map || map->is_null()) {
        return std::nullopt;
    }
    const Json& obj = json::requireObject(*map, "subscription-info");
    return SubscriptionInfo{.upload = json::getInt(obj, "Upload", 0),
                            .download = json::getInt(obj, "Download", 0),
                            .total = json::getInt(obj, "Total", 0),
                            .expire = json::getInt(obj, "Expire", 0)};
}

ExternalProvider ExternalProvider::fromJson(const Json& json) {
    const Json& obj = json::requireObject(json, "ExternalProvider");
    ExternalProvider p;
    p.name = json::requireText(obj, "name");
    p.type = json::requireText(obj, "type");
    p.path = json::getOptText(obj, "path");
    p.count = json::requireInt(obj, "count");
    p.subscriptionInfo = subscriptionInfoFormCore(json::field(obj, "subscription-info"));
    p.vehicleType = json::requireText(obj, "vehicle-type");
    // The text is kept so that the exception can quote what was received.
    const QString updateAt = json::requireText(obj, "update-at");
    p.updateAt = parseIsoDateTime(updateAt);
    if (!p.updateAt.isValid()) {
        throw JsonReadError("update-at: not a date-time: " + updateAt.toStdString());
    }
    return p;
}

Json ExternalProvider::toJson() const {
    Json j = Json::object();
    j["name"] = name;
    j["type"] = type;
    j["path"] = path ? Json(*path) : Json(nullptr);
    j["count"] = count;
    j["subscription-info"] = subscriptionInfo ? subscriptionInfo->toJson() : Json(nullptr);
    j["vehicle-type"] = vehicleType;
    // This format writes three fraction digits even for a whole second, as in "10:00:00.000".
    j["update-at"] = updateAt.toString(Qt::ISODateWithMs);
    return j;
}

// Built from the name alone, so the key stays the same when an update changes the count or the
// date.
QString ExternalProviderExt::updatingKey(const ExternalProvider& provider) {
    return QStringLiteral("provider_") + provider.name;
}

// ---- CoreVersionInfo -----------------------------------------------------------------------------

CoreVersionInfo CoreVersionInfo::fromJson(const Json& json) {
    const Json& obj = json::requireObject(json, "CoreVersionInfo");
    CoreVersionInfo info;
    // Trimming removes outer whitespace including line breaks: " 1.2\n" becomes "1.2".
    info.version = json::getText(obj, "version").trimmed();
    info.buildTime = json::getText(obj, "build-time").trimmed();
    return info;
}

} // namespace varnel
