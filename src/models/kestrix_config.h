#pragma once
// The client's own share of the core configuration (`KestrixConfig`) with its sections: TUN, DNS
// with its fallback filter, geo-data addresses and proxy-group entries. JSON keys are the kebab-case
// keys of the configuration format. The TUN, DNS and geo-data sections have tolerant readers: an
// unreadable section becomes its whole default instead of failing the settings document.

#include <QString>
#include <QStringList>

#include <optional>

#include "common/enums.h"
#include "models/json.h"
#include "models/record.h"

namespace varnel {

// Defaults that are settings of the build: public resolvers, domains and geo-data addresses.
namespace config_defaults {
QString geoMmdbUrl();
QString geoAsnUrl();
QString geoIpUrl();
QString geoSiteUrl();
QStringList defaultNameserver();
QStringList fakeIpFilter();
TextMap nameserverPolicy();
QStringList nameserver();
QStringList fallback();
QStringList proxyServerNameserver();
QStringList fallbackDomain();
} // namespace config_defaults

// Download addresses of the four geo-data files. No copy-with: change one address through the JSON
// form and read it back.
struct GeoXUrl {
    QString mmdb = config_defaults::geoMmdbUrl();
    QString asn = config_defaults::geoAsnUrl();
    QString geoip = config_defaults::geoIpUrl();
    QString geosite = config_defaults::geoSiteUrl();

    static GeoXUrl fromJson(const Json& json);
    // The default record when the value is null or cannot be read in any way.
    static GeoXUrl safeFormJson(const Json& json);
    Json toJson() const;

    VARNEL_RECORD(GeoXUrl, mmdb, asn, geoip, geosite)
};

struct Tun {
    bool enable = false;
    QString device = QStringLiteral("Varnel");
    bool autoRoute = false;
    TunStack stack = TunStack::mixed;
    QStringList dnsHijack = {QStringLiteral("any:53")};
    QStringList routeAddress;

    struct Changes {
        std::optional<bool> enable;
        std::optional<QString> device;
        std::optional<bool> autoRoute;
        std::optional<TunStack> stack;
        std::optional<QStringList> dnsHijack;
        std::optional<QStringList> routeAddress;
    };
    Tun copyWith(const Changes& changes) const;

    static Tun fromJson(const Json& json);
    // The default section when the value is null or anything inside cannot be read.
    static Tun safeFormJson(const Json& json);
    Json toJson() const;

    // The section the core really gets: automatic routing, no route addresses. The route mode does
    // not change the result on this platform.
    Tun getRealTun(RouteMode routeMode) const;

    VARNEL_RECORD(Tun, enable, device, autoRoute, stack, dnsHijack, routeAddress)
};

struct FallbackFilter {
    bool geoip = true;
    QString geoipCode = QStringLiteral("CN");
    QStringList geosite = {QStringLiteral("gfw")};
    QStringList ipcidr = {QStringLiteral("240.0.0.0/4")};
    QStringList domain = config_defaults::fallbackDomain();

    struct Changes {
        std::optional<bool> geoip;
        std::optional<QString> geoipCode;
        std::optional<QStringList> geosite;
        std::optional<QStringList> ipcidr;
        std::optional<QStringList> domain;
    };
    FallbackFilter copyWith(const Changes& changes) const;

    static FallbackFilter fromJson(const Json& json);
    Json toJson() const;

    VARNEL_RECORD(FallbackFilter, geoip, geoipCode, geosite, ipcidr, domain)
};

struct Dns {
    bool enable = true;
    QString listen = QStringLiteral("0.0.0.0:1053");
    bool preferH3 = false;
    bool useHosts = true;
    bool useSystemHosts = true;
    bool respectRules = false;
    bool ipv6 = false;
    QStringList defaultNameserver = config_defaults::defaultNameserver();
    DnsMode enhancedMode = DnsMode::fakeIp;
    QString fakeIpRange = QStringLiteral("198.18.0.1/16");
    QStringList fakeIpFilter = config_defaults::fakeIpFilter();
    TextMap nameserverPolicy = config_defaults::nameserverPolicy();
    QStringList nameserver = config_defaults::nameserver();
    QStringList fallback = config_defaults::fallback();
    QStringList proxyServerNameserver = config_defaults::proxyServerNameserver();
    FallbackFilter fallbackFilter;

    // The fifteen plain fields; the fallback filter changes through copyWithFallbackFilter.
    struct Changes {
        std::optional<bool> enable;
        std::optional<QString> listen;
        std::optional<bool> preferH3;
        std::optional<bool> useHosts;
        std::optional<bool> useSystemHosts;
        std::optional<bool> respectRules;
        std::optional<bool> ipv6;
        std::optional<QStringList> defaultNameserver;
        std::optional<DnsMode> enhancedMode;
        std::optional<QString> fakeIpRange;
        std::optional<QStringList> fakeIpFilter;
        std::optional<TextMap> nameserverPolicy;
        std::optional<QStringList> nameserver;
        std::optional<QStringList> fallback;
        std::optional<QStringList> proxyServerNameserver;
    };
    Dns copyWith(const Changes& changes) const;
    Dns copyWithFallbackFilter(const FallbackFilter::Changes& changes) const;

