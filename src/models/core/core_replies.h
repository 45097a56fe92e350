#pragma once
// The reply records the client reads from core operations. A required key that is missing or of the
// wrong JSON type makes fromJson throw JsonReadError.

#include <QString>
#include <QStringList>

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <QDateTime>

#include "models/json.h"
#include "models/profile.h"
#include "models/record.h"

namespace varnel {

// One delay-test result: the reply of "asyncTestDelay" and the data of a "delay" event.
struct Delay {
    QString name;
    QString url;
    // Milliseconds; -1 when the test failed; none when not given. 64-bit like every integer of the
    // protocol, so that a large value is kept as the core wrote it.
    std::optional<qint64> value;

    static Delay fromJson(const Json& json);
    Json toJson() const;

    VARNEL_RECORD(Delay, name, url, value)
};

// The reply of "getProxies": every proxy and group by name, and all names in the core's order.
// Copies share the (immutable) content, so handing it to a worker costs nothing; lookups by name
// are logarithmic, which the group computation over large profiles needs.
class ProxiesData {
public:
    using ProxyMap = std::map<std::string, Json, std::less<>>;

    ProxiesData();
    ProxiesData(ProxyMap proxies, QStringList all);

    static ProxiesData fromJson(const Json& json);
    static ProxiesData fromJson(Json&& json); // takes the proxy objects over without copying them
    Json toJson() const;

    const ProxyMap& proxies() const { return m_data->proxies; }
    const QStringList& all() const { return m_data->all; }
    // The core's object for a name, or nullptr.
    const Json* proxy(std::string_view name) const;

    QString toString() const;
    std::size_t hash(std::size_t seed = 0) const;
    bool operator==(const ProxiesData& other) const;
    friend std::size_t qHash(const ProxiesData& data, std::size_t seed = 0) { return data.hash(seed); }

private:
    struct Data {
        ProxyMap proxies;
        QStringList all;
    };
    std::shared_ptr<const Data> m_data;
};

// A proxy or rule provider of the running configuration: the items of "getExternalProviders" and
// the reply of "getExternalProvider".
struct ExternalProvider {
    QString name;
    QString type;                                     // the provider kind as the core names it
    std::optional<QString> path;                      // the provider's file
    qint64 count = 0;                                 // number of entries
    std::optional<SubscriptionInfo> subscriptionInfo; // "subscription-info", capitalised keys
    QString vehicleType;                              // how the provider is fetched
    QDateTime updateAt;                               // ISO 8601

    // Throws JsonReadError on a missing required key or an "update-at" that is not a date-time.
    static ExternalProvider fromJson(const Json& json);
    Json toJson() const;

    VARNEL_RECORD(ExternalProvider, name, type, path, count, subscriptionInfo, vehicleType, updateAt)
};

// The subscription figures of a provider as the core writes them ("Upload", "Download", "Total",
// "Expire"); none for a missing object.
std::optional<SubscriptionInfo> subscriptionInfoFormCore(const Json* map);

namespace ExternalProviderExt {
// The key of the provider's busy flag while it updates: "provider_" and the name.
QString updatingKey(const ExternalProvider& provider);
} // namespace ExternalProviderExt

// The reply of "getCoreVersion". Only read; texts are trimmed, a missing key gives the empty text.
struct CoreVersionInfo {
    QString version;
    QString buildTime;

    static CoreVersionInfo fromJson(const Json& json);
};

} // namespace varnel
