// The stand-in core's control protocol, spoken by hand: reply shapes of every operation the client
// sends, profile reading (YAML and share links), proxies and groups, and the misbehaviour switches.

#include "standin_probe.h"

#include "test_support.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace varnel::test::standin {
namespace {

// Shared by several tests that spell out its names, order and numbers, so an edit here must be
// matched there. The key order returns in GetConfigReportsTheParsedProfile, and "node 2" stands
// first in Auto because that decides the group's current proxy. node-3 takes type, server and port
// from the &base anchor and overrides only the name. Its password is quoted so that 0123 stays a
// text with its leading zero.
const char* kProfile = R"(mixed-port: 0
mode: rule
log-level: info
proxies:
  - name: up-a
    type: http
    server: 127.0.0.1
    port: 3128
  - &base
    name: "node 2"
    type: socks5
    server: 127.0.0.1
    port: 1080
  - <<: *base
    name: node-3
    password: "0123"
proxy-groups:
  - name: Proxy
    type: select
    proxies: [up-a, "node 2", DIRECT]
  - name: Auto
    type: url-test
    proxies: ["node 2", up-a]
    url: http://probe.test/
    hidden: true
proxy-providers:
  remote:
    type: http
    url: http://provider.test/list
    path: ./providers/remote.yaml
rules:
  - DOMAIN-SUFFIX,a.test,Proxy
  - MATCH,DIRECT
)";

// The directory must already exist. Truncate lets a test write one name repeatedly, and the QFile
// closes on return, so the content is on disk before the path is sent to the core. A failed open
// is only recorded as a test failure; the path is returned all the same.
QString writeFile(const QString& dir, const QString& name, const QByteArray& content) {
    const QString path = QDir(dir).filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
    return path;
}

// Unpacks an answer whose data is a string holding JSON. Parsing runs with exceptions off: text
// that is not JSON gives a discarded value instead of a throw, and data that is no string gives
// null after a recorded failure.
Json innerJson(const Json& text) {
    EXPECT_TRUE(text.is_string()) << text.dump();
    return text.is_string() ? Json::parse(text.get<std::string>(), nullptr, false) : Json();
}

