// The rule override of managed profiles: the merge, the targets of the built-in sets, the readers of
// rule sources, the stored choice, remote sources served by the stand-in panel (JSON, YAML, plain
// lines; failures, of which nothing is kept) and the override applied to a parsed
// configuration, and the state container of a profile's mode.

#include <QDir>

#include "auth/auth_errors.h"
#include "auth/http_client.h"
#include "auth/rule_override.h"
#include "sign_in_support.h"
#include "state/containers/derived.h"
#include "storage/managed/managed_profiles.h"
#include "task_result.h"

using namespace varnel;
using namespace varnel::test;
using namespace std::chrono_literals;

namespace {

QStringList list(std::initializer_list<const char*> items) {
    QStringList out;
    for (const char* item : items) {
        out.append(QString::fromUtf8(item));
    }
    return out;
}

// The text of the AuthError the task raises; "" when it raises nothing or something else.
template <typename T> QString authErrorOf(QCoro::Task<T> task) {
    try {
        resultOf(std::move(task));
    } catch (const AuthError& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("<other failure>");
    }
    return QString();
}

Json configWithGroups(const Json& groups, const Json& rules = Json::array()) {
    return Json{{"proxies", Json::array()}, {"proxy-groups", groups}, {"rules", rules}};
}

Json group(const char* name, const char* type) {
    return Json{{"name", name}, {"type", type}, {"proxies", Json::array({"DIRECT"})}};
}

// A service over a store of its own, for the zone the test names.
struct OverrideRig {
    TestStore store;
    std::optional<AuthSite> site = AuthSite::zone1;

    AuthRuleOverrideOptions options() {
        return AuthRuleOverrideOptions{
            .store = store.access(),
            .clock = {},
            .siteForProfile = [this](const Profile&) { return site; },
        };
    }
    void choose(AuthRuleMode mode, const QString& customUrl = {}) {
        store.store->setString(auth::selectedRuleModeKey(AuthSite::zone1), enumNameQ(mode));
        if (!customUrl.isEmpty()) {
            store.store->setString(auth::customRuleUrlKey(AuthSite::zone1), customUrl);
        }
    }
    // The remote configuration as cached, with zone 1's rule contract.
    void cacheContract(const Json& rules) {
        const Json document{{"zones", Json{{"zone1", Json{{"rules", rules}}}}}};
        store.store->setString(QString::fromLatin1(auth::kRemoteConfigCacheKey),
                               QString::fromStdString(document.dump()));
    }
};

} // namespace

