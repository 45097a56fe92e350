// Endpoint health with its cooldowns (on a fake clock), the rank and order of a zone's routes, the
// visiting of cached and refreshed zone configurations, and the client of one endpoint visit.

#include "../http/http_test_support.h"
#include "auth/auth_service.h"
#include "auth_test_support.h"

using namespace varnel;
using namespace varnel::test;

namespace {

constexpr qint64 kMinute = 60'000;

// Built-ins without bootstrap proxies, so a zone has only the routes a test gives it, and with
// mirrors on a scripted server.
AuthBuiltinValues
plainBuiltins(const QString& mirror = QStringLiteral("https://mirror.example/config.json")) {
    AuthBuiltinValues values = authBuildSettings();
    values.primaryConfigUrl = mirror;
    values.fallbackConfigUrl = QString();
    values.zone1 = {QStringLiteral("https://api.example"), QString(), QStringLiteral("https://web.example")};
    values.zone2 = {QStringLiteral("https://api2.example"), QString(),
                    QStringLiteral("https://web2.example")};
    values.bootstrapProxies = {};
    return values;
}

AuthZoneConfig zoneOf(const char* text) {
    const Json doc = Json::parse(text);
    return AuthZoneConfig::fromJson(AuthSite::zone1, &doc);
}

AuthEndpointAttemptSummary failure(const char* kind) {
    return AuthEndpointAttemptSummary{.failureKind = QString::fromLatin1(kind)};
}

struct Rig {
    TestStore store;
    FakeClock clock;
    AuthService service{AuthServiceOptions{.store = store.access(), .clock = clock.clock()}};
    AuthEndpointHealthState health(const AuthEndpointCandidate& candidate) {
        return service.localStateService()
            .loadEndpointHealth(AuthSite::zone1)
            .value(candidate.preferenceKey());
    }
    QStringList order(const AuthZoneConfig& zone) {
        QStringList keys;
        for (const auto& candidate : service._orderedEndpointCandidates(AuthSite::zone1, zone)) {
            keys.append(candidate.bootstrapProxy
                            ? candidate.bootstrapProxy->name + QLatin1Char('@') + candidate.baseUrl
                            : candidate.baseUrl);
        }
        return keys;
    }
};

} // namespace

TEST(AuthEndpointHealth, NetworkPathFailuresCoolDownLongerEachTimeAndASuccessClears) {
    Rig rig;
    const AuthEndpointCandidate direct{QStringLiteral("https://api.example"), std::nullopt};
    const qint64 expected[] = {2 * kMinute, 10 * kMinute, 30 * kMinute, 120 * kMinute, 120 * kMinute};
    for (int i = 0; i < 5; ++i) {
        rig.clock.now += 1000;
        rig.service._rememberEndpointFailure(AuthSite::zone1, direct, failure("dns_failure"));
        const AuthEndpointHealthState state = rig.health(direct);
        EXPECT_EQ(state.failureCount, i + 1);
        EXPECT_EQ(state.lastFailedAtMs, rig.clock.now);
        EXPECT_EQ(state.cooldownUntilMs - rig.clock.now, expected[i]) << "failure " << i + 1;
        EXPECT_TRUE(state.isCoolingDown(rig.clock.now));
        EXPECT_FALSE(state.isCoolingDown(state.cooldownUntilMs));
    }
    const qint64 lastFailure = rig.clock.now;
    // Failures of the account or the request say nothing about the route.
    for (const char* kind : {"credential_rejected", "subscription_expired", "unknown", "server_rejected"}) {
        rig.service._rememberEndpointFailure(AuthSite::zone1, direct, failure(kind));
        EXPECT_EQ(rig.health(direct).failureCount, 5) << kind;
    }
    rig.clock.now += 5000;
    rig.service._rememberSuccessfulEndpoint(AuthSite::zone1, direct);
    EXPECT_EQ(rig.health(direct), (AuthEndpointHealthState{.failureCount = 0,
                                                           .lastFailedAtMs = lastFailure,
                                                           .lastSuccessAtMs = rig.clock.now,
                                                           .cooldownUntilMs = 0}));
    EXPECT_EQ(rig.service.localStateService().loadLastSuccessfulEndpointKey(AuthSite::zone1),
              QStringLiteral("https://api.example|direct"));
    // The zones keep their own records.
    EXPECT_TRUE(rig.service.localStateService().loadEndpointHealth(AuthSite::zone2).isEmpty());
}

