// Share-link import: which texts are share links or importable inputs, the wrapper configuration for
// one and several nodes, the node signature, suggested labels and the reuse of a single-node profile.

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "common/errors.h"
#include "core_validator.h"
#include "models/config.h"
#include "pipeline/profile_import.h"
#include "pipeline/worker_tasks.h"
#include "test_support.h"

namespace varnel {
namespace {

using namespace ProfileImportStringExt;

Json node(const std::string& name, const std::string& server = "a.example.net") {
    return Json{{"name", name}, {"type", "trojan"}, {"server", server}, {"port", 443}, {"password", "pw"}};
}

TEST(ShareLinks, SchemesAndInputs) {
    struct Case {
        const char* text;
        bool shareLink;
        bool importable;
    } cases[] = {
        {"vless://b831381d@us.example.net:443?security=tls#US", true, true},
        {"   VLESS://b831381d@us.example.net:443#US  ", true, true},
        {"ss://YWVzLTEyOC1nY206cGFzcw@1.2.3.4:8388#SS", true, true},
        {"hy2://pw@h.example.net:443", true, true},
        {"socks5h://user:pw@127.0.0.1:1080", true, true},
        {"vmess://eyJhZGQiOiJ4In0=", true, true},
        {"https://sub.example.com/link?token=1", false, true},
        {"ftp://files.example.com/a.yaml", false, false},
        {"HTTPS://sub.example.com/", false, false},
        {"wireguard://x@y:1", false, false},
        {"mixed-port: 7890", false, false},
        {"", false, false},
        {"   ", false, false},
        {"no scheme at all", false, false},
        {"ssr://c2VydmVyOjQ0MzpvcmlnaW46YWVzLTI1Ni1jZmI6cGxhaW46Y0hjLz9yZW1hcmtzPVUxTlM", true, true},
        {"vless://a@h:1#A\nvless://b@h:2#B", true, true},
        {"://missing", false, false},
        {"1vless://a@h:1", false, false},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(isProfileShareLink(text), c.shareLink) << c.text;
        EXPECT_EQ(isSupportedProfileImportInput(text), c.importable) << c.text;
    }
    for (const char* scheme : {"anytls", "hysteria", "hysteria2", "hy2", "ss", "ssr", "socks", "socks5",
                               "socks5h", "trojan", "tuic", "vless", "vmess", " Trojan "}) {
        EXPECT_TRUE(profileImportSupportsShareLinkScheme(QString::fromLatin1(scheme))) << scheme;
    }
    EXPECT_FALSE(profileImportSupportsShareLinkScheme(QStringLiteral("http")));
}

TEST(ShareLinks, ImportableProxiesAreTheMapItemsOfAProxiesList) {
    EXPECT_EQ(importedProxiesFromConfig(Json{{"proxies", Json::array({Json{{"name", "A"}}})}}).size(), 1u);
    EXPECT_TRUE(importedProxiesFromConfig(Json{{"proxies", Json::object()}}).empty());
    EXPECT_TRUE(importedProxiesFromConfig(Json::array()).empty());
    const auto items = importedProxiesFromConfig(Json{{"proxies", {node("A"), 1, "x", nullptr, node("B")}}});
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1]["name"], "B");
    EXPECT_FALSE(importedSingleProxyFromConfig(Json{{"proxies", {node("A"), node("B")}}}).has_value());
    EXPECT_EQ(importedSingleProxyFromConfig(Json{{"proxies", {node("A"), 3}}}), node("A"));
}