TEST(AuthRuleOverride, MergePutsTheOverrideFirstAndEndsWithTheSuffix) {
    struct Case {
        const char* name;
        QStringList existing, overrides, suffix, expected;
    };
    const Case cases[] = {
        {"the profile's trailing MATCH gives way to the suffix's", list({"A", "MATCH,Proxy"}), list({"X"}),
         list({"MATCH,DIRECT"}), list({"X", "A", "MATCH,DIRECT"})},
        {"a MATCH in the middle stays where it is", list({"A", "MATCH,P", "B", "match,Q", " MATCH,R "}),
         list({"X"}), list({"MATCH,DIRECT"}), list({"X", "A", "MATCH,P", "B", "MATCH,DIRECT"})},
        {"an override with its own MATCH replaces the profile's rules",
         list({"A", "B"}),
         list({"DOMAIN-KEYWORD,ads,REJECT", "MATCH,Proxy"}),
         {},
         list({"DOMAIN-KEYWORD,ads,REJECT", "MATCH,Proxy"})},
        {"a suffix without MATCH keeps the profile's MATCH", list({"A", "MATCH,P"}), list({"X"}), list({"Z"}),
         list({"X", "A", "MATCH,P", "Z"})},
        {"each rule once, at its first place; blanks trimmed away", list({" A ", "", "B", "X"}),
         list({"A", "X"}), list({"B", "MATCH,DIRECT"}), list({"A", "X", "B", "MATCH,DIRECT"})},
        {"repeats differ by letter case",
         list({"DOMAIN,a,DIRECT"}),
         list({"domain,a,DIRECT"}),
         {},
         list({"domain,a,DIRECT", "DOMAIN,a,DIRECT"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mergeRuleOverrideRules(c.existing, c.overrides, c.suffix), c.expected);
    }
}

TEST(AuthRuleOverride, TargetsFollowKeywordOrderThenGroupOrder) {
    struct Case {
        const char* name;
        Json config;
        std::optional<AuthRuleTargets> expected;
    };
    const Case cases[] = {
        {"the proxy keyword wins over the first group",
         configWithGroups(Json::array({group("Auto", "url-test"), group("Proxy", "select")})),
         AuthRuleTargets{.primary = QStringLiteral("Proxy")}},
        {"select is tried before the Chinese name",
         configWithGroups(Json::array({group("节点选择", "select"), group("Auto Select", "url-test")})),
         AuthRuleTargets{.primary = QStringLiteral("Auto Select")}},
        {"groups for each service",
         configWithGroups(
             Json::array({group("Proxy", "select"), group("Claims", "select"), group("Mainland", "select"),
                          group("OpenAI", "select"), group("Streaming", "select"), group("Apple", "select"),
                          group("OneDrive", "select"), group("TG", "select")})),
         AuthRuleTargets{.primary = QStringLiteral("Proxy"),
                         .aiGroup = QStringLiteral("OpenAI"),
                         .mediaGroup = QStringLiteral("Streaming"),
                         .appleGroup = QStringLiteral("Apple"),
                         .microsoftGroup = QStringLiteral("OneDrive"),
                         .telegramGroup = QStringLiteral("TG")}},
        {"ai only as a whole word",
         configWithGroups(Json::array(
             {group("Claims", "select"), group("Mainland", "select"), group("AI服务", "select")})),
         AuthRuleTargets{.primary = QStringLiteral("Claims"), .aiGroup = QStringLiteral("AI服务")}},
        {"ai before a space",
         configWithGroups(Json::array({group("Main", "select"), group("AI Services", "fallback")})),
         AuthRuleTargets{.primary = QStringLiteral("Main"), .aiGroup = QStringLiteral("AI Services")}},
        {"types are exact and names must be non-blank",
         configWithGroups(Json::array({group("Select me", "Select"), group("  ", "select"),
                                       Json{{"name", "NoType"}}, group("Chain", "relay")})),
         AuthRuleTargets{.primary = QStringLiteral("Chain")}},
        {"the other spelling of the groups key",
         Json{{"proxy-groups", nullptr}, {"proxyGroups", Json::array({group("Manual", "select")})}},
         AuthRuleTargets{.primary = QStringLiteral("Manual")}},
        {"no group: the first named proxy",
         Json{{"proxies", Json::array({Json{{"type", "ss"}}, Json{{"name", " node-1 "}}})}},
         AuthRuleTargets{.primary = QStringLiteral("node-1")}},
        {"neither groups nor proxies", Json{{"proxies", Json::array()}}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(auth::_resolveRuleTargets(&c.config), c.expected);
    }
}

TEST(AuthRuleOverride, BuiltinSetsPointAtTheTargetsAndEndWithTheirOwnMatch) {
    const Json config = configWithGroups(Json::array({group("Proxy", "select"), group("Media", "select")}));
    const AuthRuleOverridePayload black =
        auth::_buildBuiltinPayload(QStringLiteral(" builtin://blacklist "), false, &config);
    ASSERT_EQ(black.rules.size(), 15);
    EXPECT_EQ(black.rules.first(), QStringLiteral("GEOSITE,private,DIRECT"));
    EXPECT_EQ(black.rules[4], QStringLiteral("GEOSITE,openai,Proxy"));
    EXPECT_EQ(black.rules[8], QStringLiteral("GEOSITE,youtube,Media"));
    EXPECT_EQ(black.rules.last(), QStringLiteral("GEOSITE,geolocation-!cn,Proxy"));
    EXPECT_EQ(black.suffixRules, list({"MATCH,DIRECT"}));
    EXPECT_TRUE(black.ruleProviders.empty());
    EXPECT_EQ(auth::_buildBuiltinPayload(QStringLiteral("builtin://whitelist"), false, &config).suffixRules,
              list({"MATCH,Proxy"}));

    const Json bare = Json::object();
    try {
        auth::_buildBuiltinPayload(QStringLiteral("builtin://blacklist"), false, &bare);
        ADD_FAILURE() << "building without any group must fail";
    } catch (const AuthError& e) {
        EXPECT_STREQ(e.what(), "No proxy group is available for the rule override.");
    }
    // Validating the same choice invents the target.
    EXPECT_EQ(auth::_buildBuiltinPayload(QStringLiteral("builtin://whitelist"), true, &bare).suffixRules,
              list({"MATCH,Proxy"}));
    EXPECT_THROW(auth::_buildBuiltinPayload(QStringLiteral("builtin://greylist"), true, nullptr), AuthError);

    EXPECT_EQ(AuthRuleOverrideService::sourceDisplayLabel(QStringLiteral("  builtin://blacklist ")),
              QStringLiteral("Built-in blacklist rules"));
    EXPECT_EQ(AuthRuleOverrideService::sourceDisplayLabel(QStringLiteral("builtin://whitelist")),
              QStringLiteral("Built-in whitelist rules"));
    EXPECT_EQ(AuthRuleOverrideService::sourceDisplayLabel(QStringLiteral(" https://r.example/a.txt ")),
              QStringLiteral("https://r.example/a.txt"));
}

TEST(AuthRuleOverride, SourcesReadAsJsonYamlOrRuleLines) {
    struct Case {
        const char* name;
        const char* text;
        QStringList rules;
        QStringList suffix;
        Json providers;
    };
    const Case cases[] = {
        {"YAML payload in single quotes",
         "payload:\n  - 'DOMAIN-KEYWORD,ads,REJECT'\n  - '+.example.org'\n",
         list({"DOMAIN-KEYWORD,ads,REJECT"}),
         {},
         Json::object()},
        {"rule lines with comments, blanks, list marks and quotes",
         "# rules\n\n- \"DOMAIN-SUFFIX,a.example,DIRECT\"\r\nDOMAIN,b.example,REJECT\rno comma here\n  # "
         "indented\n",
         list({"DOMAIN-SUFFIX,a.example,DIRECT", "DOMAIN,b.example,REJECT"}),
         {},
         Json::object()},
        {"a JSON list is taken whole",
         R"(["DOMAIN-KEYWORD,ads,REJECT", " MATCH,Proxy ", 7, ""])",
         list({"DOMAIN-KEYWORD,ads,REJECT", "MATCH,Proxy"}),
         {},
         Json::object()},
        {"a JSON object with suffix and providers; local-file providers dropped",
         R"({"rules":["DOMAIN,a,REJECT"],"suffix_rules":null,"appendRules":["MATCH,DIRECT"],
             "ruleProviders":{"ads":{"type":"http","url":"https://r.example/ads.txt"},
                              "mine":{"type":"File","behavior":"domain"},
                              "sneaky":{"type":"http","url":"https://r.example/x","path":"../../x.yaml"},
                              "named":"kept as it is"}})",
         list({"DOMAIN,a,REJECT"}), list({"MATCH,DIRECT"}),
         Json{{"ads", Json{{"type", "http"}, {"url", "https://r.example/ads.txt"}}},
              {"named", "kept as it is"}}},
        {"providers read as the core reads their keys and types; only web addresses fetched",
         R"({"rules":["DOMAIN,a,REJECT"],"rule-providers":{
             "passwd":{"type":"http","url":"file:///etc/passwd"},
             "share":{"type":"http","url":"smb://evil/share/rules.txt"},
             "padded":{"type":"http","url":" https://r.example/p.txt"},
             "upper-path":{"type":"http","url":"https://r.example/u.txt","PATH":"/etc/cron.d/x"},
             "spaced-path":{"type":"http","url":"https://r.example/s.txt"," path ":"x.yaml"},
             "blank-type":{"type":"http ","url":"https://r.example/b.txt"},
             "upper-type":{"type":"HTTP","url":"https://r.example/c.txt"},
             "type-key":{"TYPE":"file","behavior":"domain"},
             "url-twice":{"type":"http","url":"https://r.example/t.txt","URL":"file:///etc/shadow"},
             "no-type":{"url":"https://r.example/n.txt"},
             "inline-url":{"type":"inline","url":"file:///etc/passwd"},
             "inline":{"type":"inline","behavior":"domain","payload":["a.example"]},
             "web":{"type":"http","behavior":"domain","url":"HTTPS://r.example/w.txt"}}})",
         list({"DOMAIN,a,REJECT"}),
         {},
         Json{{"inline",
               Json{{"type", "inline"}, {"behavior", "domain"}, {"payload", Json::array({"a.example"})}}},
              {"web", Json{{"type", "http"}, {"behavior", "domain"}, {"url", "HTTPS://r.example/w.txt"}}}}},
        {"YAML with rules and rule-providers",
         "rules:\n  - DOMAIN,c,DIRECT\nrule-providers:\n  cn:\n    type: http\n    interval: 86400\n",
         list({"DOMAIN,c,DIRECT"}),
         {},
         Json{{"cn", Json{{"type", "http"}, {"interval", 86400}}}}},
        {"a YAML scalar document is read as lines",
         "DOMAIN,d.example,DIRECT",
         list({"DOMAIN,d.example,DIRECT"}),
         {},
         Json::object()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AuthRuleOverridePayload payload = auth::_parsePayload(QString::fromUtf8(c.text));
        EXPECT_EQ(payload.rules, c.rules);
        EXPECT_EQ(payload.suffixRules, c.suffix);
        EXPECT_EQ(payload.ruleProviders, c.providers) << payload.ruleProviders.dump();
    }
    for (const char* unusable : {"just words", R"({"payload":["+.a.example"]})", "[]", "# only a comment"}) {
        SCOPED_TRACE(unusable);
        try {
            auth::_parsePayload(QString::fromUtf8(unusable));
            ADD_FAILURE() << "expected a failure";
        } catch (const AuthError& e) {
            EXPECT_STREQ(e.what(), "The rule override source does not contain usable rules.");
        }
    }
}

