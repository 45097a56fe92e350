// The service account's records and their tolerant readers: JSON value readers with alias chains,
// bootstrap proxies from objects and URLs, the remote document with its zones, links and contract,
// the built-in values, and which endpoint URLs a document may name.

#include "auth/bootstrap_proxy.h"
#include "auth/builtin_values.h"
#include "auth/json_values.h"
#include "auth/remote_config.h"
#include "auth/url_policy.h"
#include "auth_test_support.h"

using namespace varnel;
using namespace varnel::auth;
using namespace varnel::test;

namespace {

// Throws on malformed text, so a mistake in a fixture cannot pass for a document without the
// wanted keys.
Json parse(const char* text) {
    return Json::parse(text);
}

// Built-in values with known URLs, so readers that fall back to them can be checked.
AuthBuiltinValues knownBuiltins() {
    // Starting from the build settings keeps what is not overwritten here, such as the bootstrap
    // proxies that later tests count.
    AuthBuiltinValues values = authBuildSettings();
    values.primaryConfigUrl = QStringLiteral("https://mirror-a.example/config.json");
    values.fallbackConfigUrl = QStringLiteral("https://mirror-b.example/config.json");
    // The order is main API, fallback API, web front end. Only zone 1's front end ends in a slash,
    // so the link tests cover joining with and without one.
    values.zone1 = {QStringLiteral("https://api1.example"), QStringLiteral("https://api1-backup.example"),
                    QStringLiteral("https://web1.example/")};
    values.zone2 = {QStringLiteral("https://api2.example"), QStringLiteral("https://api2-backup.example"),
                    QStringLiteral("https://web2.example")};
    values.telegramGroupUrl = QStringLiteral("https://chat.example/group");
    return values;
}

} // namespace

TEST(AuthJsonValues, ReadersTakeOnlyTheirOwnShapes) {
    const Json doc = parse(R"({"text":"  a ","blank":"  ","num":42,"real":-2.9,"numText":" 17 ","bad":"4x",
        "t":true,"one":"1","zero":" 0 ","FALSE":"FALSE","numBool":0,"list":["a"," ",3,"b","a"],
        "csv":"a,, b ,a","obj":{"k":1},"nul":null,"huge":1e300})");
    // Text is trimmed, blank text counts as absent, and a number is not turned into text.
    EXPECT_EQ(_stringValue(member(&doc, "text")), QStringLiteral("a"));
    EXPECT_EQ(_stringValue(member(&doc, "blank")), std::nullopt);
    EXPECT_EQ(_stringValue(member(&doc, "num")), std::nullopt);
    EXPECT_EQ(_intValue(member(&doc, "num")), 42);
    // The fraction is cut off toward zero: -2.9 gives -2, not -3.
    EXPECT_EQ(_intValue(member(&doc, "real")), -2);
    EXPECT_EQ(_intValue(member(&doc, "numText")), 17);
    // Text must be a number as a whole; "4x" is not read as 4.
    EXPECT_EQ(_intValue(member(&doc, "bad")), std::nullopt);
    EXPECT_EQ(_intValue(member(&doc, "t")), std::nullopt);
    // 1e300 fits no integer type, and converting it directly would be undefined behaviour, so the
    // reader has to refuse it.
    EXPECT_EQ(_intValue(member(&doc, "huge")), std::nullopt);
    // The second argument is the default. The four values that do convert are given the opposite
    // default, so a reader that merely returned its default would fail.
    EXPECT_TRUE(_boolValue(member(&doc, "t"), false));
    EXPECT_TRUE(_boolValue(member(&doc, "one"), false));
    EXPECT_FALSE(_boolValue(member(&doc, "zero"), true));
    EXPECT_FALSE(_boolValue(member(&doc, "FALSE"), true));
    EXPECT_TRUE(_boolValue(member(&doc, "numBool"), true)); // numbers are not booleans
    EXPECT_TRUE(_boolValue(member(&doc, "text"), true));
    // Blank entries and the number 3 are dropped, but the repeated "a" stays, for an array and a
    // comma-separated text alike. Removing duplicates is left to the callers.
    EXPECT_EQ(_stringListValue(member(&doc, "list")), (QStringList{"a", "b", "a"}));
    EXPECT_EQ(_stringListValue(member(&doc, "csv")), (QStringList{"a", "b", "a"}));
    EXPECT_EQ(_stringListValue(member(&doc, "obj")), QStringList());
    EXPECT_NE(_asMap(member(&doc, "obj")), nullptr);
    EXPECT_EQ(_asMap(member(&doc, "list")), nullptr);
    // An alias chain stops at the first present, non-null key, good value or not.
    EXPECT_EQ(stringAt(&doc, {"nul", "text"}), QStringLiteral("a"));
    // "blank" is present and not null, so the chain ends there and "text" is never tried.
    EXPECT_EQ(stringAt(&doc, {"blank", "text"}), std::nullopt);
    EXPECT_EQ(stringAt(&doc, {"num", "text"}), std::nullopt);
    // Read on their own, keys are tried until one converts.
    EXPECT_EQ(firstStringOf(&doc, {"blank", "num", "text"}), QStringLiteral("a"));
}

