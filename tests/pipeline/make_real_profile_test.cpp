// The final configuration builder: forced keys, TUN, providers, sniffer ports, hosts, every DNS case,
// the merge of added rules with the MATCH target, and the type errors that stop a setup.

#include <QDir>

#include <gtest/gtest.h>

#include "common/text.h"
#include "forced_keys.h"
#include "models/kestrix_config.h"
#include "models/rule.h"
#include "pipeline/make_real_profile.h"
#include "test_support.h"

namespace varnel {
namespace {

const QString kSystemDns = QStringLiteral("system://");

MakeRealProfileState stateFor(Json raw, QStringList added = {}) {
    QList<Rule> rules;
    qint64 id = 1;
    for (const QString& line : added) {
        rules.append(Rule{.id = id++, .value = line});
    }
    KestrixConfig patch = defaultKestrixConfig();
    patch.tun = patch.tun.getRealTun(RouteMode::config);
    return MakeRealProfileState{.profilesPath = QStringLiteral("/home/u/profiles"),
                                .profileId = 42,
                                .rawConfig = JsonValue(std::move(raw)),
                                .realPatchConfig = patch,
                                .addedRules = rules,
                                .defaultUA = QStringLiteral("Varnel/v1.0.0")};
}

std::vector<std::string> keysOf(const Json& map) {
    std::vector<std::string> keys;
    for (auto it = map.begin(); it != map.end(); ++it) {
        keys.push_back(it.key());
    }
    return keys;
}

TEST(MakeRealProfile, ForcedKeysOfAnEmptyProfileComeInBuilderOrderWithRulesLast) {
    const Json out = makeRealProfile(stateFor(Json::object()));
    std::vector<std::string> expected = varnel::test::forcedKeysInOrder();
    expected.push_back("rules");
    EXPECT_EQ(keysOf(out), expected);
    EXPECT_EQ(out["external-controller"], "");
    EXPECT_EQ(out["log-level"], "error");
    EXPECT_EQ(out["mode"], "rule");
    EXPECT_EQ(out["find-process-mode"], "always");
    EXPECT_EQ(out["geodata-loader"], "memconservative");
    EXPECT_EQ(out["mixed-port"], 7890);
    EXPECT_EQ(out["global-ua"], "Varnel/v1.0.0");
    EXPECT_EQ(out["rules"], Json::array());
    EXPECT_EQ(out["profile"], (Json{{"store-selected", false}}));
}

TEST(MakeRealProfile, TunGetsTheSixForcedKeysAndKeepsTheProfilesOthers) {
    const Json bare = makeRealProfile(stateFor(Json::object()));
    EXPECT_EQ(keysOf(bare["tun"]), (std::vector<std::string>{"enable", "device", "dns-hijack", "stack",
                                                             "route-address", "auto-route"}));
    EXPECT_EQ(bare["tun"]["auto-route"], true);
    EXPECT_EQ(bare["tun"]["route-address"], Json::array());
    EXPECT_EQ(bare["tun"]["device"], "Varnel");

    const Json own =
        makeRealProfile(stateFor(Json{{"tun", {{"mtu", 9000}, {"enable", true}, {"stack", "gvisor"}}}}));
    EXPECT_EQ(own["tun"]["mtu"], 9000);
    EXPECT_EQ(own["tun"]["enable"], false);
    EXPECT_EQ(own["tun"]["stack"], "mixed");
}

TEST(MakeRealProfile, ProfileKeysKeepTheirPlaceAndTheInputIsUntouched) {
    const Json raw = Json{{"mode", "global"},
                          {"proxies", Json::array()},
                          {"rules", {"MATCH,DIRECT"}},
                          {"mixed-port", 1},
                          {"profile", {{"store-selected", true}, {"x", 1}}}};
    const MakeRealProfileState state = stateFor(raw);
    const Json out = makeRealProfile(state);
    const auto keys = keysOf(out);
    EXPECT_EQ(keys[0], "mode");
    EXPECT_EQ(keys[1], "proxies");
    EXPECT_EQ(keys[2], "mixed-port");
    EXPECT_EQ(keys[3], "profile");
    EXPECT_EQ(keys.back(), "rules");
    EXPECT_EQ(out["mode"], "rule");
    EXPECT_EQ(out["profile"], (Json{{"store-selected", false}, {"x", 1}}));
    EXPECT_EQ(state.rawConfig.json(), raw);
}

TEST(MakeRealProfile, HttpProvidersGetAFileUnderTheProfilesFolder) {
    const QString ruleUrl = QStringLiteral("https://rules.example.com/reject.txt");
    const Json out = makeRealProfile(stateFor(
        Json{{"proxy-providers",
              {{"sub", {{"type", "http"}, {"url", "https://sub.example.com/a"}, {"path", "./a.yaml"}}},
               {"noUrl", {{"type", "http"}, {"path", "./b.yaml"}}},
               {"upper", {{"type", "HTTP"}, {"url", "https://x"}, {"path", "./c.yaml"}}}}},
             {"rule-providers",
              {{"reject", {{"type", "http"}, {"url", ruleUrl.toStdString()}}},
               {"local", {{"type", "file"}, {"path", "./lan.yaml"}}}}}}));
    const QChar sep = QDir::separator();
    const QString root = QStringLiteral("/home/u/profiles") + sep + "providers" + sep + "42" + sep;
    EXPECT_EQ(out["rule-providers"]["reject"]["path"], (root + "rules" + sep + toMd5(ruleUrl)).toStdString());
    EXPECT_EQ(out["rule-providers"]["local"]["path"], "./lan.yaml");
    EXPECT_EQ(out["proxy-providers"]["sub"]["path"],
              (root + "proxies" + sep + toMd5(QStringLiteral("https://sub.example.com/a"))).toStdString());
    EXPECT_EQ(out["proxy-providers"]["noUrl"]["path"], "./b.yaml");
    EXPECT_EQ(out["proxy-providers"]["upper"]["path"], "./c.yaml");
}

TEST(MakeRealProfile, SnifferPortsBecomeTexts) {
    const Json out = makeRealProfile(stateFor(Json{{"sniffer",
                                                    {{"enable", true},
                                                     {"sniff",
                                                      {{"HTTP", {{"ports", {80, "8080-8880"}}}},
                                                       {"TLS", {{"ports", "443"}}},
                                                       {"QUIC", Json::object()}}}}}}));
    EXPECT_EQ(out["sniffer"]["sniff"]["HTTP"]["ports"], (Json{"80", "8080-8880"}));
    EXPECT_EQ(out["sniffer"]["sniff"]["TLS"]["ports"], "443");
    EXPECT_EQ(out["sniffer"]["sniff"]["QUIC"], Json::object());
}

TEST(MakeRealProfile, SplitValueTable) {
    struct Case {
        const char* in;
        Json out;
    } cases[] = {
        {"1.1.1.1", "1.1.1.1"},
        {"1.1.1.1, 8.8.8.8", Json{"1.1.1.1", "8.8.8.8"}},
        {"a;b", Json{"a", "b"}},
        {"a ;; ,b", Json{"a", "b"}},
        {";", ";"},
        {" padded ", " padded "},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(splitConfigValue(QString::fromUtf8(c.in)), c.out) << c.in;
    }
}

TEST(MakeRealProfile, HostsOfThePatchSplitOverTheProfiles) {
    MakeRealProfileState state =
        stateFor(Json{{"hosts", {{"keep.lan", "10.0.0.1"}, {"nas.lan", "10.0.0.9"}}}});
    state.realPatchConfig.hosts = TextMap{{QStringLiteral("nas.lan"), QStringLiteral("10.0.0.2;10.0.0.3")},
                                          {QStringLiteral("odd.lan"), QStringLiteral(";")}};
    const Json out = makeRealProfile(state);
    EXPECT_EQ(out["hosts"],
              (Json{{"keep.lan", "10.0.0.1"}, {"nas.lan", {"10.0.0.2", "10.0.0.3"}}, {"odd.lan", ";"}}));
}

// Every DNS case: where the section comes from and how often "system://" closes its nameservers.
TEST(MakeRealProfile, DnsCases) {
    const Json profileDns = Json{{"enable", true}, {"nameserver", {"9.9.9.9"}}, {"listen", "0.0.0.0:53"}};
    struct Case {
        const char* name;
        Json dns; // null: no "dns" key
        bool overrideDns;
        bool appendSystemDns;
        bool fromSettings;
        int systemCount;
    } cases[] = {
        {"missing", nullptr, false, false, true, 1},
        {"missing, append", nullptr, false, true, true, 1},
        {"missing, override", nullptr, true, true, true, 1},
        {"disabled", Json{{"enable", false}, {"nameserver", {"9.9.9.9"}}}, false, false, true, 1},
        {"enable missing", Json{{"nameserver", {"9.9.9.9"}}}, false, false, true, 1},
        {"enable as text", Json{{"enable", "true"}}, false, false, true, 1},
        {"on", profileDns, false, false, false, 0},
        {"on, append", profileDns, false, true, false, 1},
        {"on, override", profileDns, true, false, true, 0},
        {"on, override, append", profileDns, true, true, true, 1},
    };
    for (const Case& c : cases) {
        Json raw = Json::object();
        if (!c.dns.is_null()) {
            raw["dns"] = c.dns;
        }
        MakeRealProfileState state = stateFor(raw);
        state.overrideDns = c.overrideDns;
        state.appendSystemDns = c.appendSystemDns;
        const Json dns = makeRealProfile(state)["dns"];
        const Json& servers = dns["nameserver"];
        const int count = static_cast<int>(std::count(servers.begin(), servers.end(), Json("system://")));
        EXPECT_EQ(count, c.systemCount) << c.name;
        if (c.systemCount > 0) {
            EXPECT_EQ(servers.back(), "system://") << c.name;
        }
        if (c.fromSettings) {
            EXPECT_EQ(dns["listen"], "0.0.0.0:1053") << c.name;
            EXPECT_EQ(dns.size(), Dns().toJson().size()) << c.name;
            EXPECT_EQ(servers[0], config_defaults::nameserver().first().toStdString()) << c.name;
        } else {
            EXPECT_EQ(dns["listen"], "0.0.0.0:53") << c.name;
            EXPECT_EQ(servers[0], "9.9.9.9") << c.name;
        }
    }
}

TEST(MakeRealProfile, SystemResolverIsAddedOnceWhenTheProfileListLacksIt) {
    MakeRealProfileState state = stateFor(Json{{"dns", {{"enable", true}}}});
    state.appendSystemDns = true;
    EXPECT_EQ(makeRealProfile(state)["dns"]["nameserver"], (Json{"system://"}));

    state = stateFor(Json{{"dns", {{"enable", true}, {"nameserver", {"system://", "1.1.1.1"}}}}});
    state.appendSystemDns = true;
    EXPECT_EQ(makeRealProfile(state)["dns"]["nameserver"], (Json{"system://", "1.1.1.1"}));
}

TEST(MakeRealProfile, SettingsDnsPolicySplitsItsValuesAndKeepsItsPlace) {
    MakeRealProfileState state = stateFor(Json::object());
    state.realPatchConfig.dns.nameserverPolicy =
        TextMap{{QStringLiteral("geosite:cn"), QStringLiteral("https://a/dns-query, https://b/dns-query")},
                {QStringLiteral("+.lan"), QStringLiteral(";")}};
    const Json dns = makeRealProfile(state)["dns"];
    EXPECT_EQ(dns["nameserver-policy"],
              (Json{{"geosite:cn", {"https://a/dns-query", "https://b/dns-query"}}, {"+.lan", ";"}}));
    EXPECT_EQ(keysOf(dns), keysOf(Dns().toJson()));
    EXPECT_EQ(dns["enable"], true);
    EXPECT_EQ(dns["fallback-filter"], FallbackFilter().toJson());
}

TEST(MakeRealProfile, AddedRulesGoFirstAndMatchTakesTheCatchAllTarget) {
    const Json raw =
        Json{{"rules", {"MATCH,Early", "GEOIP,CN,DIRECT", "MATCH,", "MATCH,Proxy", "DOMAIN,x.com,DIRECT"}}};
    const Json out = makeRealProfile(stateFor(raw, {QStringLiteral("DOMAIN-SUFFIX,example.org,match"),
                                                    QStringLiteral("DOMAIN,ads.example.com,DIRECT"),
                                                    QStringLiteral("IP-CIDR,10.0.0.0/8,MATCH,no-resolve")}));
    EXPECT_EQ(out["rules"], (Json{"DOMAIN-SUFFIX,example.org,Proxy", "DOMAIN,ads.example.com,DIRECT",
                                  "IP-CIDR,10.0.0.0/8,Proxy,no-resolve", "MATCH,Early", "GEOIP,CN,DIRECT",
                                  "MATCH,", "MATCH,Proxy", "DOMAIN,x.com,DIRECT"}));
}

TEST(MakeRealProfile, MatchTargetStaysWithoutACatchAllRuleAndOddLinesStayInFront) {
    const Json out = makeRealProfile(stateFor(Json{{"rules", {"GEOIP,CN,DIRECT", "MATCH,"}}},
                                              {QStringLiteral("DOMAIN,a.com,match"), QStringLiteral("lonely"),
                                               QStringLiteral("UNKNOWN-TYPE,x,DIRECT")}));
    EXPECT_EQ(out["rules"],
              (Json{"DOMAIN,a.com,match", "lonely", "UNKNOWN-TYPE,x,DIRECT", "GEOIP,CN,DIRECT", "MATCH,"}));

    // A profile rule line the parser cannot take apart does not stop the search for the target.
    const Json odd = makeRealProfile(
        stateFor(Json{{"rules", {"MATCH,Final", "garbage"}}}, {QStringLiteral("DOMAIN,a.com,Match")}));
    EXPECT_EQ(odd["rules"], (Json{"DOMAIN,a.com,Final", "MATCH,Final", "garbage"}));
}

TEST(MakeRealProfile, WrongShapesFailWithATypeError) {
    const Json cases[] = {
        Json{{"tun", Json::array()}},
        Json{{"profile", "x"}},
        Json{{"hosts", 1}},
        Json{{"dns", {"a"}}},
        Json{{"sniffer", {{"sniff", {"HTTP"}}}}},
        Json{{"proxy-providers", {"a"}}},
        Json{{"rule-providers", {{"r", {{"type", "http"}, {"url", 5}}}}}},
        Json{{"rules", {"MATCH,DIRECT", 1}}},
        Json{{"rules", "MATCH,DIRECT"}},
        Json::array(),
    };
    for (const Json& raw : cases) {
        EXPECT_THROW(makeRealProfile(stateFor(raw)), JsonReadError) << raw.dump();
    }
    MakeRealProfileState state = stateFor(Json{{"dns", {{"enable", true}, {"nameserver", {1}}}}});
    state.appendSystemDns = true;
    EXPECT_THROW(makeRealProfile(state), JsonReadError);
}

TEST(MakeRealProfileTask, RunsOnAWorkerAndCarriesItsErrorBack) {
    const auto out = test::runTask(makeRealProfileTask(stateFor(Json{{"mode", "direct"}})));
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ((*out)["mode"], "rule");
    EXPECT_THROW(test::runTask(makeRealProfileTask(stateFor(Json{{"tun", 3}}))), JsonReadError);
}

} // namespace
} // namespace varnel