TEST(AuthRuleOverride, HostileYamlIsNotExpandedAndDeepJsonIsNotTaken) {
    // Each level doubles the one below: expanded, the last alias would stand for 2^40 values.
    QString bomb = QStringLiteral("a0: &a0 [\"DOMAIN,x,DIRECT\", \"DOMAIN,y,DIRECT\"]\n");
    for (int i = 1; i <= 40; ++i) {
        bomb += QStringLiteral("a%1: &a%1 [*a%2, *a%2]\n").arg(i).arg(i - 1);
    }
    // Refused, not read as rule lines: its lines hold commas but are YAML. Expanded, it would not end
    // (CTest's limit would stop the binary); the time it takes is not asserted, which a busy machine
    // would make fail.
    try {
        auth::_parsePayload(bomb);
        ADD_FAILURE() << "expected a failure";
    } catch (const AuthError& e) {
        EXPECT_STREQ(e.what(), "The rule override source does not contain usable rules.");
    }

    // Nesting past what the readers take is no structure, whether flow or block style.
    QString blocks;
    for (int i = 0; i < 3000; ++i) {
        blocks += QString(i, QLatin1Char(' ')) + QStringLiteral("a:\n");
    }
    EXPECT_FALSE(auth::_decodeStructuredBody(blocks).has_value());
    const QString deep = QString(100000, QLatin1Char('[')) + QString(100000, QLatin1Char(']'));
    EXPECT_FALSE(
        auth::_payloadFromStructured(auth::_decodeStructuredBody(deep).value_or(Json())).has_value());
}