TEST(StandinProtocol, EveryOperationAnswersWithItsShape) {
    CoreProbe core;
    ASSERT_TRUE(core.waitConnected());
    // Must be asked before initHome(), since the same question has to change from false to true
    // across that call.
    EXPECT_EQ(core.data("getIsInit"), false);
    core.initHome();
    EXPECT_EQ(core.data("getIsInit"), true);
    // An empty text means success here, as in the other operations that answer with an error text.
    // The profile loaded now supplies the group, the proxy and the provider "remote" that the
    // requests below name.
    ASSERT_EQ(core.setup(kProfile), "");

    // Each reply carries the request's method and id, code 0, keys in wire order.
    const auto reply = core.call("forceGc");
    ASSERT_TRUE(reply);
    std::vector<std::string> keys;
    for (auto it = reply->begin(); it != reply->end(); ++it) {
        keys.push_back(it.key());
    }
    // Comparing vectors makes the order count: the same four keys in another order would fail.
    EXPECT_EQ(keys, (std::vector<std::string>{"method", "data", "id", "code"}));
    EXPECT_EQ((*reply)["code"], 0);
    EXPECT_EQ((*reply)["data"], true);

    struct Case {
        std::string method;
        Json data;
        Json::value_t type;
    };
    // The requests run in this order against one core, so a state change such as changeProxy or
    // startLog is in effect for the rows after it. Some arguments are JSON packed into a string by
    // dump(), others a bare boolean, string or null. Only the type of the answer is judged: an
    // error text passes for a string, and the false for an unknown connection id passes for a
    // boolean.
    const std::vector<Case> cases = {
        {"getProxies", nullptr, Json::value_t::object},
        {"changeProxy", Json{{"group-name", "Proxy"}, {"proxy-name", "up-a"}}.dump(), Json::value_t::string},
        {"getTraffic", true, Json::value_t::string},
        {"getTotalTraffic", false, Json::value_t::string},
        {"resetTraffic", nullptr, Json::value_t::boolean},
        {"getConnections", nullptr, Json::value_t::string},
        {"closeConnections", nullptr, Json::value_t::boolean},
        {"resetConnections", nullptr, Json::value_t::boolean},
        {"closeConnection", "no-such-id", Json::value_t::boolean},
        {"getExternalProviders", nullptr, Json::value_t::string},
        {"getExternalProvider", "remote", Json::value_t::string},
        {"updateGeoData", Json{{"geo-type", "MMDB"}, {"geo-name", "GEOIP.metadb"}}.dump(),
         Json::value_t::string},
        {"startLog", nullptr, Json::value_t::boolean},
        {"stopLog", nullptr, Json::value_t::boolean},
        {"startListener", nullptr, Json::value_t::boolean},
        {"stopListener", nullptr, Json::value_t::boolean},
        {"getMemory", nullptr, Json::value_t::string},
        {"getCoreVersion", nullptr, Json::value_t::object},
        {"updateConfig", Json{{"mode", "global"}, {"log-level", "debug"}}.dump(), Json::value_t::string},
        {"deleteFile", (core.home() + "/profiles/providers/1").toStdString(), Json::value_t::string},
    };
    // A missing reply ends the test, because the lines after it dereference it; a wrong type is
    // only recorded, so the remaining operations are still tried.
    for (const Case& c : cases) {
        const auto r = core.call(c.method, c.data);
        ASSERT_TRUE(r) << c.method;
        EXPECT_EQ((*r)["method"], c.method);
        EXPECT_EQ((*r)["code"], 0) << c.method;
        EXPECT_EQ((*r)["data"].type(), c.type) << c.method << ": " << (*r)["data"].dump();
    }

    // Text answers that carry JSON carry the client's record shapes.
    const Json traffic = innerJson(core.data("getTraffic", false));
    EXPECT_TRUE(traffic.contains("up") && traffic.contains("down"));
    const Json connections = innerJson(core.data("getConnections"));
    EXPECT_TRUE(connections["connections"].is_array());
    const Json providers = innerJson(core.data("getExternalProviders"));
    // Asserted rather than expected, since providers[0] is read next. The one entry is the
    // profile's "remote", whose type "http" comes back as the vehicle type "HTTP".
    ASSERT_EQ(providers.size(), 1u);
    EXPECT_EQ(providers[0]["name"], "remote");
    EXPECT_EQ(providers[0]["vehicle-type"], "HTTP");
    EXPECT_TRUE(providers[0]["update-at"].is_string());
    EXPECT_EQ(core.data("getExternalProvider", "missing"), "");
    const std::string memory = core.data("getMemory").get<std::string>();
    // Needed ahead of the digit check: all_of is true for an empty text, and stoll would throw on
    // one.
    EXPECT_FALSE(memory.empty());
    EXPECT_TRUE(std::all_of(memory.begin(), memory.end(), ::isdigit)) << memory;
    EXPECT_GT(std::stoll(memory), 0);
    EXPECT_FALSE(core.data("getCoreVersion")["version"].get<std::string>().empty());
    // An unknown id is an ordinary false in the data, not a failed call: the table above expects
    // code 0 for this same request.
    EXPECT_EQ(core.data("closeConnection", "no-such-id"), false);
    EXPECT_FALSE(core.data("updateGeoData", "{}").get<std::string>().empty())
        << "a download that cannot happen is an error";

    // Updating a provider announces it; an unknown one is an error text.
    EXPECT_EQ(core.data("updateExternalProvider", "remote"), "");
    // front() on an empty list would be undefined behaviour, so the event has to be there before
    // it is read.
    ASSERT_TRUE(core.waitEvent("loaded"));
    EXPECT_EQ(core.eventsOf("loaded").front(), "remote");
    EXPECT_NE(core.data("updateExternalProvider", "nope"), "");
    // The side-loaded text replaces what the provider holds: it lists the single proxy x, and the
    // provider's count then reads 1.
    EXPECT_EQ(core.data("sideLoadExternalProvider",
                        Json{{"providerName", "remote"}, {"data", "proxies: [{name: x}]"}}.dump()),
              "");
    EXPECT_EQ(innerJson(core.data("getExternalProvider", "remote"))["count"], 1);

    // Operations the client never sends, and names outside the vocabulary, answer code -1.
    const auto unsupported = core.call("getCountryCode");
    ASSERT_TRUE(unsupported);
    EXPECT_EQ((*unsupported)["code"], -1);
    const auto unknown = core.call("noSuchMethod");
    ASSERT_TRUE(unknown);
    EXPECT_EQ((*unknown)["code"], -1);
    // A name outside the vocabulary is answered under the method "message" instead of its own, so
    // a caller cannot match this reply by method.
    EXPECT_EQ((*unknown)["method"], "message");
}