TEST(ShareLinks, WhenAWrapperIsNeeded) {
    struct Case {
        const char* name;
        Json config;
        bool needed;
    } cases[] = {
        {"bare nodes", Json{{"proxies", {node("A")}}}, true},
        {"empty groups and rules",
         Json{{"proxies", {node("A")}}, {"proxy-groups", Json::array()}, {"rules", Json::array()}}, true},
        {"rules only",
         Json{{"proxies", {node("A")}}, {"proxy-groups", Json::array()}, {"rules", {"MATCH,DIRECT"}}}, false},
        {"groups only", Json{{"proxies", {node("A")}}, {"proxy-groups", {{{"name", "G"}}}}}, false},
        {"camel groups",
         Json{{"proxies", {node("A")}}, {"proxy-groups", nullptr}, {"proxyGroups", {{{"name", "G"}}}}},
         false},
        {"no proxies", Json{{"proxies", Json::array()}}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(profileImportNeedsStandaloneWrapper(c.config), c.needed) << c.name;
    }
}

TEST(ShareLinks, WrapperOfOneNode) {
    const Json out = buildStandaloneProfileConfig(Json{{"proxies", {node(" A ")}}, {"rules", Json::array()}});
    const Json expected =
        Json{{"proxies", {node(" A ")}},
             {"proxy-groups", {{{"name", "Proxy"}, {"type", "select"}, {"proxies", {"A", "DIRECT"}}}}},
             {"rules", {"MATCH,Proxy"}}};
    EXPECT_EQ(out.dump(), expected.dump());
    EXPECT_TRUE(profileImportIsStandaloneSingleNodeConfig(out));
}

TEST(ShareLinks, WrapperOfSeveralNodesHasAutoThenProxy) {
    Json unnamed = node("");
    const Json out = buildStandaloneProfileConfig(Json{{"proxies", {node("A"), unnamed, node("B")}}});
    const Json expected =
        Json{{"proxies", {node("A"), unnamed, node("B")}},
             {"proxy-groups",
              {{{"name", "Auto"},
                {"type", "url-test"},
                {"proxies", {"A", "B"}},
                {"url", defaultTestUrl().toStdString()},
                {"interval", 300}},
               {{"name", "Proxy"}, {"type", "select"}, {"proxies", {"Auto", "A", "B", "DIRECT"}}}}},
             {"rules", {"MATCH,Proxy"}}};
    EXPECT_EQ(out.dump(), expected.dump());
    EXPECT_FALSE(profileImportIsStandaloneSingleNodeConfig(out));
    // The text that the import stores names the groups in their order.
    const QString text = test::runTask(encodeYamlTask(out)).value();
    EXPECT_LT(text.indexOf(QStringLiteral("\"Auto\"")), text.indexOf(QStringLiteral("name: \"Proxy\"")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("rules:\n  - \"MATCH,Proxy\"\n")));
}

TEST(ShareLinks, WrapperFailsWithTheUserFacingMessages) {
    try {
        buildStandaloneProfileConfig(Json{{"proxies", {1, 2}}});
        FAIL() << "no error";
    } catch (const UserError& e) {
        // Told by catalogue key, in the interface language where it is shown.
        EXPECT_EQ(e.key(), QStringLiteral("failureNoImportableNodes"));
    }
    try {
        buildStandaloneProfileConfig(Json{{"proxies", {node("  "), Json{{"server", "x"}}}}});
        FAIL() << "no error";
    } catch (const UserError& e) {
        EXPECT_EQ(e.key(), QStringLiteral("failureNodesWithoutNames"));
    }
}

TEST(ShareLinks, SignatureIgnoresNameKeyOrderAndNulls) {
    const Json a = Json{{"name", "A"}, {"server", "s"}, {"port", 443}, {"opts", {{"y", 1}, {"x", {2, 3}}}}};
    const Json b = Json{{"opts", {{"x", {2, 3}}, {"y", 1}, {"z", nullptr}}},
                        {"port", 443},
                        {"sni", nullptr},
                        {"server", "s"},
                        {"name", "Renamed"}};
    const QString sig = profileImportProxySignature(a);
    EXPECT_EQ(sig, profileImportProxySignature(b));
    EXPECT_EQ(sig.size(), 32);
    EXPECT_EQ(sig, sig.toLower());
    EXPECT_NE(sig, profileImportProxySignature(Json{{"name", "A"}, {"server", "s"}, {"port", 444}}));
    // Member order of a list counts.
    EXPECT_NE(profileImportProxySignature(Json{{"alpn", {"h2", "http/1.1"}}}),
              profileImportProxySignature(Json{{"alpn", {"http/1.1", "h2"}}}));
    EXPECT_EQ(canonicalizeProfileImportValue(b).dump(),
              R"({"name":"Renamed","opts":{"x":[2,3],"y":1},"port":443,"server":"s"})");
    EXPECT_EQ(profileImportSingleProxySignature(Json{{"proxies", {a}}}), sig);
    EXPECT_FALSE(profileImportSingleProxySignature(Json{{"proxies", {a, b}}}).has_value());
}

TEST(ShareLinks, SuggestedLabels) {
    struct Case {
        std::vector<Json> proxies;
        const char* label;
    } cases[] = {
        {{}, "Imported Node"},
        {{node("  Tokyo 1 "), node("B")}, "Tokyo 1"},
        {{Json{{"server", " h.example.net "}, {"port", 443}}}, "h.example.net:443"},
        {{Json{{"server", "h.example.net"}}}, "h.example.net"},
        {{Json{{"name", 7}}}, "7"},
        {{Json{{"name", " "}}}, "Imported Node"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(profileImportSuggestedLabel(c.proxies), QString::fromUtf8(c.label)) << c.label;
    }
}

TEST(ShareLinks, ReusableSingleNodeProfileIsFoundBySignature) {
    const Json first = buildStandaloneProfileConfig(Json{{"proxies", {node("Old name")}}});
    Json threeMembers = first;
    threeMembers["proxy-groups"][0]["proxies"] = {"Old name", "Other", "DIRECT"};
    Json otherRule = first;
    otherRule["rules"] = {"MATCH,DIRECT"};
    // Two members, but the last is not DIRECT: the user's own profile, never overwritten by an import.
    Json rejectLast = first;
    rejectLast["proxy-groups"][0]["proxies"] = {"Old name", "REJECT"};
    const Json otherServer = buildStandaloneProfileConfig(Json{{"proxies", {node("X", "b.example.net")}}});
    const Json twin = buildStandaloneProfileConfig(Json{{"proxies", {node("Twin")}}});

    const QString signature = profileImportProxySignature(node("New name"));
    const std::vector<std::pair<qint64, Json>> profiles = {{1, threeMembers}, {2, otherRule}, {3, rejectLast},
                                                           {4, otherServer},  {5, first},     {6, twin}};
    EXPECT_EQ(profileImportFindReusableStandaloneSingleNodeProfileId(profiles, signature), 5);
    EXPECT_FALSE(profileImportFindReusableStandaloneSingleNodeProfileId(
                     {{1, threeMembers}, {2, otherRule}, {3, rejectLast}}, signature)
                     .has_value());
    EXPECT_FALSE(profileImportIsStandaloneSingleNodeConfig(threeMembers));
    EXPECT_FALSE(profileImportIsStandaloneSingleNodeConfig(rejectLast));
}

// `levels` maps inside each other, built without recursion.
Json nestedMaps(int levels) {
    Json value = "leaf";
    for (int i = 0; i < levels; ++i) {
        Json outer = Json::object();
        outer["k"] = std::move(value);
        value = std::move(outer);
    }
    return value;
}

TEST(ShareLinks, DeeplyNestedNodesAreRefusedAsFormatErrors) {
    const auto expectTooDeep = [](const auto& call, const char* message) {
        try {
            call();
            ADD_FAILURE() << "accepted: " << message;
        } catch (const FormatError& e) {
            EXPECT_STREQ(e.what(), message);
        }
    };
    // Nothing here copies a deep value: a copy is what would run out of stack.
    const auto deepNode = [] {
        Json out = node("Deep");
        out["opts"] = nestedMaps(50000);
        return out;
    };
    const auto configWith = [](Json proxy) {
        Json config = Json::object();
        config["proxies"] = Json::array();
        config["proxies"].push_back(std::move(proxy));
        return config;
    };
    const Json deep = deepNode();
    const Json withDeep = configWith(deepNode());
    const char* const refused = "The imported node is nested too deeply (more than 512 levels)";
    expectTooDeep([&] { profileImportProxySignature(deep); }, refused);
    expectTooDeep([&] { canonicalizeProfileImportValue(deep); }, refused);
    expectTooDeep([&] { importedProxiesFromConfig(withDeep); }, refused);
    expectTooDeep([&] { profileImportSingleProxySignature(withDeep); }, refused);
    expectTooDeep([&] { buildStandaloneProfileConfig(withDeep); }, refused);

    // Text from outside is refused before anything copies it, and the YAML writer refuses a deep map.
    const QString deepText = QString(50000, u'[') + QString(50000, u']');
    expectTooDeep([&] { test::runTask(decodeJSONTask(deepText)); },
                  "The JSON text is nested too deeply (more than 512 levels)");
    expectTooDeep([&] { test::runTask(encodeYamlTask(configWith(deepNode()))); },
                  "The YAML document is nested too deeply (more than 512 levels)");

    // Real nesting stays far below the limit and keeps working.
    Json ordinary = node("Ordinary");
    ordinary["opts"] = nestedMaps(100);
    EXPECT_EQ(profileImportProxySignature(ordinary).size(), 32);
}

} // namespace
} // namespace varnel