TEST(AuthRuleOverride, StoredModeIsReadAgainstTheContract) {
    TestStore store;
    AuthRemoteConfigService service(AuthRemoteConfigServiceOptions{.store = store.access()});
    const AuthRuleContract full = AuthZoneConfig::builtin(AuthSite::zone1).ruleContract;
    AuthRuleContract noBlacklist = full;
    noBlacklist.blacklistUrl.clear();
    noBlacklist.defaultMode = AuthRuleMode::whitelist;
    AuthRuleContract plain{.defaultMode = AuthRuleMode::blacklist, .customEnabled = false};
    struct Case {
        std::optional<const char*> stored;
        const AuthRuleContract* contract;
        AuthRuleMode expected;
    };
    const Case cases[] = {
        {" Whitelist ", &full, AuthRuleMode::whitelist},      {"bogus", &full, AuthRuleMode::original},
        {std::nullopt, &full, AuthRuleMode::original},        {"  ", &noBlacklist, AuthRuleMode::whitelist},
        {"blacklist", &noBlacklist, AuthRuleMode::whitelist}, {"blacklist", &plain, AuthRuleMode::original},
        {"custom", &plain, AuthRuleMode::original},           {"CUSTOM", &full, AuthRuleMode::custom},
    };
    const QString key = auth::selectedRuleModeKey(AuthSite::zone2);
    EXPECT_EQ(key, QStringLiteral("auth.rule_mode.selected.zone2"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.value_or("<none>"));
        if (c.stored) {
            store.store->setString(key, QString::fromUtf8(*c.stored));
        } else {
            store.store->remove(key);
        }
        EXPECT_EQ(service.loadSelectedRuleMode(AuthSite::zone2, *c.contract), c.expected);
    }
    // A mode the contract does not offer is stored as its fallback.
    service.saveSelectedRuleMode(AuthSite::zone2, AuthRuleMode::blacklist, noBlacklist);
    EXPECT_EQ(store.store->getString(key), QStringLiteral("whitelist"));

    // The custom URL: the user's (trimmed), else the contract's; nothing where custom is not offered.
    AuthRuleContract withCustom = full;
    withCustom.customUrl = QStringLiteral(" https://rules.example/c.txt ");
    EXPECT_EQ(service.loadCustomRuleUrl(AuthSite::zone2, withCustom),
              QStringLiteral("https://rules.example/c.txt"));
    service.saveCustomRuleUrl(AuthSite::zone2, QStringLiteral("  http://mine.example/r.txt "), withCustom);
    EXPECT_EQ(store.store->getString(auth::customRuleUrlKey(AuthSite::zone2)),
              QStringLiteral("http://mine.example/r.txt"));
    EXPECT_EQ(service.loadCustomRuleUrl(AuthSite::zone2, withCustom),
              QStringLiteral("http://mine.example/r.txt"));
    service.saveCustomRuleUrl(AuthSite::zone1, QStringLiteral("https://x.example"), plain);
    EXPECT_FALSE(store.store->contains(auth::customRuleUrlKey(AuthSite::zone1)));
    EXPECT_EQ(service.loadCustomRuleUrl(AuthSite::zone2, plain), QString());
}