TEST(StandinProtocol, DeleteFileStaysInsideTheHome) {
    CoreProbe core;
    core.initHome();
    // Builds a directory with a file two levels down, so that an empty answer followed by a
    // vanished directory proves the whole tree was removed and not just an empty folder.
    QDir(core.home()).mkpath("profiles/providers/7/rules");
    writeFile(core.home() + "/profiles/providers/7/rules", "x", "1");
    EXPECT_EQ(core.data("deleteFile", (core.home() + "/profiles/providers/7").toStdString()), "");
    EXPECT_FALSE(QDir(core.home() + "/profiles/providers/7").exists());

    QTemporaryDir outside;
    const QString victim = writeFile(outside.path(), "keep.txt", "keep");
    EXPECT_NE(core.data("deleteFile", victim.toStdString()), "");
    // This path begins with the home's own path but climbs out of it through "..", so a plain
    // comparison of prefixes would let it pass. The request before it uses an absolute path that
    // has nothing to do with the home.
    EXPECT_NE(
        core.data("deleteFile", (core.home() + "/../" + QFileInfo(outside.path()).fileName()).toStdString()),
        "");
    // Checks the disk as well, because an error text alone would not show that the file was left
    // in place.
    EXPECT_TRUE(QFile::exists(victim));
}

TEST(StandinProtocol, ValidateConfigJudgesProfiles) {
    CoreProbe core;
    core.initHome();
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QByteArray text;
        bool valid;
    };
    // valid means that the answer is an empty text. Two rows differ in a subtle way: settings with
    // rules but neither proxies nor groups are refused, while settings with a proxy-groups key are
    // accepted even though its list is empty. Names must resolve both in a group's members and in
    // a rule's target, yet rule kinds the core does not evaluate still pass. Share links pass
    // although they are not a YAML map, unlike the plain words.
    const std::vector<Case> cases = {
        {"complete profile", kProfile, true},
        {"broken yaml", "proxies:\n  - name: [unclosed\n", false},
        {"no proxies", "mixed-port: 7890\nrules:\n  - MATCH,DIRECT\n", false},
        {"not a map", "just some words", false},
        {"settings with an empty group list", "mixed-port: 7890\nproxy-groups: []\nrule: []\n", true},
        {"group names an unknown proxy",
         "proxies: [{name: a, type: http, server: 127.0.0.1, port: 1}]\n"
         "proxy-groups: [{name: G, type: select, proxies: [a, ghost]}]\n",
         false},
        {"rule names an unknown target",
         "proxies: [{name: a, type: http, server: 127.0.0.1, port: 1}]\n"
         "rules: [\"MATCH,ghost\"]\n",
         false},
        {"rules this core does not evaluate",
         "proxies: [{name: a, type: http, server: 127.0.0.1, port: 1}]\n"
         "rules: [\"GEOIP,CN,DIRECT,no-resolve\", \"SUB-RULE,(NETWORK,tcp),sub1\",\n"
         "        \"AND,((DOMAIN,x.test),(NETWORK,UDP)),REJECT\", \"MATCH,a\"]\n",
         true},
        {"proxy without a name", "proxies: [{type: http, server: 127.0.0.1, port: 1}]\n", false},
        {"share links", "trojan://secret@127.0.0.1:443#t\n", true},
    };
    for (const Case& c : cases) {
        // Each case overwrites the same p.yaml, so the request has to follow its own write before
        // the next case replaces the text.
        const QString path = writeFile(dir.path(), "p.yaml", c.text);
        const Json answer = core.data("validateConfig", path.toStdString());
        ASSERT_TRUE(answer.is_string()) << c.name;
        EXPECT_EQ(answer.get<std::string>().empty(), c.valid) << c.name << ": " << answer.dump();
    }
    // A file that does not exist is reported the same way as a bad profile, by a non-empty text.
    EXPECT_NE(core.data("validateConfig", (dir.path() + "/missing.yaml").toStdString()), "");
}