// A reply is read as the ordered parse reads it (the order of the keys, a repeated key's last value,
// white space around it), one object of many keys included; what is not JSON is a discarded value.
TEST(AuthJsonValues, RepliesReadAsTheOrderedParseReadsThem) {
    // The text starts with a space and ends with a line break, and gives "k7" twice: first as the
    // number 7, then as "again" after 3000 other entries.
    std::string manyKeys = " {";
    for (int i = 0; i < 3000; ++i) {
        manyKeys += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    }
    manyKeys += "\"k7\":\"again\"}\n";
    // The third text starts with a UTF-8 byte order mark, which must be skipped as the plain parse
    // skips it.
    for (const std::string& text :
         {std::string(R"({"b":1,"a":[true,null,-2,3.5,"\u00e9"],"b":{"x":1}})"),
          std::string(" [1, \"two\", {}] \r\n"), std::string("\xEF\xBB\xBF{\"bom\":1}"), manyKeys}) {
        // Comparing the dumped text checks the order of the keys as well as the values. The
        // message is cut to 60 characters because manyKeys is tens of thousands long.
        EXPECT_EQ(parseJsonBounded(text).dump(), Json::parse(text).dump()) << text.substr(0, 60);
    }
    // The last text is invalid UTF-8: 0xC3 opens a two-byte sequence, and 0x28 cannot continue it.
    for (const char* broken : {"", "{", R"({"a":1,})", "{} trailing", "\"\xc3\x28\""}) {
        EXPECT_TRUE(parseJsonBounded(broken).is_discarded()) << broken;
    }
    // 200 nested arrays are well-formed JSON, so only the limit on depth can refuse them. Without
    // one, deep input could exhaust the stack of code that recurses through it.
    EXPECT_TRUE(parseJsonBounded(std::string(200, '[') + std::string(200, ']')).is_discarded());
}