TEST(AuthEndpointHealth, RouteRanks) {
    const AuthBootstrapProxy proxy = AuthBootstrapProxy::fromUrl(QStringLiteral("http://p.example:8080"));
    struct Case {
        bool viaProxy;
        bool last;
        bool cooling;
        int rank;
    };
    const Case cases[] = {{true, true, false, 0},   {true, false, false, 1}, {false, true, false, 2},
                          {false, false, false, 3}, {true, true, true, 4},   {true, false, true, 4},
                          {false, true, true, 5},   {false, false, true, 5}};
    const qint64 now = 1'000'000;
    for (const Case& c : cases) {
        const AuthEndpointCandidate candidate{QStringLiteral("https://api.example"),
                                              c.viaProxy ? std::optional(proxy) : std::nullopt};
        AuthService::HealthMap health;
        health.insert(
            candidate.preferenceKey(),
            AuthEndpointHealthState{.failureCount = 1, .cooldownUntilMs = c.cooling ? now + 1 : now});
        const QString last = c.last ? candidate.preferenceKey() : QStringLiteral("other|direct");
        EXPECT_EQ(AuthService::_endpointRouteRank(candidate, health, last, now), c.rank)
            << "proxy " << c.viaProxy << " last " << c.last << " cooling " << c.cooling;
    }
}

TEST(AuthEndpointHealth, OrderPrefersBootstrapAndTheLastWinnerAndPutsCoolingRoutesLast) {
    ScopedBuiltinValues builtins(plainBuiltins());
    Rig rig;
    const AuthZoneConfig zone = zoneOf(R"({"backendApiBaseUrl":"https://a.example",
        "authFallbackApiBaseUrl":"https://b.example",
        "bootstrapProxies":[{"name":"P1","type":"http","server":"p1.example","port":1},
                            {"name":"P2","type":"socks5","server":"p2.example","port":2},
                            {"name":"Off","type":"trojan","server":"p3.example","port":3}]})");
    EXPECT_EQ(rig.order(zone),
              (QStringList{"P1@https://a.example", "P1@https://b.example", "P2@https://a.example",
                           "P2@https://b.example", "https://a.example", "https://b.example"}));

    const auto candidates = zone.endpointCandidates();
    const AuthEndpointCandidate directA = candidates[0];
    const AuthEndpointCandidate p2b = candidates[5];
    ASSERT_EQ(p2b.bootstrapProxy->name, QStringLiteral("P2"));
    // The last winner leads its kind.
    rig.service._rememberSuccessfulEndpoint(AuthSite::zone1, p2b);
    EXPECT_EQ(rig.order(zone).first(), QStringLiteral("P2@https://b.example"));
    // A cooling last winner goes behind everything healthy, even a direct route.
    rig.service._rememberSuccessfulEndpoint(AuthSite::zone1, directA);
    rig.service._rememberEndpointFailure(AuthSite::zone1, directA, failure("network_timeout"));
    rig.service._rememberEndpointFailure(AuthSite::zone1, p2b, failure("tls_failure"));
    EXPECT_EQ(rig.order(zone),
              (QStringList{"P1@https://a.example", "P1@https://b.example", "P2@https://a.example",
                           "https://b.example", "P2@https://b.example", "https://a.example"}));
    // The cooldowns end by time alone.
    rig.clock.now += 2 * kMinute;
    EXPECT_EQ(rig.order(zone),
              (QStringList{"P1@https://a.example", "P1@https://b.example", "P2@https://a.example",
                           "P2@https://b.example", "https://a.example", "https://b.example"}));
}

TEST(AuthEndpointHealth, StoredHealthIsReadTolerantly) {
    Rig rig;
    const QString key = QStringLiteral("auth.endpoint.health.zone1");
    for (const char* text : {"not json", "[1,2]", "\"text\"", "  "}) {
        rig.store.store->setString(key, QString::fromLatin1(text));
        EXPECT_TRUE(rig.service.localStateService().loadEndpointHealth(AuthSite::zone1).isEmpty()) << text;
    }
    rig.store.store->setString(key,
                               QStringLiteral(R"({"skipped":"x","k":{"failureCount":"3","lastFailedAtMs":2.9,
        "lastSuccessAtMs":"12x","cooldownUntilMs":true}})"));
    const auto health = rig.service.localStateService().loadEndpointHealth(AuthSite::zone1);
    ASSERT_EQ(health.keys(), QStringList{QStringLiteral("k")});
    EXPECT_EQ(health.value(QStringLiteral("k")),
              (AuthEndpointHealthState{
                  .failureCount = 3, .lastFailedAtMs = 2, .lastSuccessAtMs = 0, .cooldownUntilMs = 0}));
    // A blank last key removes the entry.
    rig.service.localStateService().saveLastSuccessfulEndpointKey(AuthSite::zone1,
                                                                  QStringLiteral("x|direct"));
    rig.service.localStateService().saveLastSuccessfulEndpointKey(AuthSite::zone1, QStringLiteral("  "));
    EXPECT_FALSE(rig.store.store->contains(QStringLiteral("auth.endpoint.last_successful.zone1")));
}