TEST(StandinProtocol, GetConfigReportsTheParsedProfile) {
    CoreProbe core;
    core.initHome();
    QTemporaryDir dir;
    const auto reply = core.call("getConfig", writeFile(dir.path(), "p.yaml", kProfile).toStdString());
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["code"], 0);
    const Json config = (*reply)["data"];
    ASSERT_TRUE(config.is_object());
    // Rules come back under "rule", in the profile's place; the profile's key order is kept.
    EXPECT_FALSE(config.contains("rules"));
    // Each rule comes back as its original single string, not split at the commas.
    EXPECT_EQ(config["rule"], Json::array({"DOMAIN-SUFFIX,a.test,Proxy", "MATCH,DIRECT"}));
    std::vector<std::string> keys;
    for (auto it = config.begin(); it != config.end(); ++it) {
        keys.push_back(it.key());
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"mixed-port", "mode", "log-level", "proxies", "proxy-groups",
                                              "proxy-providers", "rule"}));
    // Scalars are typed as YAML reads them; quoted ones stay texts; merge keys are applied.
    EXPECT_EQ(config["proxies"][0]["port"], 3128);
    // The name written in node-3 wins over the one merged from &base, while the server on the next
    // line is present only through the merge.
    EXPECT_EQ(config["proxies"][2]["name"], "node-3");
    EXPECT_EQ(config["proxies"][2]["server"], "127.0.0.1");
    EXPECT_EQ(config["proxies"][2]["password"], "0123");
    EXPECT_EQ(config["proxy-groups"][1]["hidden"], true);

    // A profile without the optional sections reports them empty.
    const Json minimal =
        core.data("getConfig", writeFile(dir.path(), "m.yaml", "mode: rule\n").toStdString());
    // The empty values keep their kinds: a list for proxies and rules, a map for providers. A null
    // or an absent key would fail here.
    EXPECT_EQ(minimal["proxies"], Json::array());
    EXPECT_EQ(minimal["proxy-providers"], Json::object());
    EXPECT_EQ(minimal["rule"], Json::array());

    const auto broken = core.call("getConfig", writeFile(dir.path(), "b.yaml", "a: [1,\n").toStdString());
    ASSERT_TRUE(broken);
    // Unlike validateConfig, which gives its verdict in the text, getConfig marks a file it cannot
    // parse by code -1 and puts the error text where the configuration would be.
    EXPECT_EQ((*broken)["code"], -1);
    EXPECT_TRUE((*broken)["data"].is_string());
    EXPECT_FALSE((*broken)["data"].get<std::string>().empty());
}