TEST(AuthBootstrapProxy, ReadsProxyUrls) {
    struct Case {
        const char* url;
        bool usable;
        AuthBootstrapProxyType type;
        const char* server;
        int port;
        const char* username;
        const char* password;
        const char* sni;
        bool skipCert;
    };
    using T = AuthBootstrapProxyType;
    // A missing port means 443 for https and 80 for the other schemes, trojan included, while an
    // explicit port 0 is kept and makes the proxy unusable. For trojan a lone user part is the
    // password; with "user:p%40ss:word" it is the part after the first colon, decoded to
    // "p@ss:word", and no username is set. An empty "sni" hides a filled "servername".
    const Case cases[] = {
        {"trojan://secret@Proxy.Example:8443?sni=front.example&allowInsecure=1", true, T::trojan,
         "proxy.example", 8443, "", "secret", "front.example", true},
        {"trojan://user:p%40ss:word@host.example", true, T::trojan, "host.example", 80, "", "p@ss:word", "",
         false},
        {"socks5://host.example", true, T::socks5, "host.example", 80, "", "", "", false},
        {"socks://u:p@10.0.0.1:1080", true, T::socks5, "10.0.0.1", 1080, "u", "p", "", false},
        {"https://u:p@host.example", true, T::http, "host.example", 443, "u", "p", "", false},
        {"http://host.example:80", true, T::http, "host.example", 80, "", "", "", false},
        {"http://host.example:0", false, T::http, "host.example", 0, "", "", "", false},
        {"trojan://host.example:443", false, T::trojan, "host.example", 443, "", "", "", false},
        {"trojan://pw@host.example?sni=&servername=x", true, T::trojan, "host.example", 80, "", "pw", "",
         false},
        {"vmess://abc@host.example:443", false, T::unknown, "", 0, "", "", "", false},
        {"not a url", false, T::unknown, "", 0, "", "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const AuthBootstrapProxy proxy = AuthBootstrapProxy::fromUrl(QString::fromUtf8(c.url));
        // The fields are compared for unusable proxies too: a trojan URL without a password still
        // yields its server and port, while an unknown scheme leaves them at their defaults.
        EXPECT_EQ(proxy.isUsable(), c.usable);
        EXPECT_EQ(proxy.type, c.type);
        EXPECT_EQ(proxy.server, QString::fromUtf8(c.server));
        EXPECT_EQ(proxy.port, c.port);
        EXPECT_EQ(proxy.username, QString::fromUtf8(c.username));
        EXPECT_EQ(proxy.password, QString::fromUtf8(c.password));
        EXPECT_EQ(proxy.sni, QString::fromUtf8(c.sni));
        EXPECT_EQ(proxy.skipCertVerify, c.skipCert);
    }
}

TEST(AuthBootstrapProxy, ReadsObjectsWithAliasesAndAUsableUrlFirst) {
    // The first two entries show the order of reading. A usable URL decides alone, so the name and
    // the port 1 beside it are ignored. An unusable one is set aside, and the proxy is read from
    // the fields, with "host" and "tag" accepted for server and name.
    const Json doc = parse(R"({
        "usableUrl": {"url": "trojan://pw@a.example:443", "name": "ignored", "port": 1},
        "unusableUrl": {"url": "vmess://x", "type": "HTTP", "host": "b.example", "port": "8443", "tag": "B"},
        "realPort": {"type": "socks5", "server": "c.example", "port": 443.9},
        "boolPort": {"type": "socks5", "server": "c.example", "port": true},
        "disabledText": {"type": "http", "server": "d.example", "port": 80, "enabled": "0"},
        "disabledNumber": {"type": "http", "server": "d.example", "port": 80, "enabled": 0},
        "bigPort": {"type": "http", "server": "d.example", "port": 70000}})");
    // The lambda looks the key up in doc by pointer, so doc has to outlive the calls.
    const auto read = [&](const char* key) { return AuthBootstrapProxy::fromJson(member(&doc, key)); };
    EXPECT_EQ(read("usableUrl").name, QString());
    EXPECT_EQ(read("usableUrl").port, 443);
    EXPECT_EQ(read("unusableUrl").type, AuthBootstrapProxyType::http);
    EXPECT_EQ(read("unusableUrl").port, 8443);
    EXPECT_EQ(read("unusableUrl").effectiveName(), QStringLiteral("B"));
    // A real port is cut to 443, but the boolean below is not taken for port 1 and leaves the
    // proxy unusable.
    EXPECT_EQ(read("realPort").port, 443);
    EXPECT_FALSE(read("boolPort").isUsable());
    // The text "0" switches the proxy off. The number 0 in the next check is not a boolean, so
    // "enabled" keeps its default and the proxy stays usable.
    EXPECT_FALSE(read("disabledText").isUsable());
    EXPECT_TRUE(read("disabledNumber").isUsable());
    // 70000 is above 65535, the highest port number.
    EXPECT_FALSE(read("bigPort").isUsable());
    // A missing entry reads as the invalid proxy, so callers can test isUsable without checking
    // first whether the key was there.
    EXPECT_EQ(read("missing"), AuthBootstrapProxy::invalid());
}

TEST(AuthBootstrapProxy, SignatureNamesTheProxyButNeverItsPassword) {
    const AuthBootstrapProxy a =
        AuthBootstrapProxy::fromUrl(QStringLiteral("trojan://TopSecret1@Host.Example:443"));
    AuthBootstrapProxy renamed = a;
    renamed.name = QStringLiteral("other name");
    AuthBootstrapProxy otherPassword = a;
    otherPassword.password = QStringLiteral("TopSecret2");
    EXPECT_FALSE(a.signature().contains(QStringLiteral("TopSecret1")));
    EXPECT_FALSE(a.toString().contains(QStringLiteral("TopSecret1")));
    // The host is written in lower case, so spellings that differ only in letter case share a
    // signature. The empty piece after the port is the unset username.
    EXPECT_TRUE(a.signature().startsWith(QStringLiteral("true|trojan|host.example|443||")));
    // The name is left out of the signature, which is why merging has to compare names separately.
    EXPECT_EQ(a.signature(), renamed.signature());
    // A changed password must still change the signature, though its text may not appear there;
    // otherwise two proxies with different credentials would pass for one.
    EXPECT_NE(a.signature(), otherPassword.signature());
    EXPECT_EQ(a.signature().split(QLatin1Char('|')).size(), 9);
}

