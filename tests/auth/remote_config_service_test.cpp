// The remote configuration service: mirrors tried through bootstrap proxies and then directly, the
// raw cache of every fetched document, the fallbacks to the cache and the built-in document.

#include "../http/http_test_support.h"
#include "auth/remote_config_service.h"
#include "auth_test_support.h"

using namespace varnel;
using namespace varnel::test;

namespace {

const QByteArray kDocument =
    R"({"zones":{"zone2":{"backendApiBaseUrl":"https://fetched.example"}},"extra":[1,2]})";

AuthBuiltinValues mirrorsAt(const QString& primary, const QString& fallback,
                            QList<AuthBootstrapProxy> proxies = {}) {
    AuthBuiltinValues values = authBuildSettings();
    values.primaryConfigUrl = primary;
    values.fallbackConfigUrl = fallback;
    values.bootstrapProxies = std::move(proxies);
    return values;
}

std::optional<QString> cachedText(TestStore& store) {
    return store.store->getString(QStringLiteral("auth.remote_config.cache"));
}

} // namespace

TEST(AuthRemoteConfigService, LoadCachesTheRawBodyWhichThenServesWithoutNetwork) {
    ScriptedHttpServer server;
    server.answer("/primary.json", ScriptedAnswer{404, {}, "no such file", 0});
    server.answer("/fallback.json", ScriptedAnswer{200, {}, "\n  " + kDocument + "  \n", 0});
    ScopedBuiltinValues builtins(
        mirrorsAt(server.url(QStringLiteral("/primary.json")), server.url(QStringLiteral("/fallback.json"))));
    TestStore store;
    AuthRemoteConfigService service({.store = store.access()});

    const auto loaded = runTask(service.load());
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->zoneFor(AuthSite::zone2).backendApiBaseUrl, QStringLiteral("https://fetched.example"));
    EXPECT_EQ(cachedText(store), QString::fromUtf8(kDocument)); // exactly as served, only trimmed
    ASSERT_EQ(server.seen.size(), 2);
    EXPECT_EQ(server.seen[0].headers.value("user-agent"),
              QByteArray(AuthRemoteConfigService::kBrowserUserAgent));

    EXPECT_EQ(service.loadCachedOrBuiltin(), *loaded);
    EXPECT_EQ(runTask(service.loadZoneConfig(AuthSite::zone2))->backendApiBaseUrl,
              QStringLiteral("https://fetched.example"));
    // Another instance shares only the store.
    AuthRemoteConfigService other({.store = store.access()});
    EXPECT_EQ(other.loadCachedOrBuiltin(), *loaded);
    EXPECT_EQ(server.seen.size(), 2);
}