TEST(StandinProtocol, GetConfigReadsShareLinks) {
    CoreProbe core;
    core.initHome();
    QTemporaryDir dir;
    // Each link covers a different reading. The ss link packs "cipher:password" as URL-safe base64
    // without padding, the trojan link has percent-encoded values, the vless link is indented by
    // two spaces, the socks5 link carries plain credentials, and hy2 is a short scheme name.
    // Results are checked by index, so the order of the links matters.
    const QByteArray links =
        "ss://" +
        QByteArray("aes-128-gcm:pa55")
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals) +
        "@198.51.100.7:8388#Tokyo%20SS\n"
        "trojan://"
        "s3cret@example.test:443?sni=cdn.example.test&type=ws&path=%2Fws&allowInsecure=1#Trojan%20One\n"
        "  "
        "vless://"
        "11111111-2222-3333-4444-555555555555@vless.test:8443?security=reality&pbk=KEY&sid=ab&flow=xtls-rprx-"
        "vision&fp=chrome#V\n"
        "socks5://user:pw@127.0.0.1:1080#Local%20Socks\n"
        "hy2://pass@hy.test:8443?obfs=salamander&sni=hy.test#HY\n";
    Json config = core.data("getConfig", writeFile(dir.path(), "links.txt", links).toStdString());
    ASSERT_TRUE(config.is_object()) << config.dump();
    const Json proxies = config["proxies"];
    ASSERT_EQ(proxies.size(), 5u) << config.dump();
    EXPECT_EQ(proxies[0]["name"], "Tokyo SS");
    EXPECT_EQ(proxies[0]["type"], "ss");
    EXPECT_EQ(proxies[0]["server"], "198.51.100.7");
    EXPECT_EQ(proxies[0]["port"], 8388);
    // Comes from decoding the part before the @ to "aes-128-gcm:pa55" and splitting it at the
    // colon; the password below is the other half.
    EXPECT_EQ(proxies[0]["cipher"], "aes-128-gcm");
    EXPECT_EQ(proxies[0]["password"], "pa55");
    EXPECT_EQ(proxies[1]["name"], "Trojan One");
    EXPECT_EQ(proxies[1]["type"], "trojan");
    EXPECT_EQ(proxies[1]["password"], "s3cret");
    EXPECT_EQ(proxies[1]["sni"], "cdn.example.test");
    EXPECT_EQ(proxies[1]["network"], "ws");
    // path=%2Fws is decoded to /ws and nested under ws-opts, as type=ws selects the network.
    // Likewise allowInsecure=1 becomes the boolean true, not the number 1.
    EXPECT_EQ(proxies[1]["ws-opts"]["path"], "/ws");
    EXPECT_EQ(proxies[1]["skip-cert-verify"], true);
    EXPECT_EQ(proxies[2]["type"], "vless");
    EXPECT_EQ(proxies[2]["uuid"], "11111111-2222-3333-4444-555555555555");
    EXPECT_EQ(proxies[2]["port"], 8443);
    EXPECT_EQ(proxies[2]["flow"], "xtls-rprx-vision");
    EXPECT_EQ(proxies[2]["reality-opts"]["public-key"], "KEY");
    EXPECT_EQ(proxies[2]["client-fingerprint"], "chrome");
    // The whole object is compared, so an additional or missing key fails too, including udp,
    // which the link does not mention.
    EXPECT_EQ(proxies[3], (Json{{"name", "Local Socks"},
                                {"type", "socks5"},
                                {"server", "127.0.0.1"},
                                {"port", 1080},
                                {"username", "user"},
                                {"password", "pw"},
                                {"udp", true}}));
    // The scheme hy2 is reported under the full type name hysteria2.
    EXPECT_EQ(proxies[4]["type"], "hysteria2");
    EXPECT_EQ(proxies[4]["name"], "HY");
    EXPECT_EQ(proxies[4]["password"], "pass");
    EXPECT_EQ(proxies[4]["obfs"], "salamander");
    // Links make a configuration without groups or rules: the client wraps it.
    EXPECT_EQ(config["proxy-groups"], Json::array());
    EXPECT_EQ(config["rule"], Json::array());

    // The same list base64-encoded, as subscriptions deliver it.
    config = core.data("getConfig", writeFile(dir.path(), "b64.txt", links.toBase64()).toStdString());
    EXPECT_EQ(config["proxies"].size(), 5u);
}