TEST(AuthBootstrapProxy, MergingKeepsUsableProxiesOncePerSignatureAndName) {
    const auto url = [](const char* text) { return AuthBootstrapProxy::fromUrl(QString::fromUtf8(text)); };
    const auto named = [&](const char* text, const char* name) {
        AuthBootstrapProxy proxy = url(text);
        proxy.name = QString::fromUtf8(name);
        return proxy;
    };
    struct Case {
        const char* what;
        QList<AuthBootstrapProxy> list;
        QList<AuthBootstrapProxy> extra;
        QStringList kept; // effective name @ server
    };
    // Names are compared trimmed and without regard to case, so " same" clashes with "Same" in the
    // last case. That proxy's signature is remembered although it was dropped, and "Third", with
    // the same server and port, is refused as well. Entries of the first list come before the
    // extra ones, so they win a clash.
    const Case cases[] = {
        {"unnamed proxies of one type share the name bootstrap-trojan: only the first stays",
         {url("trojan://a@one.example:443"), url("trojan://b@two.example:443")},
         {},
         {"bootstrap-trojan@one.example"}},
        {"proxies that differ only in their name: the first",
         {named("http://h.example:8080", "First")},
         {named("http://h.example:8080", "Second")},
         {"First@h.example"}},
        {"a proxy dropped for its name still keeps later proxies with its signature out",
         {named("http://one.example:1", "Same"), named("http://two.example:2", " same")},
         {named("http://two.example:2", "Third")},
         {"Same@one.example"}},
    };
    for (const Case& c : cases) {
        QStringList kept;
        for (const AuthBootstrapProxy& proxy : _mergeBootstrapProxies(c.list, c.extra)) {
            kept << proxy.effectiveName() + u'@' + proxy.server;
        }
        EXPECT_EQ(kept, c.kept) << c.what;
    }
    // A list text with a blank piece: three entries, two proxies after merging.
    const Json list = "http://a.example:1, ,socks5://b.example:2";
    const auto entries = _bootstrapProxyListValue(&list);
    // The blank piece stays in the list as an entry that is not usable, and merging drops it. The
    // size of this list is therefore not the number of proxies.
    EXPECT_EQ(entries.size(), 3);
    EXPECT_EQ(_mergeBootstrapProxies(entries).size(), 2);
}

TEST(AuthBootstrapProxy, CoreProxyEntriesByType) {
    AuthBootstrapProxy http = AuthBootstrapProxy::fromUrl(QStringLiteral("http://h.example:8080"));
    // Without credentials the entry has no username or password key at all, rather than empty
    // ones. An unnamed proxy is called "bootstrap-" plus its type.
    EXPECT_EQ(http.toKestrixProxyMap(),
              parse(R"({"name":"bootstrap-http","type":"http","server":"h.example","port":8080})"));
    AuthBootstrapProxy socks = AuthBootstrapProxy::fromUrl(QStringLiteral("socks5://u:p@s.example:1080"));
    EXPECT_EQ(socks.toKestrixProxyMap(),
              parse(R"({"name":"bootstrap-socks5","type":"socks5","server":"s.example","port":1080,
                        "username":"u","password":"p"})"));
    // "insecure=true" has the same effect as "allowInsecure=1" in the URL table above.
    AuthBootstrapProxy trojan = AuthBootstrapProxy::fromUrl(
        QStringLiteral("trojan://pw@t.example:443?sni=front.example&insecure=true"));
    // The spaces show that the name is trimmed when the entry is written.
    trojan.name = QStringLiteral(" T1 ");
    EXPECT_EQ(
        trojan.toKestrixProxyMap(),
        parse(R"({"name":"T1","type":"trojan","server":"t.example","port":443,"password":"pw","udp":false,
                        "sni":"front.example","skip-cert-verify":true})"));
}

