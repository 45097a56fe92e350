/*
 * Defines default values, JSON forms and changed copies for the client's configuration records.
 * Reading starts at KestrixConfig::fromJson, which reads plain fields strictly, builds the proxy
 * groups one by one, and passes the tun, dns and geox-url sections to readers that fall back to a
 * default section when the content is bad. toJson walks the same tree with the same keys. The copy
 * methods leave their source alone and return a new value; nested changes are delegated down the
 * tree, so one to the fallback filter passes through Dns.
 */
#include "models/kestrix_config.h"

#include "models/record_impl.h"

namespace varnel {

namespace config_defaults {

namespace {
// One public geo-data collection; every file comes from its latest release.
const QString kGeoRelease = QStringLiteral("https://github.com/Loyalsoldier/geoip/releases/latest/download/");
// Shared by nameserverPolicy, nameserver and proxyServerNameserver, so a change here reaches all
// three defaults.
const QString kDohFirst = QStringLiteral("https://doh.pub/dns-query");
const QString kDohSecond = QStringLiteral("https://dns.alidns.com/dns-query");
} // namespace

QString geoMmdbUrl() {
    // The base already ends in a slash, so the file name is appended without one.
    return kGeoRelease + QStringLiteral("geoip.metadb");
}
QString geoAsnUrl() {
    return kGeoRelease + QStringLiteral("GeoLite2-ASN.mmdb");
}
QString geoIpUrl() {
    return kGeoRelease + QStringLiteral("geoip.dat");
}
QString geoSiteUrl() {
    return kGeoRelease + QStringLiteral("geosite.dat");
}
QStringList defaultNameserver() {
    return {QStringLiteral("223.5.5.5")};
}
QStringList fakeIpFilter() {
    return {QStringLiteral("*.lan"), QStringLiteral("time.windows.com")};
}
TextMap nameserverPolicy() {
    return {{QStringLiteral("www.baidu.com"), QStringLiteral("114.114.114.114")},
            {QStringLiteral("+.internal.crop.com"), QStringLiteral("10.0.0.1")},
            {QStringLiteral("geosite:cn"), kDohFirst}};
}
QStringList nameserver() {
    return {kDohFirst, kDohSecond};
}
QStringList fallback() {
    return {QStringLiteral("tls://8.8.4.4"), QStringLiteral("tls://1.1.1.1")};
}
QStringList proxyServerNameserver() {
    return {kDohFirst};
}
QStringList fallbackDomain() {
    return {QStringLiteral("+.google.com"), QStringLiteral("+.facebook.com"),
            QStringLiteral("+.youtube.com")};
}

} // namespace config_defaults

namespace {

// The test is for presence, so false, 0 and an empty list are real changes. T is deduced from both
// arguments, so the field and the content of the optional must have exactly the same type.
template <typename T> void apply(T& field, const std::optional<T>& change) {
    if (change) {
        field = *change;
    }
}

} // namespace

// ---- GeoXUrl ---------------------------------------------------------------------------------------

GeoXUrl GeoXUrl::fromJson(const Json& json) {
    json::requireObject(json, "geox-url");
    // A default-built value supplies the fallback for each missing or null key, so the reader
    // repeats no default itself.
    const GeoXUrl d;
    // Designated initialisers have to follow the declaration order of the members. Reordering the
    // struct means reordering this list too, and the same goes for the other readers here.
    return GeoXUrl{
        .mmdb = json::getText(json, "mmdb", d.mmdb),
        .asn = json::getText(json, "asn", d.asn),
        .geoip = json::getText(json, "geoip", d.geoip),
        .geosite = json::getText(json, "geosite", d.geosite),
    };
}

// The fallback is all or nothing: {"mmdb": 5, "asn": "x"} throws on mmdb, and the result is the
// default object, with the given asn dropped too.
GeoXUrl GeoXUrl::safeFormJson(const Json& json) {
    return json::readOr(json, &GeoXUrl::fromJson, GeoXUrl{});
}

Json GeoXUrl::toJson() const {
    // A list whose elements are all pairs starting with a string becomes a JSON object, with its
    // keys in the order listed. The QString members convert through the adl_serializer in json.h.
    return Json{{"mmdb", mmdb}, {"asn", asn}, {"geoip", geoip}, {"geosite", geosite}};
}

VARNEL_RECORD_IMPL(GeoXUrl)

// ---- Tun -------------------------------------------------------------------------------------------

Tun Tun::copyWith(const Changes& c) const {
    Tun r = *this;
    apply(r.enable, c.enable);
    apply(r.device, c.device);
    apply(r.autoRoute, c.autoRoute);
    apply(r.stack, c.stack);
    apply(r.dnsHijack, c.dnsHijack);
    apply(r.routeAddress, c.routeAddress);
    return r;
}

Tun Tun::fromJson(const Json& json) {
    json::requireObject(json, "tun");
    const Tun d;
    return Tun{
        .enable = json::getBool(json, "enable", d.enable),
        .device = json::getText(json, "device", d.device),
        .autoRoute = json::getBool(json, "auto-route", d.autoRoute),
        .stack = json::getEnum(json, "stack", d.stack),
        .dnsHijack = json::getTextList(json, "dns-hijack", d.dnsHijack),
        .routeAddress = json::getTextList(json, "route-address", d.routeAddress),
    };
}

Tun Tun::safeFormJson(const Json& json) {
    return json::readOr(json, &Tun::fromJson, Tun{});
}

// These keys must match those in fromJson. A missing key quietly gives the default, so renaming
// one on a single side would lose the stored value without an error.
Json Tun::toJson() const {
    return Json{{"enable", enable},
                {"device", device},
                {"auto-route", autoRoute},
                {"stack", json::enumJson(stack)},
                {"dns-hijack", json::textList(dnsHijack)},
                {"route-address", json::textList(routeAddress)}};
}

Tun Tun::getRealTun(RouteMode) const {
    // An empty list that is present clears routeAddress, whereas leaving it out of the changes
    // would keep the current addresses. enable, device, stack and dnsHijack carry over from this
    // object.
    return copyWith({.autoRoute = true, .routeAddress = QStringList()});
}

VARNEL_RECORD_IMPL(Tun)

// ---- FallbackFilter --------------------------------------------------------------------------------

FallbackFilter FallbackFilter::copyWith(const Changes& c) const {
    FallbackFilter r = *this;
    apply(r.geoip, c.geoip);
    apply(r.geoipCode, c.geoipCode);
    apply(r.geosite, c.geosite);
    apply(r.ipcidr, c.ipcidr);
    apply(r.domain, c.domain);
    return r;
}

FallbackFilter FallbackFilter::fromJson(const Json& json) {
    json::requireObject(json, "fallback-filter");
    const FallbackFilter d;
    return FallbackFilter{
        .geoip = json::getBool(json, "geoip", d.geoip),
        .geoipCode = json::getText(json, "geoip-code", d.geoipCode),
        .geosite = json::getTextList(json, "geosite", d.geosite),
        .ipcidr = json::getTextList(json, "ipcidr", d.ipcidr),
        .domain = json::getTextList(json, "domain", d.domain),
    };
}

Json FallbackFilter::toJson() const {
    return Json{{"geoip", geoip},
                {"geoip-code", geoipCode},
                {"geosite", json::textList(geosite)},
                {"ipcidr", json::textList(ipcidr)},
                {"domain", json::textList(domain)}};
}

VARNEL_RECORD_IMPL(FallbackFilter)

// ---- Dns -------------------------------------------------------------------------------------------

Dns Dns::copyWith(const Changes& c) const {
    // fallbackFilter carries over unchanged here; copyWithFallbackFilter is the method that
    // patches it.
    Dns r = *this;
    apply(r.enable, c.enable);
    apply(r.listen, c.listen);
    apply(r.preferH3, c.preferH3);
    apply(r.useHosts, c.useHosts);
    apply(r.useSystemHosts, c.useSystemHosts);
    apply(r.respectRules, c.respectRules);
    apply(r.ipv6, c.ipv6);
    apply(r.defaultNameserver, c.defaultNameserver);
    apply(r.enhancedMode, c.enhancedMode);
    apply(r.fakeIpRange, c.fakeIpRange);
    apply(r.fakeIpFilter, c.fakeIpFilter);
    apply(r.nameserverPolicy, c.nameserverPolicy);
    apply(r.nameserver, c.nameserver);
    apply(r.fallback, c.fallback);
    apply(r.proxyServerNameserver, c.proxyServerNameserver);
    return r;
}

Dns Dns::copyWithFallbackFilter(const FallbackFilter::Changes& changes) const {
    Dns r = *this;
    r.fallbackFilter = fallbackFilter.copyWith(changes);
    return r;
}

Dns Dns::fromJson(const Json& json) {
    json::requireObject(json, "dns");
    const Dns d;
    // A missing or null filter takes the default, but a malformed one fails the whole DNS read:
    // {"enable": true, "fallback-filter": {"geoip": "yes"}} throws in toBool, and safeDnsFromJson
    // then returns a default Dns, so the given enable is lost as well.
    const Json* filter = json::field(json, "fallback-filter");
    return Dns{
        .enable = json::getBool(json, "enable", d.enable),
        .listen = json::getText(json, "listen", d.listen),
        .preferH3 = json::getBool(json, "prefer-h3", d.preferH3),
        .useHosts = json::getBool(json, "use-hosts", d.useHosts),
        .useSystemHosts = json::getBool(json, "use-system-hosts", d.useSystemHosts),
        .respectRules = json::getBool(json, "respect-rules", d.respectRules),
        .ipv6 = json::getBool(json, "ipv6", d.ipv6),
        .defaultNameserver = json::getTextList(json, "default-nameserver", d.defaultNameserver),
        .enhancedMode = json::getEnum(json, "enhanced-mode", d.enhancedMode),
        .fakeIpRange = json::getText(json, "fake-ip-range", d.fakeIpRange),
        .fakeIpFilter = json::getTextList(json, "fake-ip-filter", d.fakeIpFilter),
        .nameserverPolicy =
            TextMap(json::getTextEntries(json, "nameserver-policy", d.nameserverPolicy.entries())),
        .nameserver = json::getTextList(json, "nameserver", d.nameserver),
        .fallback = json::getTextList(json, "fallback", d.fallback),
        .proxyServerNameserver = json::getTextList(json, "proxy-server-nameserver", d.proxyServerNameserver),
        .fallbackFilter = filter ? FallbackFilter::fromJson(*filter) : d.fallbackFilter,
    };
}

Dns Dns::safeDnsFromJson(const Json& json) {
    return json::readOr(json, &Dns::fromJson, Dns{});
}

Json Dns::toJson() const {
    return Json{{"enable", enable},
                {"listen", listen},
                {"prefer-h3", preferH3},
                {"use-hosts", useHosts},
                {"use-system-hosts", useSystemHosts},
                {"respect-rules", respectRules},
                {"ipv6", ipv6},
                {"default-nameserver", json::textList(defaultNameserver)},
                {"enhanced-mode", json::enumJson(enhancedMode)},
                {"fake-ip-range", fakeIpRange},
                {"fake-ip-filter", json::textList(fakeIpFilter)},
                {"nameserver-policy", json::textEntries(nameserverPolicy.entries())},
                {"nameserver", json::textList(nameserver)},
                {"fallback", json::textList(fallback)},
                {"proxy-server-nameserver", json::textList(proxyServerNameserver)},
                {"fallback-filter", fallbackFilter.toJson()}};
}

VARNEL_RECORD_IMPL(Dns)

// ---- ProxyGroup ------------------------------------------------------------------------------------

GroupType parseProfileType(const QString& keyword) {
    // Group types are read through groupTypeFromKeyword and written by ProxyGroup::toJson through
    // groupTypeKeyword, so the two must agree for a group to survive being written and read back.
    const std::string text = keyword.toStdString();
    if (auto type = groupTypeFromKeyword(text)) {
        return *type;
    }
    // This list is written out by hand, unlike the one supportedTexts builds, so a new group type
    // has to be added here too.
    throw JsonReadError("\"" + text +
                        "\" is not a proxy-group type; supported: select, url-test, fallback, "
                        "load-balance, relay");
}

// Only name and type are mandatory. An empty name passes, because requireText rejects just a
// missing or null key and a value that is not a text. The other fields stay unset when absent,
// with no default filled in.
ProxyGroup ProxyGroup::fromJson(const Json& json) {
    json::requireObject(json, "proxy-groups");
    // Assigned inside the expected-status initialiser so that the key is looked up only once.
    // Whatever JSON shape is found there is wrapped without a type check.
    const Json* opt = nullptr;
    return ProxyGroup{
        .name = json::requireText(json, "name"),
        .type = parseProfileType(json::requireText(json, "type")),
        .proxies = json::getOptTextList(json, "proxies"),
        .use = json::getOptTextList(json, "use"),
        .interval = json::getOptInt(json, "interval"),
        .lazy = json::getOptBool(json, "lazy"),
        .url = json::getOptText(json, "url"),
        .timeout = json::getOptInt(json, "timeout"),
        .maxFailedTimes = json::getOptInt(json, "max-failed-times"),
        .filter = json::getOptText(json, "filter"),
        .excludeFilter = json::getOptText(json, "exclude-filter"),
        .excludeType = json::getOptText(json, "exclude-type"),
        .expectedStatus = (opt = json::field(json, "expected-status"))
                              ? std::optional<JsonValue>(JsonValue(*opt))
                              : std::nullopt,
        .hidden = json::getOptBool(json, "hidden"),
        .icon = json::getOptText(json, "icon"),
    };
}

// Unset fields are written as null instead of being left out. field treats null as missing, so
// they read back as unset, while an empty proxies list is written as [] and stays distinct from
// none.
Json ProxyGroup::toJson() const {
    return Json{{"name", name},
                {"type", std::string(groupTypeKeyword(type))},
                {"proxies", proxies ? json::textList(*proxies) : Json(nullptr)},
                {"use", use ? json::textList(*use) : Json(nullptr)},
                {"interval", json::optional(interval)},
                {"lazy", json::optional(lazy)},
                {"url", json::optional(url)},
                {"timeout", json::optional(timeout)},
                {"max-failed-times", json::optional(maxFailedTimes)},
                {"filter", json::optional(filter)},
                {"exclude-filter", json::optional(excludeFilter)},
                {"exclude-type", json::optional(excludeType)},
                {"expected-status", expectedStatus ? expectedStatus->json() : Json(nullptr)},
                {"hidden", json::optional(hidden)},
                {"icon", json::optional(icon)}};
}

VARNEL_RECORD_IMPL(ProxyGroup)

// ---- KestrixConfig ---------------------------------------------------------------------------------

KestrixConfig KestrixConfig::copyWith(const Changes& c) const {
    // proxyGroups and rule are not part of this patch and carry over from the source.
    KestrixConfig r = *this;
    apply(r.mixedPort, c.mixedPort);
    apply(r.socksPort, c.socksPort);
    apply(r.port, c.port);
    apply(r.redirPort, c.redirPort);
    apply(r.tproxyPort, c.tproxyPort);
    apply(r.mode, c.mode);
    apply(r.allowLan, c.allowLan);
    apply(r.logLevel, c.logLevel);
    apply(r.ipv6, c.ipv6);
    apply(r.findProcessMode, c.findProcessMode);
    apply(r.keepAliveInterval, c.keepAliveInterval);
    apply(r.unifiedDelay, c.unifiedDelay);
    apply(r.tcpConcurrent, c.tcpConcurrent);
    // tun, dns and geoXUrl are replaced as whole sections; copyWithTun and copyWithDns change
    // single fields inside theirs.
    apply(r.tun, c.tun);
    apply(r.dns, c.dns);
    apply(r.geoXUrl, c.geoXUrl);
    apply(r.geoAutoUpdate, c.geoAutoUpdate);
    apply(r.geoUpdateInterval, c.geoUpdateInterval);
    apply(r.geodataLoader, c.geodataLoader);
    // globalUa is itself optional, so the change is an optional inside an optional. An empty outer
    // one keeps the current value, and a present outer one holding an empty inner one clears it.
    // Passing plain nullopt therefore clears nothing.
    apply(r.globalUa, c.globalUa);
    apply(r.externalController, c.externalController);
    apply(r.hosts, c.hosts);
    return r;
}

KestrixConfig KestrixConfig::copyWithTun(const Tun::Changes& changes) const {
    KestrixConfig r = *this;
    r.tun = tun.copyWith(changes);
    return r;
}

KestrixConfig KestrixConfig::copyWithDns(const Dns::Changes& changes) const {
    KestrixConfig r = *this;
    r.dns = dns.copyWith(changes);
    return r;
}

KestrixConfig KestrixConfig::copyWithFallbackFilter(const FallbackFilter::Changes& changes) const {
    KestrixConfig r = *this;
    // Each level copies itself and replaces one member, so the call runs from KestrixConfig
    // through Dns to FallbackFilter, and the other DNS settings stay as they were.
    r.dns = dns.copyWithFallbackFilter(changes);
    return r;
}

namespace {

// A present section must be an object; what is inside is the tolerant reader's business.
const Json& sectionObject(const Json& json, const char* key) {
    const Json* v = json::field(json, key);
    if (!v) {
        // The caller receives a reference, so this null has to outlive the call, which is why it
        // is static. readOr then turns it into the default section.
        static const Json null;
        return null;
    }
    // This check runs outside the try block of readOr: "tun": 5 throws and fails the whole
    // configuration, while "tun": {"enable": 5} only resets the TUN section to its defaults.
    return json::requireObject(*v, key);
}

} // namespace

KestrixConfig KestrixConfig::fromJson(const Json& json) {
    json::requireObject(json, "patchKestrixConfig");
    const KestrixConfig& d = defaultKestrixConfig();

    QList<ProxyGroup> groups;
    if (const Json* list = json::field(json, "proxy-groups")) {
        if (!list->is_array()) {
            json::fail("proxy-groups", "a list", *list);
        }
        groups.reserve(static_cast<qsizetype>(list->size()));
        for (const Json& e : *list) {
            // One bad group, a null entry included, throws and fails the whole read, since no
            // tolerant reader wraps this list. A missing or null list leaves groups empty.
            groups.append(ProxyGroup::fromJson(e));
        }
    }

    // Outside tun, dns and geox-url, a present value of the wrong type throws: "mixed-port":
    // "7890" is refused, while 7890.0 is read as 7890. global-ua takes nothing from d and is unset
    // when absent.
    return KestrixConfig{
        .mixedPort = json::getInt(json, "mixed-port", d.mixedPort),
        .socksPort = json::getInt(json, "socks-port", d.socksPort),
        .port = json::getInt(json, "port", d.port),
        .redirPort = json::getInt(json, "redir-port", d.redirPort),
        .tproxyPort = json::getInt(json, "tproxy-port", d.tproxyPort),
        .mode = json::getEnum(json, "mode", d.mode),
        .allowLan = json::getBool(json, "allow-lan", d.allowLan),
        .logLevel = json::getEnum(json, "log-level", d.logLevel),
        .ipv6 = json::getBool(json, "ipv6", d.ipv6),
        .findProcessMode = json::getEnum(json, "find-process-mode", d.findProcessMode),
        .keepAliveInterval = json::getInt(json, "keep-alive-interval", d.keepAliveInterval),
        .unifiedDelay = json::getBool(json, "unified-delay", d.unifiedDelay),
        .tcpConcurrent = json::getBool(json, "tcp-concurrent", d.tcpConcurrent),
        .tun = Tun::safeFormJson(sectionObject(json, "tun")),
        .dns = Dns::safeDnsFromJson(sectionObject(json, "dns")),
        .geoXUrl = GeoXUrl::safeFormJson(sectionObject(json, "geox-url")),
        .geoAutoUpdate = json::getBool(json, "geo-auto-update", d.geoAutoUpdate),
        .geoUpdateInterval = json::getInt(json, "geo-update-interval", d.geoUpdateInterval),
        .geodataLoader = json::getEnum(json, "geodata-loader", d.geodataLoader),
        .proxyGroups = std::move(groups),
        .rule = json::getTextList(json, "rule", d.rule),
        .globalUa = json::getOptText(json, "global-ua"),
        .externalController = json::getEnum(json, "external-controller", d.externalController),
        .hosts = TextMap(json::getTextEntries(json, "hosts", d.hosts.entries())),
    };
}

Json KestrixConfig::toJson() const {
    // Built first because the groups need a loop, then moved into the result. With no groups the
    // key is still written, as [].
    Json groups = Json::array();
    for (const ProxyGroup& g : proxyGroups) {
        groups.push_back(g.toJson());
    }
    return Json{{"mixed-port", mixedPort},
                {"socks-port", socksPort},
                {"port", port},
                {"redir-port", redirPort},
                {"tproxy-port", tproxyPort},
                {"mode", json::enumJson(mode)},
                {"allow-lan", allowLan},
                {"log-level", json::enumJson(logLevel)},
                {"ipv6", ipv6},
                {"find-process-mode", json::enumJson(findProcessMode)},
                {"keep-alive-interval", keepAliveInterval},
                {"unified-delay", unifiedDelay},
                {"tcp-concurrent", tcpConcurrent},
                {"tun", tun.toJson()},
                {"dns", dns.toJson()},
                {"geox-url", geoXUrl.toJson()},
                {"geo-auto-update", geoAutoUpdate},
                {"geo-update-interval", geoUpdateInterval},
                {"geodata-loader", json::enumJson(geodataLoader)},
                {"proxy-groups", std::move(groups)},
                {"rule", json::textList(rule)},
                {"global-ua", json::optional(globalUa)},
                {"external-controller", json::enumJson(externalController)},
                {"hosts", json::textEntries(hosts.entries())}};
}

VARNEL_RECORD_IMPL(KestrixConfig)

const KestrixConfig& defaultKestrixConfig() {
    // Created on the first call, and initialised once even if several threads arrive together.
    // Callers share this one object by reference; copyWith gives a changed version without
    // touching it.
    static const KestrixConfig instance;
    return instance;
}

} // namespace varnel