TEST(StandinProtocol, ProxiesGroupsAndSelection) {
    CoreProbe core;
    core.initHome();
    // Of the three stored choices only Proxy's takes effect. Auto picks its own member, so "up-a"
    // is ignored there, and Ghost is no group of the profile; neither makes the setup fail.
    ASSERT_EQ(core.setup(kProfile, Json{{"Proxy", "node 2"}, {"Auto", "up-a"}, {"Ghost", "x"}}), "");
    Json proxies = core.data("getProxies");
    ASSERT_TRUE(proxies["all"].is_array());
    // A reference into proxies, not a copy: it must not be used once proxies is assigned again
    // near the end of the test, which is why the last checks look the groups up afresh.
    const Json& map = proxies["proxies"];
    for (const Json& name : proxies["all"]) {
        EXPECT_TRUE(map.contains(name.get<std::string>())) << name;
    }
    // Type names are the core's own spelling, not the profile's: http becomes Http, select becomes
    // Selector, and url-test becomes URLTest.
    EXPECT_EQ(map["up-a"]["type"], "Http");
    EXPECT_EQ(map["node 2"]["type"], "Socks5");
    EXPECT_EQ(map["DIRECT"]["type"], "Direct");
    EXPECT_EQ(map["Proxy"]["type"], "Selector");
    EXPECT_EQ(map["Proxy"]["all"], Json::array({"up-a", "node 2", "DIRECT"}));
    EXPECT_EQ(map["Proxy"]["hidden"], false);
    EXPECT_EQ(map["Proxy"]["now"], "node 2") << "the selected map of the setup applies";
    EXPECT_EQ(map["Auto"]["type"], "URLTest");
    EXPECT_EQ(map["Auto"]["now"], "node 2") << "an automatic group uses its first member";
    EXPECT_EQ(map["Auto"]["testUrl"], "http://probe.test/");
    // The profile has no GLOBAL group; the core adds it, hidden and starting on DIRECT.
    EXPECT_EQ(map["GLOBAL"]["type"], "Selector");
    EXPECT_EQ(map["GLOBAL"]["hidden"], true);
    EXPECT_EQ(map["GLOBAL"]["now"], "DIRECT");

    struct Change {
        std::string group, proxy;
        bool accepted;
    };
    // The order matters, since accepted changes stay. The three refusals are a proxy that is not a
    // member, a group that chooses for itself, and a group that does not exist. GLOBAL shows that
    // a group can be chosen as a member of another.
    for (const Change& c : std::vector<Change>{{"Proxy", "DIRECT", true},
                                               {"Proxy", "ghost", false},
                                               {"Auto", "up-a", false},
                                               {"Nope", "up-a", false},
                                               {"GLOBAL", "Proxy", true}}) {
        const Json answer =
            core.data("changeProxy", Json{{"group-name", c.group}, {"proxy-name", c.proxy}}.dump());
        EXPECT_EQ(answer.get<std::string>().empty(), c.accepted)
            << c.group << "/" << c.proxy << ": " << answer;
    }
    proxies = core.data("getProxies");
    // Proxy went from "node 2" to DIRECT, and the refused change to "ghost" after it left that
    // choice alone.
    EXPECT_EQ(proxies["proxies"]["Proxy"]["now"], "DIRECT");
    EXPECT_EQ(proxies["proxies"]["GLOBAL"]["now"], "Proxy");
}

TEST(StandinProtocol, SetupNeedsInitAndAReadableConfiguration) {
    CoreProbe core;
    ASSERT_TRUE(core.waitConnected());
    // Sent before initHome(), so the core has no home yet and must refuse.
    EXPECT_NE(core.data("setupConfig", Json{{"selected-map", Json::object()}, {"test-url", ""}}.dump()), "");
    core.initHome();
    EXPECT_NE(core.setup("proxies: [oops\n"), "");
    EXPECT_EQ(core.setup(kProfile), "");
    // This text is sound YAML with a complete proxy; only the unknown mode makes the core refuse
    // it, so a configuration that parses can still fail the setup.
    EXPECT_NE(core.setup("mode: sideways\nproxies: [{name: a, type: http, server: 127.0.0.1, port: 1}]\n"),
              "");
}