TEST(AuthRuleOverride, ContractSourcesFromTheDocumentMustBeSafe) {
    const AuthRuleContract fallback = AuthZoneConfig::builtin(AuthSite::zone1).ruleContract;
    const Json document{{"blacklistUrl", "http://rules.example/black.txt"},
                        {"whitelistUrl", " builtin://whitelist "},
                        {"customUrl", "https://rules.example/custom.txt"}};
    const AuthRuleContract contract = AuthRuleContract::fromJson(&document, fallback);
    // Plain http from the document is refused and the zone keeps its built-in set.
    EXPECT_EQ(contract.blacklistUrl, QStringLiteral("builtin://blacklist"));
    EXPECT_EQ(contract.whitelistUrl, QStringLiteral("builtin://whitelist"));
    EXPECT_EQ(contract.customUrl, QStringLiteral("https://rules.example/custom.txt"));
    const Json file{{"customUrl", "file:///etc/passwd"}};
    EXPECT_EQ(AuthRuleContract::fromJson(&file, fallback).customUrl, QString());
    EXPECT_EQ(contract.availableModes(),
              (QList<AuthRuleMode>{AuthRuleMode::original, AuthRuleMode::blacklist, AuthRuleMode::whitelist,
                                   AuthRuleMode::custom}));
}

