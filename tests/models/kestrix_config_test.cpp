/*
 * Covers the KestrixConfig record and its nested Tun, Dns, FallbackFilter, GeoXUrl and ProxyGroup
 * parts: defaults, reading, writing, copying and text form. Damaged contents in the tun, dns and
 * geox-url sections reset that section to its default, while a bad value under the strict keys
 * tested here makes the whole read throw. Round trips compare the records and also the dumped
 * text, because key order matters in the output and an equality of maps need not notice it.
 */
#include <gtest/gtest.h>

#include "models/kestrix_config.h"
#include "test_support.h"

using namespace varnel;

namespace {
Json parse(const char* text) {
    return Json::parse(text);
}
Json fixture(const char* name) {
    return Json::parse(test::readFixture(QStringLiteral("models/") + name).toStdString());
}
} // namespace

TEST(KestrixConfig, EmptyObjectIsTheDefaultRecord) {
    const KestrixConfig c = KestrixConfig::fromJson(Json::object());
    EXPECT_EQ(c, KestrixConfig());
    EXPECT_EQ(c, defaultKestrixConfig());
    // Two separately built defaults must hash alike, since they compare equal.
    EXPECT_EQ(qHash(c), qHash(defaultKestrixConfig()));
    EXPECT_EQ(c.mixedPort, 7890);
    EXPECT_EQ(c.socksPort, 0);
    EXPECT_EQ(c.logLevel, LogLevel::error);
    EXPECT_EQ(c.geodataLoader, GeodataLoader::memconservative);
    EXPECT_EQ(c.tun.device, QStringLiteral("Varnel"));
    EXPECT_EQ(c.tun.dnsHijack, QStringList{QStringLiteral("any:53")});
    EXPECT_EQ(c.dns.enhancedMode, DnsMode::fakeIp);
    EXPECT_EQ(c.dns.nameserverPolicy.size(), 3u);
    EXPECT_EQ(c.dns.nameserverPolicy.entries()[1].second, QStringLiteral("10.0.0.1"));
    // The default server is compared with the other fields that repeat it, not with a literal, so
    // changing it in only one of these places fails here.
    EXPECT_EQ(c.dns.proxyServerNameserver.first(), c.dns.nameserver.first());
    EXPECT_EQ(c.dns.nameserverPolicy.value("geosite:cn"), c.dns.nameserver.first());
    EXPECT_EQ(c.dns.fallbackFilter.domain.size(), 3);
}

TEST(KestrixConfig, DefaultWritesNullUserAgentAndEmptyController) {
    const Json j = KestrixConfig().toJson();
    ASSERT_EQ(j.size(), 24u);
    // The first and last keys together with the count of 24 pin the layout of the object, which
    // keeps insertion order rather than sorting.
    EXPECT_EQ(j.begin().key(), "mixed-port");
    EXPECT_EQ((--j.end()).key(), "hosts");
    // An unset user agent is written as null instead of being left out, and must be read back as
    // unset, not as some text.
    EXPECT_TRUE(j["global-ua"].is_null());
    EXPECT_EQ(j["external-controller"], "");
    EXPECT_EQ(j["dns"]["enhanced-mode"], "fake-ip");
    const KestrixConfig back = KestrixConfig::fromJson(j);
    EXPECT_EQ(back, KestrixConfig());
    EXPECT_FALSE(back.globalUa.has_value());
    EXPECT_EQ(back.externalController, ExternalControllerStatus::close);
}

TEST(KestrixConfig, FixtureReadsAndRoundTripsKeepingKeyOrder) {
    const KestrixConfig c = KestrixConfig::fromJson(fixture("patch_config.json"));
    EXPECT_EQ(c.mixedPort, 7891);
    EXPECT_EQ(c.mode, Mode::global);
    EXPECT_EQ(c.findProcessMode, FindProcessMode::always);
    EXPECT_TRUE(c.tun.enable);
    EXPECT_EQ(c.tun.stack, TunStack::gvisor);
    EXPECT_EQ(c.dns.listen, QStringLiteral("127.0.0.1:53"));
    EXPECT_EQ(c.dns.fallbackFilter, FallbackFilter());
    EXPECT_EQ(c.geoXUrl.mmdb, QStringLiteral("https://mirror.example/geoip.metadb"));
    EXPECT_EQ(c.geoXUrl.asn, GeoXUrl().asn);
    ASSERT_EQ(c.proxyGroups.size(), 2);
    EXPECT_EQ(c.proxyGroups[0].interval, 300);
    EXPECT_EQ(c.globalUa, QStringLiteral("agent/1.0"));
    EXPECT_EQ(c.externalController, ExternalControllerStatus::open);

    const Json written = c.toJson();
    // Keys are collected by iterating, because a lookup would not reveal their order. "zz", "aa",
    // "mm" is not alphabetical, so a sorting container anywhere between reading and writing would
    // be noticed.
    std::vector<std::string> policyKeys, hostKeys;
    for (auto it = written["dns"]["nameserver-policy"].begin();
         it != written["dns"]["nameserver-policy"].end(); ++it) {
        policyKeys.push_back(it.key());
    }
    for (auto it = written["hosts"].begin(); it != written["hosts"].end(); ++it) {
        hostKeys.push_back(it.key());
    }
    EXPECT_EQ(policyKeys, (std::vector<std::string>{"zz.example", "aa.example", "mm.example"}));
    EXPECT_EQ(hostKeys, (std::vector<std::string>{"z.local", "a.local"}));
    EXPECT_FALSE(written.contains("unknown-key"));
    EXPECT_EQ(KestrixConfig::fromJson(written), c);
    // Equal text after a second pass shows that writing is stable: saving what was just loaded
    // changes nothing, key order included.
    EXPECT_EQ(KestrixConfig::fromJson(written).toJson().dump(), written.dump());
}