TEST(AuthRemoteConfig, BuiltinZonesComeFromTheBuildSettings) {
    // The replacement has to be a named local: a temporary would be destroyed at the end of the
    // statement, before the readers below look at the built-in values.
    ScopedBuiltinValues builtins(knownBuiltins());
    const AuthRemoteConfig config = AuthRemoteConfig::builtin();
    EXPECT_EQ(config.primaryConfigUrl, QStringLiteral("https://mirror-a.example/config.json"));
    const AuthZoneConfig zone1 = config.zoneFor(AuthSite::zone1);
    // The zones run different panel flavours, and the password reset route differs with them:
    // "#/reset" for zone 1 and "#/forgot-password" for zone 2.
    EXPECT_EQ(zone1.backendType, AuthBackendType::v2board);
    EXPECT_EQ(config.zoneFor(AuthSite::zone2).backendType, AuthBackendType::xboard);
    // The slash at the end of zone 1's front end is not doubled before "#".
    EXPECT_EQ(zone1.links.register_, QStringLiteral("https://web1.example/#/register"));
    EXPECT_EQ(zone1.links.forgotPassword, QStringLiteral("https://web1.example/#/reset"));
    EXPECT_EQ(config.zoneFor(AuthSite::zone2).links.forgotPassword,
              QStringLiteral("https://web2.example/#/forgot-password"));
    EXPECT_EQ(zone1.links.store, QStringLiteral("https://web1.example/#/shop"));
    EXPECT_EQ(zone1.links.telegram, QStringLiteral("https://chat.example/group"));
    EXPECT_EQ(zone1.ruleContract.blacklistUrl, QStringLiteral("builtin://blacklist"));
    // Three built-in trojan proxies on 443 with unchecked certificates, so eight routes with the
    // distinct fallback API.
    const auto proxies = zone1.effectiveBootstrapProxies();
    ASSERT_EQ(proxies.size(), 3);
    for (const AuthBootstrapProxy& proxy : proxies) {
        EXPECT_EQ(proxy.type, AuthBootstrapProxyType::trojan);
        EXPECT_EQ(proxy.port, 443);
        EXPECT_TRUE(proxy.skipCertVerify);
    }
    // Each API URL is tried directly and through each proxy: 2 x (1 + 3) = 8.
    EXPECT_EQ(zone1.endpointCandidates().size(), 8);
    // A document without zones reads as the built-in zones (its own mirrors are absent).
    EXPECT_EQ(AuthRemoteConfig::fromJson(Json::object()).zones, config.zones);
    EXPECT_EQ(AuthRemoteConfig::fromJson(Json::object()).primaryConfigUrl, QString());
}