TEST(AuthRuleOverride, RemoteSourcesFromTheStandinPanel) {
    PanelSignInRig rigPanel;
    const PanelProcess& panel = rigPanel.panel;
    OverrideRig rig;
    AuthRuleOverrideService service(rig.options());
    auto load = [&](const char* path) {
        return resultOf(service._loadRemotePayload(panel.url(QString::fromUtf8(path))));
    };

    const AuthRuleOverridePayload json = load("/rules/override.json");
    EXPECT_EQ(json.rules, list({"DOMAIN-SUFFIX,ads.example,REJECT", "DOMAIN-SUFFIX,local,DIRECT"}));
    EXPECT_EQ(json.suffixRules, list({"MATCH,DIRECT"}));
    ASSERT_TRUE(json.ruleProviders.contains("ads"));
    EXPECT_FALSE(json.ruleProviders.contains("local-file"));
    EXPECT_EQ(load("/rules/override.yaml").rules, list({"DOMAIN-KEYWORD,ads,REJECT"}));
    EXPECT_EQ(load("/rules/override.txt").rules,
              list({"DOMAIN-SUFFIX,example.net,DIRECT", "DOMAIN,tracker.example,REJECT"}));

    EXPECT_EQ(authErrorOf(service._loadRemotePayload(panel.url(QStringLiteral("/rules/empty.txt")))),
              QStringLiteral("The rule override source is empty."));
    EXPECT_EQ(authErrorOf(service._loadRemotePayload(panel.url(QStringLiteral("/rules/missing.txt")))),
              QStringLiteral("Unable to load the rule override source."));
    // Only web addresses are fetched: never a file of the user's.
    QTemporaryDir dir;
    const QString local = dir.filePath(QStringLiteral("rules.txt"));
    QFile file(local);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("DOMAIN,local.example,DIRECT\n");
    file.close();
    for (const QString& url : {QUrl::fromLocalFile(local).toString(), QStringLiteral("qrc:/rules.txt"),
                               QStringLiteral("ftp://127.0.0.1/rules.txt"), QStringLiteral("not a url")}) {
        SCOPED_TRACE(url.toStdString());
        EXPECT_EQ(authErrorOf(service._loadRemotePayload(url)),
                  QStringLiteral("Unable to load the rule override source."));
    }
    // A server error is told as a source that could not be loaded, the HTTP client's words after it.
    rigPanel.setSwitches(Json{{"rules-status", "503"}});
    try {
        resultOf(service._loadRemotePayload(panel.url(QStringLiteral("/rules/override.txt"))));
        ADD_FAILURE() << "a failing source loaded";
    } catch (const AuthError& e) {
        EXPECT_EQ(e.keys(), QStringList{QStringLiteral("failureRuleSourceUnavailable")});
        EXPECT_TRUE(e.detail().contains(QStringLiteral("status 503"))) << e.detail().toStdString();
    }
}