TEST(KestrixConfig, TolerantSectionsBecomeTheirWholeDefault) {
    // A bad stack spoils the whole TUN section, its valid "enable" included.
    auto c =
        KestrixConfig::fromJson(parse(R"({"tun": {"enable": true, "stack": "fast"}, "mode": "direct"})"));
    EXPECT_EQ(c.tun, Tun());
    // The damage stays inside the section; mode comes from the same document and is still read.
    EXPECT_EQ(c.mode, Mode::direct);
    // A bad fallback filter spoils the whole DNS section.
    c = KestrixConfig::fromJson(
        parse(R"({"dns": {"listen": "1.2.3.4:53", "fallback-filter": {"geoip": 1}}})"));
    EXPECT_EQ(c.dns, Dns());
    // The stored text is "fake-ip"; the enumerator's spelling is not accepted, and here that costs
    // the whole DNS section rather than throwing.
    c = KestrixConfig::fromJson(parse(R"({"dns": {"enhanced-mode": "fakeIp"}})"));
    EXPECT_EQ(c.dns, Dns());
    // A null section counts as missing, so it gives the default just as the damaged geox-url does.
    c = KestrixConfig::fromJson(parse(R"({"geox-url": {"asn": 5}, "tun": null})"));
    EXPECT_EQ(c.geoXUrl, GeoXUrl());
    EXPECT_EQ(c.tun, Tun());
    // The section must still be an object.
    EXPECT_THROW(KestrixConfig::fromJson(parse(R"({"tun": 3})")), JsonReadError);
    EXPECT_THROW(KestrixConfig::fromJson(parse(R"({"dns": []})")), JsonReadError);
}

TEST(KestrixConfig, StrictKeysFailTheWholeRead) {
    // Each text holds one fault: enumeration texts are case-sensitive ("Rule" is not "rule"),
    // digits or "true" in quotes are not converted, and one bad list or map entry rejects
    // everything. In the last text the first group is complete, yet the nameless second one still
    // fails the read.
    for (const char* text : {R"({"mode": "Rule"})", R"({"mixed-port": "7890"})", R"({"allow-lan": "true"})",
                             R"({"rule": ["a", 1]})", R"({"hosts": {"a": 1}})", R"({"global-ua": 5})",
                             R"({"external-controller": "0.0.0.0:9090"})",
                             R"({"proxy-groups": [{"name": "a", "type": "select"}, {"type": "select"}]})"}) {
        EXPECT_THROW(KestrixConfig::fromJson(parse(text)), JsonReadError) << text;
    }
}

TEST(KestrixConfig, CopyWithAndNestedCopies) {
    // The base carries a user agent so that the copies below can show the difference between
    // keeping an optional field and clearing it.
    const KestrixConfig base =
        KestrixConfig().copyWith({.globalUa = std::optional<QString>(QStringLiteral("ua"))});
    EXPECT_EQ(base.copyWith({}), base);
    EXPECT_EQ(base.copyWith({.mixedPort = 1}).globalUa, QStringLiteral("ua"));
    EXPECT_FALSE(base.copyWith({.globalUa = std::optional<QString>()}).globalUa.has_value());

    const KestrixConfig tun = base.copyWithTun({.enable = true});
    EXPECT_TRUE(tun.tun.enable);
    EXPECT_EQ(tun.dns, base.dns);
    // Switching the flag back gives a record equal to base, so copyWithTun touched nothing but
    // that flag.
    EXPECT_EQ(tun.copyWithTun({.enable = false}), base);

    // On the whole config this call reaches two levels down, through dns into its filter; the Dns
    // method of the same name used next reaches one.
    const KestrixConfig filter = base.copyWithFallbackFilter({.geoip = false});
    EXPECT_FALSE(filter.dns.fallbackFilter.geoip);
    EXPECT_EQ(filter.dns.copyWithFallbackFilter({.geoip = true}), base.dns);
    EXPECT_EQ(filter.dns.listen, base.dns.listen);
    EXPECT_NE(filter, base);
}