TEST(StandinProtocol, EndsWithTheControlConnectionOrOnShutdown) {
    {
        CoreProbe core;
        ASSERT_TRUE(core.waitConnected());
        // Closing from the client's side, with no shutdown request, must end the process normally
        // with code 0. The wait above guarantees that connection 0 exists.
        core.connection(0)->close();
        ASSERT_TRUE(core.waitExit());
        EXPECT_EQ(core.process().exitCode(), 0);
    }
    {
        CoreProbe core;
        const auto reply = core.call("shutdown", false);
        ASSERT_TRUE(reply);
        // The answer has to arrive before the process ends; the exit is awaited only after it has
        // been read.
        EXPECT_EQ((*reply)["data"], true);
        ASSERT_TRUE(core.waitExit());
        EXPECT_EQ(core.process().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(core.process().exitCode(), 0);
    }
}

TEST(StandinSwitches, NoConnectAndExitAtOnce) {
    {
        CoreProbe core({{"STANDIN_NO_CONNECT", "1"}});
        // The wait runs its full 1.5 s when all is well. The state check after it tells a core
        // that stays away from one that has died.
        EXPECT_FALSE(core.waitConnected(1500ms));
        EXPECT_EQ(core.process().state(), QProcess::Running);
    }
    {
        CoreProbe core({{"STANDIN_EXIT_AT_ONCE", "1"}});
        ASSERT_TRUE(core.waitExit());
        // The code 3 tells this deliberate exit from the normal end with 0, and the count shows
        // that it left before connecting.
        EXPECT_EQ(core.process().exitCode(), 3);
        EXPECT_EQ(core.connectionsAccepted(), 0);
    }
}

TEST(StandinSwitches, LateRepliesForChosenMethods) {
    // The space after the comma in the method list is deliberate: names are separated by commas
    // with or without it.
    CoreProbe core(
        {{"STANDIN_REPLY_DELAY_MS", "3000"}, {"STANDIN_DELAY_METHODS", "getMemory, getCoreVersion"}});
    ASSERT_TRUE(core.waitConnected());
    QElapsedTimer clock;
    clock.start();
    // The limit of 600 ms lies well below the 3000 ms delay, so a correct core makes this call
    // time out.
    EXPECT_FALSE(core.call("getMemory", nullptr, 600ms).has_value()) << "answered too early";
    // Asked while the getMemory reply is still held back. Its 2000 ms limit ends before that reply
    // is due, so a core that blocked during the delay would fail here.
    EXPECT_TRUE(core.call("getIsInit", nullptr, 2000ms).has_value())
        << "a method not listed is answered at once";
    // Waits until the abandoned getMemory reply has come due, counted from a clock started before
    // the request. The last call then needs its 5 s limit because getCoreVersion is delayed by 3 s
    // as well.
    EXPECT_TRUE(waitUntil([&] { return clock.elapsed() > 3100; }, 5s));
    EXPECT_TRUE(core.call("getCoreVersion", nullptr, 5s).has_value());
}

TEST(StandinSwitches, LateShutdownReplyStillArrivesBeforeTheExit) {
    CoreProbe core({{"STANDIN_REPLY_DELAY_MS", "500"}});
    // The limit must exceed the 500 ms delay. A core that exited while the reply was still held
    // back would fail the assertion below.
    const auto reply = core.call("shutdown", false, 5s);
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["data"], true);
    ASSERT_TRUE(core.waitExit());
    EXPECT_EQ(core.process().exitCode(), 0);
}