TEST(AuthRuleOverride, AFailingSourceFailsTheBuildAndNothingOfItIsKept) {
    std::optional<PanelSignInRig> running(std::in_place);
    PanelSignInRig& panel = *running;
    OverrideRig rig;
    const QString url = panel.panel.url(QStringLiteral("/rules/override.txt"));
    rig.choose(AuthRuleMode::custom, url);
    const Json config =
        configWithGroups(Json::array({group("Proxy", "select")}), Json::array({"MATCH,Proxy"}));
    {
        AuthRuleOverrideService service(rig.options());
        EXPECT_EQ(resultOf(service.applyManagedRuleOverride(Profile{}, config))["rules"],
                  Json::array(
                      {"DOMAIN-SUFFIX,example.net,DIRECT", "DOMAIN,tracker.example,REJECT", "MATCH,Proxy"}));
    }
    // The source answers a refusal, a server error, then nothing at all: each build, and each
    // validation of the same choice, fails as a source that could not be loaded.
    auto failureKeys = [](auto task) {
        try {
            resultOf(std::move(task));
        } catch (const AuthError& e) {
            return e.keys();
        } catch (...) {
            return QStringList{QStringLiteral("<other failure>")};
        }
        return QStringList();
    };
    const QStringList unavailable{QStringLiteral("failureRuleSourceUnavailable")};
    for (const char* status : {"404", "500", "gone"}) {
        SCOPED_TRACE(status);
        if (QByteArray(status) == "gone") {
            running.reset();
        } else {
            panel.setSwitches(Json{{"rules-status", status}});
        }
        AuthRuleOverrideService later(rig.options());
        EXPECT_EQ(failureKeys(later.applyManagedRuleOverride(Profile{}, config)), unavailable);
        const auto selection = resultOf(later.loadSelectionForProfile(Profile{}));
        ASSERT_TRUE(selection.has_value());
        EXPECT_EQ(failureKeys(later.validateSelection(*selection)), unavailable);
        EXPECT_EQ(failureKeys(later.validateCustomRuleUrl(url)), unavailable);
    }
}