TEST(Tun, RealTunRoutesAutomaticallyWithoutAddresses) {
    const Tun tun = Tun::fromJson(parse(R"({"enable": true, "device": "d", "stack": "system",
                                           "dns-hijack": ["x:53"], "route-address": ["10.0.0.0/8"]})"));
    // Looping over enumValues checks the same result for each listed mode, so a mode added to that
    // list is covered without editing the test.
    for (RouteMode mode : enumValues<RouteMode>()) {
        const Tun real = tun.getRealTun(mode);
        EXPECT_TRUE(real.autoRoute);
        EXPECT_TRUE(real.routeAddress.isEmpty());
        // Putting both fields back must restore the original, which proves that getRealTun leaves
        // enable, device, stack and dnsHijack alone. The input sets no auto-route, so false is its
        // starting value.
        EXPECT_EQ(real.copyWith({.autoRoute = false, .routeAddress = tun.routeAddress}), tun);
    }
}

TEST(ProxyGroup, ReadsWritesAndCompares) {
    const ProxyGroup g = ProxyGroup::fromJson(parse(R"({"name": "G", "type": "url-test"})"));
    EXPECT_EQ(g.type, GroupType::URLTest);
    const Json j = g.toJson();
    ASSERT_EQ(j.size(), 15u);
    EXPECT_EQ(j["type"], "url-test");
    int nulls = 0;
    for (const auto& v : j) {
        nulls += v.is_null() ? 1 : 0;
    }
    // Only name and type were given, so the other 15 - 2 = 13 keys must be written as null rather
    // than dropped.
    EXPECT_EQ(nulls, 13);
    EXPECT_EQ(ProxyGroup::fromJson(j), g);

    // The enumerator is called Selector but its stored text is "select"; only the stored text is
    // read.
    EXPECT_THROW(ProxyGroup::fromJson(parse(R"({"name": "G", "type": "Selector"})")), JsonReadError);
    EXPECT_EQ(ProxyGroup::fromJson(parse(R"({"name": "G", "type": "select"})")).type, GroupType::Selector);
    EXPECT_THROW(ProxyGroup::fromJson(parse(R"({"type": "select"})")), JsonReadError);

    // The expected status keeps the JSON type it came with: "200" and 200 are different values,
    // and each is written back as it was read.
    const auto a =
        ProxyGroup::fromJson(parse(R"({"name": "G", "type": "select", "expected-status": "200"})"));
    const auto b = ProxyGroup::fromJson(parse(R"({"name": "G", "type": "select", "expected-status": 200})"));
    EXPECT_NE(a, b);
    EXPECT_EQ(a.toJson()["expected-status"], "200");
    EXPECT_EQ(b.toJson()["expected-status"], 200);
    // The text form prints the enumerator name, GroupType.Selector, where the JSON form has
    // "select".
    EXPECT_TRUE(a.toString().startsWith(
        QStringLiteral("ProxyGroup(name: G, type: GroupType.Selector, proxies: null")));
}

TEST(KestrixConfig, TextForm) {
    // The text form uses the field names, such as mixedPort, instead of the hyphenated JSON keys.
    // Nested records print in the same style, unset values as null and an empty map as {}.
    const QString text = KestrixConfig().toString();
    EXPECT_TRUE(text.startsWith(QStringLiteral("KestrixConfig(mixedPort: 7890, socksPort: 0, ")));
    EXPECT_TRUE(text.contains(QStringLiteral("mode: Mode.rule, ")));
    EXPECT_TRUE(
        text.contains(QStringLiteral("tun: Tun(enable: false, device: Varnel, autoRoute: false, "
                                     "stack: TunStack.mixed, dnsHijack: [any:53], routeAddress: [])")));
    EXPECT_TRUE(text.contains(QStringLiteral("globalUa: null, ")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("hosts: {})")));
    EXPECT_TRUE(Dns().toString().startsWith(QStringLiteral("Dns(enable: true, ")));
    EXPECT_TRUE(FallbackFilter().toString().startsWith(QStringLiteral("FallbackFilter(geoip: true, ")));
    EXPECT_TRUE(GeoXUrl().toString().startsWith(QStringLiteral("GeoXUrl(mmdb: ")));
}