TEST(AuthZoneVisiting, CachedConfigsFirstThenARefreshThatDropsRepeats) {
    ScriptedHttpServer mirror;
    ScopedBuiltinValues builtins(plainBuiltins(mirror.url(QStringLiteral("/config.json"))));
    const QByteArray cachedDoc = R"({"zones":{"zone1":{"backendApiBaseUrl":"https://cached.example"}}})";
    const QByteArray otherDoc = R"({"zones":{"zone1":{"backendApiBaseUrl":"https://fresh.example"}}})";

    struct Case {
        const char* name;
        QByteArray served;
        bool abortAfterFirst;
        QStringList visited;
        int mirrorRequests;
    };
    const Case cases[] = {
        {"same document", cachedDoc, false, {"https://cached.example", "https://cached.example"}, 1},
        {"new document",
         otherDoc,
         false,
         {"https://cached.example", "https://cached.example", "https://fresh.example"},
         1},
        {"aborted", otherDoc, true, {"https://cached.example"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.store.store->setString(QStringLiteral("auth.remote_config.cache"), QString::fromUtf8(cachedDoc));
        mirror.seen.clear();
        mirror.answer("/config.json", ScriptedAnswer{200, {}, c.served, 0});
        QStringList visited;
        bool abort = false;
        AuthService::ZoneVisitor visitor = [&](AuthZoneConfig zone) -> QCoro::Task<bool> {
            visited.append(zone.backendApiBaseUrl);
            abort = c.abortAfterFirst;
            co_return false;
        };
        const auto found =
            runTask(rig.service._visitZoneConfigs(AuthSite::zone1, visitor, [&] { return abort; }));
        EXPECT_EQ(found, false);
        EXPECT_EQ(visited, c.visited);
        EXPECT_EQ(mirror.seen.size(), c.mirrorRequests);
    }

    // A visitor that succeeds ends the visit before any refresh.
    Rig rig;
    mirror.seen.clear();
    AuthService::ZoneVisitor accept = [](AuthZoneConfig) -> QCoro::Task<bool> { co_return true; };
    EXPECT_EQ(runTask(rig.service._visitZoneConfigs(AuthSite::zone1, accept)), true);
    EXPECT_TRUE(mirror.seen.isEmpty());

    // With a refresh, the configuration holding the last winner's route comes first.
    rig.store.store->setString(QStringLiteral("auth.remote_config.cache"), QString::fromUtf8(cachedDoc));
    mirror.answer("/config.json", ScriptedAnswer{200, {}, otherDoc, 0});
    rig.service.localStateService().saveLastSuccessfulEndpointKey(
        AuthSite::zone1, QStringLiteral("https://fresh.example|direct"));
    const auto configs = runTask(rig.service._loadZoneConfigsForSite(AuthSite::zone1, true));
    ASSERT_TRUE(configs.has_value());
    ASSERT_EQ(configs->size(), 2);
    EXPECT_EQ(configs->at(0).backendApiBaseUrl, QStringLiteral("https://fresh.example"));
}

TEST(AuthEndpointClient, DirectVisitsGetAFreshPanelClientAndErrorsPassThrough) {
    ScriptedHttpServer panel;
    panel.answer("/api/v1/user/info",
                 ScriptedAnswer{
                     403, {{"Content-Type", "application/json"}}, R"({"message":"未登录或登陆已过期"})", 0});
    Rig rig;
    const AuthEndpointCandidate candidate{panel.url(QStringLiteral("/")), std::nullopt};
    AuthHttpAction<int> action = [](AuthHttpClient& client) -> QCoro::Task<int> {
        const AuthHttpResponse response = co_await client.get(QStringLiteral("/api/v1/user/info"));
        co_return response.statusCode;
    };
    EXPECT_EQ(runTask(rig.service._withEndpointHttpClient<int>(candidate, action)), 403);
    ASSERT_EQ(panel.seen.size(), 1);
    EXPECT_EQ(panel.seen[0].target, QByteArray("/api/v1/user/info"));
    EXPECT_EQ(panel.seen[0].headers.value("accept"), QByteArray("application/json"));
    EXPECT_TRUE(panel.seen[0].headers.value("user-agent").startsWith("Varnel/v"));

    struct Refused : std::runtime_error {
        using std::runtime_error::runtime_error;
    };
    AuthHttpAction<int> failing = [](AuthHttpClient&) -> QCoro::Task<int> {
        throw Refused("refused by the action");
        co_return 0;
    };
    EXPECT_THROW(runTask(rig.service._withEndpointHttpClient<int>(candidate, failing)), Refused);

    EXPECT_EQ(AuthService::_allowedHostsForUrls(
                  {"https://A.example/x", "::not a url::", "https://a.example:8443", "http://b.example", ""}),
              (QStringList{"a.example", "b.example"}));
}