TEST(AuthRuleOverride, TheCopiesEarlierVersionsKeptAreRemoved) {
    QTemporaryDir home;
    const QString folder = QDir(home.path()).filePath(QStringLiteral("rule-sources"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile copy(QDir(folder).filePath(QStringLiteral("0123abcd.txt")));
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.write("DOMAIN,stale.example,REJECT\n");
    copy.close();
    EXPECT_TRUE(removeStaleRuleSourceCopies(home.path()));
    EXPECT_FALSE(QFileInfo::exists(folder));
    // Nothing there: nothing to do.
    EXPECT_TRUE(removeStaleRuleSourceCopies(home.path()));
}

TEST(AuthRuleOverride, AppliedToAParsedConfiguration) {
    PanelSignInRig panel;
    OverrideRig rig;
    const Json config{
        {"proxy-groups", Json::array({group("Auto", "url-test"), group("Proxy", "select")})},
        {"rules", Json::array({"DOMAIN,own.example,DIRECT", "MATCH,Proxy"})},
        {"rule-providers", Json{{"ads", Json{{"type", "http"}, {"url", "https://old.example"}}},
                                {"cn", Json{{"type", "http"}, {"url", "https://cn.example"}}}}}};
    auto apply = [&](const Json& c) {
        AuthRuleOverrideService service(rig.options());
        return resultOf(service.applyManagedRuleOverride(Profile{}, c));
    };

    // A profile no zone keeps, mode original, and custom without any URL leave the map as it is.
    rig.site.reset();
    rig.choose(AuthRuleMode::blacklist);
    EXPECT_EQ(apply(config), config);
    rig.site = AuthSite::zone1;
    rig.choose(AuthRuleMode::original);
    EXPECT_EQ(apply(config), config);
    rig.choose(AuthRuleMode::custom);
    EXPECT_EQ(apply(config), config);

    rig.choose(AuthRuleMode::blacklist);
    const Json black = apply(config);
    ASSERT_EQ(black["rules"].size(), 17u);
    EXPECT_EQ(black["rules"][0], "GEOSITE,private,DIRECT");
    EXPECT_EQ(black["rules"][15], "DOMAIN,own.example,DIRECT");
    EXPECT_EQ(black["rules"][16], "MATCH,DIRECT");
    EXPECT_EQ(black["rule-providers"], config["rule-providers"]);
    rig.choose(AuthRuleMode::whitelist);
    const Json white = apply(config);
    EXPECT_EQ(white["rules"].back(), "MATCH,Proxy");
    EXPECT_EQ(white["rules"].size(), 17u);

    // The zone's own sources: JSON with providers (its ads replaces the profile's, cn stays).
    rig.cacheContract(
        Json{{"blacklistUrl", panel.panel.url(QStringLiteral("/rules/override.json")).toStdString()},
             {"whitelistUrl", panel.panel.url(QStringLiteral("/rules/override.yaml")).toStdString()}});
    rig.choose(AuthRuleMode::blacklist);
    const Json remote = apply(config);
    EXPECT_EQ(remote["rules"], Json::array({"DOMAIN-SUFFIX,ads.example,REJECT", "DOMAIN-SUFFIX,local,DIRECT",
                                            "DOMAIN,own.example,DIRECT", "MATCH,DIRECT"}));
    EXPECT_EQ(remote["rule-providers"]["cn"], config["rule-providers"]["cn"]);
    EXPECT_EQ(remote["rule-providers"]["ads"]["url"],
              panel.panel.url(QStringLiteral("/rules/ads.txt")).toStdString());
    EXPECT_FALSE(remote["rule-providers"].contains("local-file"));
    rig.choose(AuthRuleMode::whitelist);
    EXPECT_EQ(apply(Json{{"proxies", Json::array()}})["rules"], Json::array({"DOMAIN-KEYWORD,ads,REJECT"}));

    // A built-in set on a configuration without any group fails the build with its message.
    rig.cacheContract(Json::object());
    rig.choose(AuthRuleMode::blacklist);
    AuthRuleOverrideService service(rig.options());
    EXPECT_EQ(authErrorOf(service.applyManagedRuleOverride(Profile{}, Json{{"proxies", Json::array()}})),
              QStringLiteral("No proxy group is available for the rule override."));
    AuthRuleOverrideSelection selection{.contract = AuthZoneConfig::builtin(AuthSite::zone1).ruleContract,
                                        .mode = AuthRuleMode::blacklist};
    EXPECT_EQ(authErrorOf(service.validateSelection(selection)), QString());
    selection.contract.blacklistUrl.clear();
    EXPECT_EQ(authErrorOf(service.validateSelection(selection)),
              QStringLiteral("Rule override source is not configured."));
}

TEST(AuthRuleOverride, StateContainerFollowsTheProfileAndItsZone) {
    TestStore store;
    store.store->setString(auth::selectedRuleModeKey(AuthSite::zone2), QStringLiteral("whitelist"));
    managed::managedProfilesCache().clear();
    managed::managedProfilesCache().insert(7, QStringLiteral("zone2"));
    Profile profile;
    profile.id = 7;
    profile.label = QStringLiteral("Mine");
    const auto key = std::optional<qint64>(7);
    state::Root root({state::profileProvider(key).overrideWithValue(profile),
                      managedRuleOverrideStateProvider(7).overrideWith(managedRuleOverrideStateBuild(
                          7, AuthRemoteConfigServiceOptions{.store = store.access()}))});
    auto keep = root.listen<state::AsyncValue<std::optional<ManagedRuleOverrideState>>>(
        managedRuleOverrideStateProvider(7), [](auto, auto&) {});
    EXPECT_EQ(resultOf(root.settled(managedRuleOverrideStateProvider(7))),
              std::optional<ManagedRuleOverrideState>(ManagedRuleOverrideState{AuthRuleMode::whitelist}));

    // After the choice is saved the section invalidates it.
    store.store->setString(auth::selectedRuleModeKey(AuthSite::zone2), QStringLiteral("custom"));
    root.invalidate(managedRuleOverrideStateProvider(7));
    EXPECT_EQ(resultOf(root.settled(managedRuleOverrideStateProvider(7)))->mode, AuthRuleMode::custom);

    // A profile no zone keeps, and a profile that is gone, have none.
    managed::managedProfilesCache().clear();
    root.set(state::profileProvider(key),
             std::optional<Profile>(profile.copyWith({.label = QStringLiteral("x")})));
    EXPECT_EQ(resultOf(root.settled(managedRuleOverrideStateProvider(7))), std::nullopt);
    root.set(state::profileProvider(key), std::optional<Profile>());
    EXPECT_EQ(resultOf(root.settled(managedRuleOverrideStateProvider(7))), std::nullopt);
}