    static Dns fromJson(const Json& json);
    // The default section when the value is null or anything inside (the filter included) fails.
    static Dns safeDnsFromJson(const Json& json);
    Json toJson() const;

    VARNEL_RECORD(Dns, enable, listen, preferH3, useHosts, useSystemHosts, respectRules, ipv6,
                  defaultNameserver, enhancedMode, fakeIpRange, fakeIpFilter, nameserverPolicy, nameserver,
                  fallback, proxyServerNameserver, fallbackFilter)
};

// One entry of "proxy-groups". The client never builds these; it carries what a stored document
// brought and writes it back unchanged.
struct ProxyGroup {
    QString name;
    GroupType type = GroupType::Selector;
    std::optional<QStringList> proxies;
    std::optional<QStringList> use;
    std::optional<qint64> interval;
    std::optional<bool> lazy;
    std::optional<QString> url;
    std::optional<qint64> timeout;
    std::optional<qint64> maxFailedTimes;
    std::optional<QString> filter;
    std::optional<QString> excludeFilter;
    std::optional<QString> excludeType;
    std::optional<JsonValue> expectedStatus; // any JSON value, kept as read
    std::optional<bool> hidden;
    std::optional<QString> icon;

    static ProxyGroup fromJson(const Json& json);
    Json toJson() const;

    VARNEL_RECORD(ProxyGroup, name, type, proxies, use, interval, lazy, url, timeout, maxFailedTimes, filter,
                  excludeFilter, excludeType, expectedStatus, hidden, icon)
};

// The group type of a configuration keyword ("select", "url-test", ...); any other text throws.
GroupType parseProfileType(const QString& keyword);

struct KestrixConfig {
    qint64 mixedPort = 7890;
    qint64 socksPort = 0;
    qint64 port = 0;
    qint64 redirPort = 0;
    qint64 tproxyPort = 0;
    Mode mode = Mode::rule;
    bool allowLan = false;
    LogLevel logLevel = LogLevel::error;
    bool ipv6 = false;
    FindProcessMode findProcessMode = FindProcessMode::always;
    qint64 keepAliveInterval = 30; // seconds
    bool unifiedDelay = true;
    bool tcpConcurrent = true;
    Tun tun;
    Dns dns;
    GeoXUrl geoXUrl;
    bool geoAutoUpdate = true;
    qint64 geoUpdateInterval = 24; // hours
    GeodataLoader geodataLoader = GeodataLoader::memconservative;
    QList<ProxyGroup> proxyGroups;
    QStringList rule;
    std::optional<QString> globalUa; // none: the client's own user agent is used
    ExternalControllerStatus externalController = ExternalControllerStatus::close;
    TextMap hosts;

    // Every field but the two lists nothing replaces. An unset member keeps the field; `globalUa`
    // alone can be cleared: `.globalUa = std::optional<QString>()` sets it to none.
    struct Changes {
        std::optional<qint64> mixedPort;
        std::optional<qint64> socksPort;
        std::optional<qint64> port;
        std::optional<qint64> redirPort;
        std::optional<qint64> tproxyPort;
        std::optional<Mode> mode;
        std::optional<bool> allowLan;
        std::optional<LogLevel> logLevel;
        std::optional<bool> ipv6;
        std::optional<FindProcessMode> findProcessMode;
        std::optional<qint64> keepAliveInterval;
        std::optional<bool> unifiedDelay;
        std::optional<bool> tcpConcurrent;
        std::optional<Tun> tun;
        std::optional<Dns> dns;
        std::optional<GeoXUrl> geoXUrl;
        std::optional<bool> geoAutoUpdate;
        std::optional<qint64> geoUpdateInterval;
        std::optional<GeodataLoader> geodataLoader;
        std::optional<std::optional<QString>> globalUa;
        std::optional<ExternalControllerStatus> externalController;
        std::optional<TextMap> hosts;
    };
    KestrixConfig copyWith(const Changes& changes) const;
    // Nested copies: change one field of one section and keep everything else.
    KestrixConfig copyWithTun(const Tun::Changes& changes) const;
    KestrixConfig copyWithDns(const Dns::Changes& changes) const;
    KestrixConfig copyWithFallbackFilter(const FallbackFilter::Changes& changes) const;

    static KestrixConfig fromJson(const Json& json);
    Json toJson() const;

    VARNEL_RECORD(KestrixConfig, mixedPort, socksPort, port, redirPort, tproxyPort, mode, allowLan, logLevel,
                  ipv6, findProcessMode, keepAliveInterval, unifiedDelay, tcpConcurrent, tun, dns, geoXUrl,
                  geoAutoUpdate, geoUpdateInterval, geodataLoader, proxyGroups, rule, globalUa,
                  externalController, hosts)
};

// The one default patch: the value of a new settings document, of a container without a seed, of
// the resets of the settings screens and the text of the placeholder profile.
const KestrixConfig& defaultKestrixConfig();

} // namespace varnel