TEST(AuthRemoteConfigService, AnswersThatAreNoDocumentMoveOnToTheNextMirror) {
    struct Case {
        const char* name;
        ScriptedAnswer primary;
    };
    const Case cases[] = {
        {"not found", {404, {}, R"({"zones":{}})", 0}},
        {"empty body", {200, {}, "   ", 0}},
        {"JSON list", {200, {}, "[1,2]", 0}},
        {"not JSON", {200, {}, "<html>", 0}},
        {"server error", {502, {}, R"({"zones":{}})", 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedHttpServer server;
        server.answer("/primary.json", c.primary);
        server.answer("/fallback.json", ScriptedAnswer{200, {}, kDocument, 0});
        ScopedBuiltinValues builtins(mirrorsAt(server.url(QStringLiteral("/primary.json")),
                                               server.url(QStringLiteral("/fallback.json"))));
        TestStore store;
        AuthRemoteConfigService service({.store = store.access()});
        EXPECT_EQ(runTask(service.load())->zoneFor(AuthSite::zone2).backendApiBaseUrl,
                  QStringLiteral("https://fetched.example"));
        EXPECT_EQ(cachedText(store), QString::fromUtf8(kDocument));
    }

    // Nothing anywhere: the built-in document, and nothing stored.
    ScriptedHttpServer dead;
    ScopedBuiltinValues builtins(mirrorsAt(dead.url(QStringLiteral("/a")), dead.url(QStringLiteral("/b"))));
    TestStore store;
    AuthRemoteConfigService service({.store = store.access()});
    EXPECT_EQ(runTask(service.load()), AuthRemoteConfig::builtin());
    EXPECT_EQ(cachedText(store), std::nullopt);
    // A cached text that no longer reads is passed over and kept.
    store.store->setString(QStringLiteral("auth.remote_config.cache"), QStringLiteral("{broken"));
    EXPECT_EQ(service.loadCachedOrBuiltin(), AuthRemoteConfig::builtin());
    EXPECT_EQ(runTask(service.loadZoneConfig(AuthSite::zone2)), AuthZoneConfig::builtin(AuthSite::zone2));
    EXPECT_EQ(cachedText(store), QStringLiteral("{broken"));
    EXPECT_EQ(dead.seen.size(), 2); // the two mirrors of load(), nothing for the cache reads
}

TEST(AuthRemoteConfigService, MirrorAndProxyListsOfAFetch) {
    const QList<AuthBootstrapProxy> builtinProxies = authBuildSettings().bootstrapProxies;
    ScopedBuiltinValues builtins(mirrorsAt(QStringLiteral("https://m1.example/c.json"),
                                           QStringLiteral("https://m2.example/c.json"), builtinProxies));
    TestStore store;
    AuthRemoteConfigService service({.store = store.access()});
    EXPECT_EQ(service._mirrorUrls(std::nullopt),
              (QStringList{"https://m1.example/c.json", "https://m2.example/c.json"}));
    const auto cached = [](const char* text) {
        return std::optional(AuthRemoteConfig::fromJson(Json::parse(text)));
    };
    EXPECT_EQ(
        service._mirrorUrls(cached(R"({"primaryConfigUrl":" https://m1.example/c.json ",
                                            "fallbackConfigUrl":"https://m3.example/c.json"})")),
        (QStringList{"https://m1.example/c.json", "https://m2.example/c.json", "https://m3.example/c.json"}));

    EXPECT_EQ(service._collectBootstrapProxies(std::nullopt), builtinProxies);
    const auto withFourth = service._collectBootstrapProxies(
        cached(R"({"zones":{"zone2":{"bootstrapProxies":["socks5://fourth.example:1080"]}}})"));
    ASSERT_EQ(withFourth.size(), builtinProxies.size() + 1);
    EXPECT_EQ(withFourth.last().server, QStringLiteral("fourth.example"));
    // The same proxy under another name adds nothing.
    Json same = builtinProxies.first().toKestrixProxyMap();
    same["name"] = "renamed";
    same["skip-cert-verify"] = true;
    const Json doc{{"zones", Json{{"zone1", Json{{"bootstrapProxies", Json::array({same})}}}}}};
    EXPECT_EQ(service._collectBootstrapProxies(AuthRemoteConfig::fromJson(doc)).size(),
              builtinProxies.size());
}

TEST(AuthRemoteConfigService, FetchesThroughTheFirstBootstrapProxyBeforeAnyDirectAttempt) {
    if (!standinCoreBuilt()) {
        GTEST_SKIP() << "stand-in core not built";
    }
    ScopedAppPath paths;
    ScriptedHttpServer mirror;
    mirror.answer("/config.json", ScriptedAnswer{200, {}, kDocument, 0});
    RecordingUpstreamProxy upstream("Basic " + QByteArray("fetch:secret").toBase64());
    upstream.mapHost("mirror.test", QStringLiteral("127.0.0.1"));
    AuthBootstrapProxy proxy =
        AuthBootstrapProxy::fromUrl(QStringLiteral("http://fetch:secret@127.0.0.1:%1").arg(upstream.port()));
    proxy.name = QStringLiteral("first");
    ScopedBuiltinValues builtins(mirrorsAt(
        QStringLiteral("http://mirror.test:%1/config.json").arg(mirror.port()), QString(), {proxy}));
    TestStore store;
    AuthRemoteConfigService service({.store = store.access()});
    const auto loaded = runTask(service.load(), std::chrono::seconds(30));
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->zoneFor(AuthSite::zone2).backendApiBaseUrl, QStringLiteral("https://fetched.example"));
    EXPECT_EQ(cachedText(store), QString::fromUtf8(kDocument));
    ASSERT_FALSE(upstream.tunnels.isEmpty());
    EXPECT_EQ(upstream.tunnels.last().target, QByteArray("mirror.test:") + QByteArray::number(mirror.port()));
    EXPECT_EQ(upstream.tunnels.last().firstLine, QByteArray("GET /config.json HTTP/1.1"));
    EXPECT_EQ(mirror.seen.size(), 1); // no direct attempt followed
    EXPECT_TRUE(paths.bootstrapHomes().isEmpty());
    EXPECT_TRUE(childProcesses(QStringLiteral("OrvaneCore")).isEmpty());
}