TEST(AuthRemoteConfig, FindsEachZonesSource) {
    ScopedBuiltinValues builtins(knownBuiltins());
    // The API URL shows where a zone was read from: a built-in URL means that the document offered
    // no usable source for that zone.
    const auto api = [](const char* text, AuthSite site) {
        return AuthRemoteConfig::fromJson(parse(text)).zoneFor(site).backendApiBaseUrl;
    };
    const QString builtin1 = QStringLiteral("https://api1.example");
    const QString builtin2 = QStringLiteral("https://api2.example");
    // Only "zones" with an object under "2".
    EXPECT_EQ(api(R"({"zones":{"2":{"backendApiBaseUrl":"https://z2.example"}}})", AuthSite::zone2),
              QStringLiteral("https://z2.example"));
    // A document that describes only zone 2 leaves zone 1 on its built-in values.
    EXPECT_EQ(api(R"({"zones":{"2":{"backendApiBaseUrl":"https://z2.example"}}})", AuthSite::zone1),
              builtin1);
    // A flat document describes zone 1, unless "zones" has entries.
    EXPECT_EQ(api(R"({"backendApiBaseUrl":"https://flat.example"})", AuthSite::zone1),
              QStringLiteral("https://flat.example"));
    // The flat form reaches zone 1 only, so zone 2 stays built in.
    EXPECT_EQ(api(R"({"backendApiBaseUrl":"https://flat.example"})", AuthSite::zone2), builtin2);
    // The empty object for zone 2 is enough to count as an entry. The flat URL is then ignored
    // even for zone 1, which "zones" does not mention.
    EXPECT_EQ(api(R"({"backendApiBaseUrl":"https://flat.example","zones":{"zone2":{}}})", AuthSite::zone1),
              builtin1);
    // Flavour words at the root.
    EXPECT_EQ(api(R"({"v2board":{"backendUrl":"https://v.example"}})", AuthSite::zone1),
              QStringLiteral("https://v.example"));
    // The API URL has several accepted names; this table uses "backendApiBaseUrl", "backendUrl"
    // and "apiBaseUrl".
    EXPECT_EQ(api(R"({"xboard":{"apiBaseUrl":"https://x.example"}})", AuthSite::zone2),
              QStringLiteral("https://x.example"));
    // A blank first alias hides a good later one.
    EXPECT_EQ(api(R"({"zones":{"zone1":{"backendApiBaseUrl":" ","backendUrl":"https://later.example"}}})",
                  AuthSite::zone1),
              builtin1);
}

TEST(AuthRemoteConfig, ReadsFlavourLinksAnnouncementAndContract) {
    ScopedBuiltinValues builtins(knownBuiltins());
    // The parsed document ends with the lambda, so the returned configuration must not keep
    // pointers into it.
    const auto zone = [](const char* text) {
        const Json doc = parse(text);
        return AuthZoneConfig::fromJson(AuthSite::zone1, &doc);
    };
    // The flavour is read trimmed and in any letter case. An unknown word, as in the next check,
    // gives v2board, which is also the built-in flavour of zone 1.
    EXPECT_EQ(zone(R"({"backendType":"  XBoard "})").backendType, AuthBackendType::xboard);
    EXPECT_EQ(zone(R"({"backendType":"sspanel"})").backendType, AuthBackendType::v2board);
    // The text "0" is read as false, but the number 0 is not a boolean, so the next check gets the
    // default, true.
    EXPECT_FALSE(zone(R"({"announcement":{"title":"t","popupOnce":"0"}})").links.announcement.popupOnce);
    EXPECT_TRUE(zone(R"({"announcement":{"title":"t","popupOnce":0}})").links.announcement.popupOnce);

    // A home page alone serves as the front-end base. Home and login keep the address exactly as
    // given, while register, reset and shop are built as hash routes on it, and invite shares the
    // register page.
    const AuthZoneConfig homeOnly = zone(R"({"HomePage":"https://home.example/"})");
    EXPECT_EQ(homeOnly.frontendBaseUrl, QStringLiteral("https://home.example/"));
    EXPECT_EQ(homeOnly.links.home, QStringLiteral("https://home.example/"));
    EXPECT_EQ(homeOnly.links.login, QStringLiteral("https://home.example/"));
    EXPECT_EQ(homeOnly.links.register_, QStringLiteral("https://home.example/#/register"));
    EXPECT_EQ(homeOnly.links.invite, QStringLiteral("https://home.example/#/register"));
    EXPECT_EQ(homeOnly.links.forgotPassword, QStringLiteral("https://home.example/#/reset"));
    EXPECT_EQ(homeOnly.links.store, QStringLiteral("https://home.example/#/shop"));

    // "home" inside "links" is the number 7, which is no text, so the search goes on to "homeUrl"
    // at the root. "notice" and "content" are accepted for the announcement and its message.
    const AuthZoneConfig linked = zone(R"({"links":{"support":" https://help.example ","home":7},
        "homeUrl":"https://root-home.example","notice":{"content":"hello","id":9}})");
    EXPECT_EQ(linked.links.support, QStringLiteral("https://help.example"));
    EXPECT_EQ(linked.links.home, QStringLiteral("https://root-home.example"));
    EXPECT_EQ(linked.links.announcement.message, QStringLiteral("hello"));
    EXPECT_EQ(linked.links.announcement.id, QString()); // a number is no text

    // A zone without rules gets the whole built-in contract, not an empty one.
    EXPECT_EQ(zone("{}").ruleContract, AuthZoneConfig::builtin(AuthSite::zone1).ruleContract);
    // The contract is filled field by field: the blacklist comes from the document, while the
    // whitelist it leaves out keeps its built-in address. The mode is read in any letter case, and
    // "false" works as text.
    const AuthRuleContract contract =
        zone(R"({"rules":{"mode":"WhiteList","customEnabled":"false","blacklist":"https://bl.example"}})")
            .ruleContract;
    EXPECT_EQ(contract.defaultMode, AuthRuleMode::whitelist);
    EXPECT_FALSE(contract.customEnabled);
    EXPECT_EQ(contract.blacklistUrl, QStringLiteral("https://bl.example"));
    EXPECT_EQ(contract.whitelistUrl, QStringLiteral("builtin://whitelist"));
}

TEST(AuthRemoteConfig, SubscriptionBasesAndEndpointCandidates) {
    ScopedBuiltinValues builtins(knownBuiltins());
    // The fallback API equals zone 1's built-in main URL once it is trimmed, and that repeats a
    // route which must not be tried twice.
    const Json doc = parse(R"({"subscribeBaseUrls":"https://a.example,,https://b.example, https://a.example",
        "authFallbackApiBaseUrl":" https://api1.example ","bootstrapProxies":["http://p.example:8080"]})");
    const AuthZoneConfig zone = AuthZoneConfig::fromJson(AuthSite::zone1, &doc);
    // The field keeps the duplicate as the document gave it; only the effective list below removes
    // it.
    EXPECT_EQ(zone.subscribeBaseUrls,
              (QStringList{"https://a.example", "https://b.example", "https://a.example"}));
    EXPECT_EQ(zone.effectiveSubscribeBaseUrls(), (QStringList{"https://a.example", "https://b.example"}));
    // The document's proxy first, then the three built-in ones; the fallback equals the main URL.
    const auto proxies = zone.effectiveBootstrapProxies();
    // A fatal check, because the next lines index into the list and would read past its end if it
    // were shorter. The same holds for the candidates below.
    ASSERT_EQ(proxies.size(), 4);
    EXPECT_EQ(proxies[0].server, QStringLiteral("p.example"));
    const auto candidates = zone.endpointCandidates();
    // One distinct API URL, tried directly and through four proxies: 1 x (1 + 4) = 5.
    ASSERT_EQ(candidates.size(), 5);
    // The direct route comes first, so a proxy is only the second choice.
    EXPECT_FALSE(candidates[0].bootstrapProxy.has_value());
    EXPECT_EQ(candidates[0].preferenceKey(), QStringLiteral("https://api1.example|direct"));
    // The key joins the URL with the proxy's signature, so a remembered preference names the route
    // without spelling out a proxy password.
    EXPECT_EQ(candidates[1].preferenceKey(),
              QStringLiteral("https://api1.example|") + proxies[0].signature());
    // Without subscription addresses the main API URL takes their place; the fallback API is not
    // added.
    EXPECT_EQ(AuthZoneConfig::builtin(AuthSite::zone1).effectiveSubscribeBaseUrls(),
              QStringList{QStringLiteral("https://api1.example")});
}

TEST(AuthRemoteConfig, EndpointUrlsOfOtherSchemesAreIgnored) {
    ScopedBuiltinValues builtins(knownBuiltins());
    // Each kind of endpoint gets an address that must be refused, next to good neighbours that
    // must survive: a version beside its download URL, an https entry in a list, and the whole of
    // zone 2.
    const AuthRemoteConfig config = AuthRemoteConfig::fromJson(parse(R"({
        "primaryConfigUrl": "http://mirror.example/config.json",
        "fallback_config_url": "ftp://mirror.example/config.json",
        "updates": {"windows": {"version": "2.0.0", "downloadUrl": "http://dl.example/setup.exe"}},
        "zones": {"zone1": {"backendApiBaseUrl": "http://api.example", "authFallbackApiBaseUrl": "file:///etc/x",
                            "subscribeBaseUrls": ["http://sub.example", "https://sub-ok.example", "javascript:x"]},
                  "zone2": {"backendApiBaseUrl": "https://api-ok.example"}}})"));
    EXPECT_EQ(config.primaryConfigUrl, QString());
    EXPECT_EQ(config.fallbackConfigUrl, QString());
    // Refusing the download URL does not discard the rest of the update: the version is still
    // read.
    EXPECT_EQ(config.windowsUpdate.latestVersion, QStringLiteral("2.0.0"));
    EXPECT_EQ(config.windowsUpdate.downloadUrl, QString());
    const AuthZoneConfig zone1 = config.zoneFor(AuthSite::zone1);
    // A refused main API falls back to the built-in one, whereas a refused fallback API, checked
    // next, stays empty and does not bring back the built-in backup.
    EXPECT_EQ(zone1.backendApiBaseUrl, QStringLiteral("https://api1.example"));
    EXPECT_EQ(zone1.authFallbackApiBaseUrl, QString());
    // The list is filtered entry by entry, so one bad address does not cost the good one.
    EXPECT_EQ(zone1.subscribeBaseUrls, QStringList{QStringLiteral("https://sub-ok.example")});
    EXPECT_EQ(config.zoneFor(AuthSite::zone2).backendApiBaseUrl, QStringLiteral("https://api-ok.example"));

    // Loopback http (the stand-in panel) only in builds for tests.
    EXPECT_EQ(isAcceptedEndpointUrl(QStringLiteral("http://127.0.0.1:8080/x")), testEndpointsEnabled());
    EXPECT_EQ(isAcceptedEndpointUrl(QStringLiteral("http://localhost:8080")), testEndpointsEnabled());
    // A private address is not loopback, so it is refused over http even where tests may use
    // loopback.
    EXPECT_FALSE(isAcceptedEndpointUrl(QStringLiteral("http://10.0.0.1")));
    // The right scheme is not enough: a URL without a host is refused.
    EXPECT_FALSE(isAcceptedEndpointUrl(QStringLiteral("https://")));
    EXPECT_TRUE(isAcceptedEndpointUrl(QStringLiteral(" HTTPS://Api.Example/v1 ")));
}

TEST(AuthRemoteConfig, AnnouncementTokensAndMerging) {
    // The message is only a space, so merging treats it as missing, while the title is enough to
    // make this announcement count as having content.
    AuthAnnouncement live{.title = QStringLiteral("Live"), .message = QStringLiteral(" "), .popupOnce = true};
    const AuthAnnouncement zone{
        .id = QStringLiteral(" 42 "), .message = QStringLiteral("zone text"), .popupOnce = false};
    // Merging goes field by field: the title stays "Live", the blank message gives way to the
    // zone's text, and the missing id is taken over trimmed. The popup flag is not mixed in this
    // way: as the live announcement has content, its own flag stays true.
    const AuthAnnouncement merged = live.merge(zone);
    EXPECT_EQ(merged.title, QStringLiteral("Live"));
    EXPECT_EQ(merged.message, QStringLiteral("zone text"));
    EXPECT_EQ(merged.id, QStringLiteral("42"));
    EXPECT_TRUE(merged.popupOnce);
    EXPECT_FALSE(AuthAnnouncement{}.merge(zone).popupOnce); // no content: the other's flag
    // The token prefers the id, then the version, both trimmed.
    EXPECT_EQ(zone.readToken(), QStringLiteral("id:42"));
    EXPECT_EQ((AuthAnnouncement{.version = QStringLiteral(" v3 ")}).readToken(),
              QStringLiteral("version:v3"));
    // With neither id nor version, the token is the whole announcement as JSON, the message's
    // space included, so a changed text gives a new token and the announcement no longer matches
    // the one already read.
    EXPECT_EQ(
        live.readToken(),
        QStringLiteral(R"({"id":"","version":"","title":"Live","message":" ","url":"","popupOnce":true})"));
}

TEST(AuthRemoteConfig, HashRoutesAndTheDevPanelOverlay) {
    // Spaces and repeated slashes are removed on both sides of the join, leaving a single "/#/".
    EXPECT_EQ(_hashRouteUrl(QStringLiteral(" https://w.example// "), QStringLiteral("//register")),
              QStringLiteral("https://w.example/#/register"));
    // Without a base the result is empty, not a lone "#/register" that would look like a link. A
    // blank route, checked next, gives the plain base.
    EXPECT_EQ(_hashRouteUrl(QString(), QStringLiteral("register")), QString());
    EXPECT_EQ(_hashRouteUrl(QStringLiteral("https://w.example"), QStringLiteral(" ")),
              QStringLiteral("https://w.example"));

    // The trailing slash of the panel's address must not be doubled in the URLs derived from it.
    const AuthBuiltinValues dev =
        authValuesForDevPanel(knownBuiltins(), QStringLiteral("http://127.0.0.1:18640/"));
    EXPECT_EQ(dev.primaryConfigUrl, QStringLiteral("http://127.0.0.1:18640/remote-config.json"));
    EXPECT_EQ(dev.zone1.panelApiBaseUrl, QStringLiteral("http://127.0.0.1:18640"));
    EXPECT_EQ(dev.zone2.panelApiBaseUrl, QStringLiteral("http://127.0.0.1:18640/xboard"));
    // The overlay replaces the addresses checked above but leaves the bootstrap proxies as they
    // were. knownBuiltins returns a fresh value on each call, so this compares with an untouched
    // copy.
    EXPECT_EQ(dev.bootstrapProxies, knownBuiltins().bootstrapProxies);
}