TEST(StandinSwitches, WrongTypesLongLinesAndMalformedLines) {
    {
        // Each listed method answers with a type other than its usual one: a string for the
        // boolean, a number for the string, an array for the object. forceGc is not listed and
        // keeps its boolean.
        CoreProbe core({{"STANDIN_WRONG_TYPE_METHODS", "getIsInit,getMemory,getProxies"}});
        EXPECT_TRUE(core.data("getIsInit").is_string());
        EXPECT_TRUE(core.data("getMemory").is_number());
        EXPECT_TRUE(core.data("getProxies").is_array());
        EXPECT_TRUE(core.data("forceGc").is_boolean());
    }
    {
        CoreProbe core({{"STANDIN_LONG_REPLY_METHODS", "getProxies,getIsInit,getTraffic"}});
        const Json proxies = core.data("getProxies");
        // The length belongs to the latest reply, so it has to be read straight after each call.
        // The content must stay valid and keep its usual shape despite the padding, as the checks
        // of the object, the boolean and the packed JSON show.
        EXPECT_GE(core.lastReplyLineLength(), 60000);
        EXPECT_TRUE(proxies["proxies"].is_object() && proxies["all"].is_array());
        EXPECT_EQ(core.data("getIsInit"), false);
        EXPECT_GE(core.lastReplyLineLength(), 60000);
        const Json traffic = innerJson(core.data("getTraffic", false));
        EXPECT_GE(core.lastReplyLineLength(), 60000);
        EXPECT_TRUE(traffic.contains("up"));
        core.data("getMemory");
        // getMemory is not in the list, so its reply stays short; this also shows that the length
        // is not carried over from the reply before.
        EXPECT_LT(core.lastReplyLineLength(), 1000);
    }
    {
        CoreProbe core({{"STANDIN_MALFORMED_LINE", "1"}});
        EXPECT_EQ(core.data("getIsInit"), false);
        // The count adds up over the connection: two bad lines come with each reply, giving 2 here
        // and 4 after the second call. The correct data shows that the real reply still gets
        // through.
        EXPECT_EQ(core.badLines(), 2) << "one invalid JSON line and one invalid UTF-8 line before the reply";
        EXPECT_EQ(core.data("forceGc"), true);
        EXPECT_EQ(core.badLines(), 4);
    }
}

TEST(StandinSwitches, RequestLogKeepsLinesAsReceived) {
    QTemporaryDir dir;
    const QString log = dir.filePath("requests.log");
    CoreProbe core({{"STANDIN_REQUEST_LOG", log}});
    ASSERT_TRUE(core.waitConnected());
    // Sent as raw bytes so that the exact text expected in the log is known. The second line has
    // leading spaces, spaces inside and a CRLF end: the log keeps the spaces, but not the carriage
    // return.
    core.sendRaw("{\"method\":\"getIsInit\",\"data\":null,\"id\":\"getIsInit#1abc\"}\n");
    core.sendRaw("  {\"method\": \"forceGc\", \"data\": null, \"id\": \"forceGc#2abc\"}\r\n");
    // Also serves as a barrier: once the third request is answered, the two sent before it have
    // been received, so the file can be read without a further wait.
    ASSERT_TRUE(core.call("getMemory"));
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    // At least three, because a line break at the end of the log adds an empty last piece to the
    // split.
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0], "{\"method\":\"getIsInit\",\"data\":null,\"id\":\"getIsInit#1abc\"}");
    EXPECT_EQ(lines[1], "  {\"method\": \"forceGc\", \"data\": null, \"id\": \"forceGc#2abc\"}");
    EXPECT_TRUE(lines[2].contains("\"getMemory\""));
}

TEST(StandinSwitches, SecondConnectionServesAfterTheFirstIsClosed) {
    CoreProbe core({{"STANDIN_SECOND_CONNECTION", "1"}});
    // Both connections have to be open before the first is closed, otherwise the core would be
    // left with none, which ends it.
    ASSERT_TRUE(waitUntil([&] { return core.connectionsAccepted() == 2; }, 10s));
    // The client keeps the newest connection and closes the older one, as its bridge does.
    core.connection(0)->close();
    // The core numbers its connections from 1 in this message while connection() counts from 0, so
    // closing connection(0) is reported as connection 1.
    ASSERT_TRUE(waitUntil(
        [&] { return core.stderrText().contains("control connection 1 was closed by the client"); }, 5s))
        << core.stderrText().toStdString();
    EXPECT_EQ(core.data("forceGc"), true);
    EXPECT_EQ(core.process().state(), QProcess::Running);
    // With the second connection closed too, no control connection is left, and now the core must
    // exit.
    core.connection(1)->close();
    ASSERT_TRUE(core.waitExit());
    EXPECT_TRUE(core.stderrText().contains("control connection 2 was closed by the client"));
}

} // namespace
} // namespace varnel::test::standin