#ifdef STANDIN_CORE_PATH
namespace varnel {
// The whole import road with the core's own parser: links in, wrapper out, and the stored wrapper
// read back by the core is recognised as the same single node.
namespace {

Json parsedByCore(test::CoreValidator& core, const QString& path) {
    const auto reply = core.call("getConfig", path.toStdString());
    if (!reply || (*reply)["code"] != 0) {
        ADD_FAILURE() << "getConfig failed: " << (reply ? reply->dump() : std::string("no reply"));
        return Json::object();
    }
    // The core reports the rules under "rule"; the client reads them as "rules".
    Json config = (*reply)["data"];
    if (config.contains("rule")) {
        config["rules"] = config["rule"];
        config.erase("rule");
    }
    return config;
}

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    QFile file(dir.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return file.fileName();
}

} // namespace

TEST(ShareLinksThroughTheCore, WrappedLinksValidateAndASingleNodeIsFoundAgain) {
    test::CoreValidator core(QStringLiteral(STANDIN_CORE_PATH));
    ASSERT_TRUE(core.connected());
    QTemporaryDir dir;

    const QString links = writeFile(dir, QStringLiteral("links.txt"),
                                    "trojan://pw@a.example.net:443?sni=a.example.net#Tokyo\n"
                                    "trojan://pw@b.example.net:443#Osaka\n");
    const Json parsed = parsedByCore(core, links);
    EXPECT_TRUE(profileImportNeedsStandaloneWrapper(parsed));
    EXPECT_EQ(profileImportSuggestedLabel(importedProxiesFromConfig(parsed)), QStringLiteral("Tokyo"));
    const QString several =
        writeFile(dir, QStringLiteral("several.yaml"),
                  test::runTask(encodeYamlTask(buildStandaloneProfileConfig(parsed)))->toUtf8());
    EXPECT_EQ(core.validate(several).value_or("no reply"), "");

    const QString one = writeFile(dir, QStringLiteral("one.txt"), "trojan://pw@a.example.net:443#Tokyo\n");
    const Json single = parsedByCore(core, one);
    const QString stored =
        writeFile(dir, QStringLiteral("stored.yaml"),
                  test::runTask(encodeYamlTask(buildStandaloneProfileConfig(single)))->toUtf8());
    EXPECT_EQ(core.validate(stored).value_or("no reply"), "");
    const Json reread = parsedByCore(core, stored);
    EXPECT_TRUE(profileImportIsStandaloneSingleNodeConfig(reread)) << reread.dump();
    EXPECT_FALSE(profileImportNeedsStandaloneWrapper(reread));

    // The same server under another name finds the stored profile.
    const QString renamed =
        writeFile(dir, QStringLiteral("renamed.txt"), "trojan://pw@a.example.net:443#Renamed\n");
    const auto signature = profileImportSingleProxySignature(parsedByCore(core, renamed));
    ASSERT_TRUE(signature.has_value());
    EXPECT_EQ(profileImportFindReusableStandaloneSingleNodeProfileId({{5, reread}}, *signature), 5);
}
} // namespace varnel
#endif
