// The managed subscription against the stand-in panel with a fake controller: the plan's state from
// the payloads and from an import's wording, the subscription URLs a panel names (only web
// addresses), the download routes, the response check, the import loop (terminal failures, the
// running core first in a sync), the sync after sign-in, the light and full syncs of a zone's
// profile, a file of the client's that cannot be written (told as it is), a subscription larger than any
// panel's answer (downloaded whole), a subscription URL whose body never
// ends (cut at the limit, once per sync) or trickles (one deadline for all of a sync's downloads). Nothing
// here may log the session or subscription token.

#include <QElapsedTimer>
#include <QTimer>
#include <QUrlQuery>

#include <cerrno>

#include "../http/http_test_support.h"
#include "auth/auth_errors.h"
#include "auth/auth_log.h"
#include "auth/managed_mapping.h"
#include "auth/managed_subscription.h"
#include "common/file.h"
#include "sign_in_support.h"
#include "storage/managed/managed_profiles.h"

using namespace varnel;
using namespace varnel::test;
using namespace std::chrono_literals;

namespace {

constexpr qint64 kGiB = 1024LL * 1024 * 1024;

std::optional<Json> payload(const char* text) {
    return Json::parse(text);
}

// The controller as the account layer sees it: records what it is asked to store.
struct FakeController {
    struct Stored {
        QByteArray bytes;
        std::optional<QString> disposition;
        QString label;
        AuthSite site = AuthSite::zone1;
        SubscriptionInfo info;
        QString url;
    };
    bool start = false;
    bool coreReady = true;
    // Refuses an import by throwing, as the core's validation does.
    std::function<void(const QByteArray&)> validate;
    QList<Stored> imports;
    QList<Stored> placeholders;
    QList<AuthSite> purges;
    QList<qint64> selected;
    qint64 nextId = 5000;

    static QCoro::Task<Profile> store(FakeController* c, bool placeholder, Stored stored) {
        if (!placeholder && c->validate) {
            c->validate(stored.bytes);
        }
        (placeholder ? c->placeholders : c->imports).append(stored);
        Profile p = Profile::normal(stored.label, stored.url);
        p.id = c->nextId++;
        p.subscriptionInfo = stored.info;
        p.lastUpdateDate = QDateTime::currentDateTime();
        co_return p;
    }
    static QCoro::Task<void> purge(FakeController* c, AuthSite site) {
        c->purges.append(site);
        co_return;
    }

    AuthAppHooks hooks() {
        AuthAppHooks h;
        h.isAttached = [] { return true; };
        h.isReady = [] { return true; };
        h.isStart = [this] { return start; };
        h.isCoreReady = [this] { return coreReady; };
        h.coreStatusName = [this] {
            return coreReady ? QStringLiteral("connected") : QStringLiteral("connecting");
        };
        h.importSubscriptionBytes = [this](QByteArray bytes, std::optional<QString> disposition,
                                           QString label, AuthSite site, SubscriptionInfo info, QString url) {
            return store(this, false, Stored{bytes, disposition, label, site, info, url});
        };
        h.saveManagedPlaceholder = [this](QString label, AuthSite site, SubscriptionInfo info, QString url) {
            return store(this, true, Stored{{}, std::nullopt, label, site, info, url});
        };
        h.purgeManagedProfiles = [this](AuthSite site) { return purge(this, site); };
        h.selectProfileAndAutoApply = [this](Profile p) { selected.append(p.id); };
        return h;
    }
};

QString queryValue(const QString& url, const QString& key) {
    return QUrlQuery(QUrl(url)).queryItemValue(key, QUrl::FullyDecoded);
}

// The panel with the tests' account, a store and a service of their own, the fake controller, and a
// capture of the log that must never hold a token.
class ManagedSync : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QFile::exists(standinPanelPath())) {
            GTEST_SKIP() << "stand-in panel not built";
        }
        managed::managedProfilesCache().clear();
        m_capture = std::make_unique<LogCapture>();
        rig = std::make_unique<PanelSignInRig>();
        hooks = std::make_unique<ScopedAuthAppHooks>(controller.hooks());
        service = std::make_unique<AuthService>(optionsFor(store));
    }
    void TearDown() override {
        if (!m_capture) {
            return;
        }
        QStringList secrets{store.secrets.get(QStringLiteral("auth.session_auth_token")).value_or(QString())};
        for (const auto& stored : controller.imports + controller.placeholders) {
            secrets.append(queryValue(stored.url, QStringLiteral("token")));
        }
        const QString logged = m_capture->text();
        m_capture.reset();
        if (HasFailure()) {
            std::cerr << logged.toStdString() << std::endl;
        }
        for (QString secret : secrets) {
            secret = auth::_authRawTokenValue(secret).value_or(QString());
            if (!secret.isEmpty()) {
                EXPECT_FALSE(logged.contains(secret)) << "the log carries a token";
            }
        }
        managed::managedProfilesCache().clear();
    }

    void signIn(AuthSite site = AuthSite::zone1) {
        ASSERT_TRUE(runTask(service->loginAndImport(kSignInEmail, kSignInPassword, false, site), 30s));
    }
    QString logged() const { return m_capture->text(); }
    // The URL of the account's subscription as the panel names it, with the managed flag.
    QString subscriptionUrl(AuthSite site = AuthSite::zone1) {
        const QString base = rig->direct(site).baseUrl;
        const auto candidates = runTask(service->_resolveSubscriptionUrlCandidates(
            store.secrets.get(QStringLiteral("auth.session_auth_token")).value_or(QString()), base,
            *service->_buildHttpClient(base), site, {}, std::nullopt));
        return candidates ? candidates->value(0) : QString();
    }
    int downloads() const { return rig->count(QStringLiteral("GET /api/v1/client/subscribe")); }

    TestStore store;
    FakeController controller;
    std::unique_ptr<PanelSignInRig> rig;
    std::unique_ptr<ScopedAuthAppHooks> hooks;
    std::unique_ptr<AuthService> service;

private:
    std::unique_ptr<LogCapture> m_capture;
};

std::exception_ptr failureOf(const std::function<void()>& run) {
    try {
        run();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

} // namespace

// ---- readers -------------------------------------------------------------------------------------

TEST(ManagedSubscriptionStatus, PayloadsDecideThePlan) {
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    const QDateTime past = now.addSecs(-1);
    const QDateTime future = now.addDays(30);
    using S = AuthManagedSubscriptionState;
    struct Case {
        const char* name;
        std::optional<Json> subscribe;
        std::optional<Json> userInfo;
        S state;
        std::optional<QDateTime> expiry;
    };
    const Case cases[] = {
        {"no payloads", std::nullopt, std::nullopt, S::active, std::nullopt},
        {"payloads without any key", payload(R"({"data":{"email":"a"}})"), payload(R"({"x":1})"), S::active,
         std::nullopt},
        {"lapsed plan", Json{{"expired_at", past.toSecsSinceEpoch()}, {"plan_id", 3}}, std::nullopt,
         S::expired, past},
        {"no plan, no traffic", payload(R"({"plan_id":0,"transfer_enable":0})"), std::nullopt, S::missing,
         std::nullopt},
        {"future expiry without a plan", Json{{"data", {{"expired_at", future.toSecsSinceEpoch()}}}},
         std::nullopt, S::missing, future},
        {"plan in seconds", Json{{"expire", future.toSecsSinceEpoch()}, {"plan_id", "1"}}, std::nullopt,
         S::active, future},
        {"plan in milliseconds", Json{{"expire", future.toMSecsSinceEpoch()}, {"planId", 2}}, std::nullopt,
         S::active, future},
        {"ISO text", Json{{"expireAt", future.toUTC().toString(Qt::ISODate).toStdString()}, {"plan_id", 1}},
         std::nullopt, S::active, future},
        {"zero and blank give no expiry", payload(R"({"expired_at":0,"expire":"2999-01-01","plan_id":1})"),
         payload(R"({"expired_at":"  "})"), S::active, std::nullopt},
        {"traffic alone is a plan", payload(R"({"plan_id":" x ","transfer_enable":"1024"})"), std::nullopt,
         S::active, std::nullopt},
        // The user information comes first: its data's expiry wins over the subscription's.
        {"first source's expiry", Json{{"expired_at", future.addDays(1).toSecsSinceEpoch()}, {"plan_id", 1}},
         Json{{"data", {{"expired_at", past.toSecsSinceEpoch()}}}}, S::expired, past},
        // A plan found ends the scan: a lapsed date in a later source is not seen.
        {"plan ends the scan", Json{{"expired_at", past.toSecsSinceEpoch()}}, payload(R"({"plan_id":1})"),
         S::active, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AuthManagedSubscriptionStatus status =
            authResolveManagedSubscriptionStatus(c.subscribe, c.userInfo, now);
        EXPECT_EQ(status.state, c.state);
        EXPECT_EQ(status.expiresAt.has_value(), c.expiry.has_value());
        if (status.expiresAt && c.expiry) {
            EXPECT_EQ(status.expiresAt->toMSecsSinceEpoch() / 1000, c.expiry->toMSecsSinceEpoch() / 1000);
        }
    }
}

TEST(ManagedSubscriptionStatus, ImportWordingAndThePlaceholderFigures) {
    const QDateTime expiry = QDateTime::fromMSecsSinceEpoch(1'700'000'000'999);
    auto error = [](const char* text) { return std::make_exception_ptr(AuthError(text)); };
    using S = AuthManagedSubscriptionState;
    EXPECT_EQ(authResolveManagedSubscriptionStatusFromImportError(nullptr, expiry),
              AuthManagedSubscriptionStatus{});
    EXPECT_EQ(authResolveManagedSubscriptionStatusFromImportError(error("Subscription expired"), expiry),
              (AuthManagedSubscriptionStatus{S::expired, expiry}));
    EXPECT_EQ(authResolveManagedSubscriptionStatusFromImportError(error("no active plan"), std::nullopt),
              (AuthManagedSubscriptionStatus{S::missing, std::nullopt}));
    EXPECT_EQ(authResolveManagedSubscriptionStatusFromImportError(error("Connection refused"), expiry),
              AuthManagedSubscriptionStatus{});

    const AuthManagedSubscriptionStatus expired{S::expired, expiry};
    EXPECT_TRUE(expired.allowsLoginWithoutSubscription());
    EXPECT_EQ(expired.placeholderSubscriptionInfo(), (SubscriptionInfo{0, 0, 0, 1'700'000'000}));
    EXPECT_EQ((AuthManagedSubscriptionStatus{S::missing, std::nullopt}).placeholderSubscriptionInfo(),
              SubscriptionInfo{});
    EXPECT_FALSE(AuthManagedSubscriptionStatus{}.allowsLoginWithoutSubscription());
    EXPECT_TRUE((auth::ProfileSyncResult{std::nullopt, {}}).didSyncSubscription());
    EXPECT_FALSE((auth::ProfileSyncResult{std::nullopt, expired}).didSyncSubscription());
}

TEST(ManagedSubscriptionReaders, TokensFlagsSourcesAndBodies) {
    EXPECT_EQ(authSubscriptionTokenFromPayload(
                  payload(R"({"token":"  ","data":{"subscribe_token":"Bearer abc"}})")),
              std::optional<QString>("abc"));
    EXPECT_EQ(authSubscriptionTokenFromPayload(payload(R"({"subscriptionToken":" t1 ","token":"t0"})")),
              std::optional<QString>("t0"));
    EXPECT_FALSE(authSubscriptionTokenFromPayload(payload(R"({"data":"token"})")).has_value());
    EXPECT_FALSE(authSubscriptionTokenFromPayload(std::nullopt).has_value());

    const struct {
        const char* in;
        const char* out;
    } flags[] = {
        {"https://p.example/api/v1/client/subscribe?token=a",
         "https://p.example/api/v1/client/subscribe?token=a&flag=orvane"},
        {"https://p.example/x/Client/Subscribe?flag=%20&token=a%26b",
         "https://p.example/x/Client/Subscribe?token=a%26b&flag=orvane"},
        {"https://p.example/api/v1/client/subscribe?flag=meta&token=a",
         "https://p.example/api/v1/client/subscribe?flag=meta&token=a"},
        {"https://p.example/sub?token=a", "https://p.example/sub?token=a"},
        {"http://[::1", "http://[::1"},
    };
    for (const auto& f : flags) {
        EXPECT_EQ(authSubscriptionUrlWithManagedFlag(QString::fromLatin1(f.in)), QString::fromLatin1(f.out))
            << f.in;
    }

    EXPECT_EQ(authSubscriptionSourceKeyForUrl(" HTTPS://Sub.Example:443/a?b "),
              QStringLiteral("https://sub.example"));
    EXPECT_EQ(authSubscriptionSourceKeyForUrl("http://sub.example:8080/a"),
              QStringLiteral("http://sub.example:8080"));
    EXPECT_EQ(authSubscriptionSourceKeyForUrl("ftp://sub.example/a"), QString());

    // Told by key (the import's failure reads the same failure in words).
    const QString empty = QString::fromLatin1(auth::kEmptyResponse.key);
    const QString page = QString::fromLatin1(auth::kWebpageResponse.key);
    const struct {
        QByteArray body;
        std::optional<QString> type;
        std::optional<QString> issue;
    } bodies[] = {
        {QByteArray(), std::nullopt, empty},
        {QByteArray(300, ' ') + "proxies: []", std::nullopt, empty}, // only the first 256 bytes are read
        {"  \n<HTML><body>", QStringLiteral("text/plain"), page},
        {"<!doctype html>", std::nullopt, page},
        {"<div>hi</div>", QStringLiteral(" Text/HTML; charset=utf-8"), page},
        {"<div>hi</div>", QStringLiteral("text/plain"), std::nullopt},
        {"proxies: []\n", QStringLiteral("text/html"), std::nullopt},
    };
    for (const auto& b : bodies) {
        const std::optional<auth::KeyedText> issue = authSubscriptionPayloadIssue(b.body, b.type);
        EXPECT_EQ(issue ? std::optional<QString>(QString::fromLatin1(issue->key)) : std::nullopt, b.issue)
            << b.body.left(40).toStdString();
    }
}

TEST(ManagedSubscriptionReaders, OnlyWebAddressesBecomeCandidates) {
    const QStringList bases{QStringLiteral("https://a.example/base"), QStringLiteral("https://b.example")};
    auto candidates = [&](const std::optional<Json>& payload) {
        QStringList out;
        AuthService::_appendSubscriptionUrlCandidates(out, payload, bases);
        return out;
    };
    // A full client-subscribe URL: the same with the managed flag.
    EXPECT_EQ(candidates(payload(
                  R"({"data":{"subscribe_url":"https://s.example/api/v1/client/subscribe?token=t"}})")),
              QStringList{"https://s.example/api/v1/client/subscribe?token=t&flag=orvane"});
    // A path once per base, in their order; a bare word says nothing.
    EXPECT_EQ(candidates(payload(R"({"url":"/sub/t","subscribe_url":"plainword"})")),
              (QStringList{"https://a.example/sub/t", "https://b.example/sub/t"}));
    // Top-level keys first, then the data object (also given as JSON text); repeats once.
    EXPECT_EQ(candidates(payload(
                  R"({"data":"{\"subscribe\":\"https://c.example/x\"}","kestrixUrl":"https://c.example/x",)"
                  R"("subscriptionUrl":"https://d.example/y"})")),
              (QStringList{"https://d.example/y", "https://c.example/x"}));
    // Other schemes would make the client read local files or network shares.
    EXPECT_TRUE(
        candidates(
            payload(R"j({"subscribe_url":"file:///etc/passwd","url":"smb://host/share/x",)j"
                    R"j("subscriptionUrl":"javascript:alert(1)","data":{"url":"ftp://f.example/x"}})j"))
            .isEmpty());
    EXPECT_TRUE(candidates(payload(R"({"url":"http:///nohost"})")).isEmpty());
}

TEST(ManagedSubscriptionReaders, TokenBuiltUrlsAndTheLastSourceFirst) {
    TestStore store;
    AuthService service(optionsFor(store));
    auto client = service._buildHttpClient(QStringLiteral("https://route.example"));
    // Only a token, with a "Bearer " prefix: one URL per base, then the route's own base.
    const auto fromToken = runTask(service._resolveSubscriptionUrlCandidates(
        QStringLiteral("session"), QStringLiteral("https://route.example/"), *client, AuthSite::zone1,
        {QStringLiteral("https://a.example/base"), QStringLiteral(" https://b.example "), QString()},
        payload(R"({"data":{"token":"Bearer tok/1"}})")));
    ASSERT_TRUE(fromToken.has_value());
    EXPECT_EQ(*fromToken,
              (QStringList{"https://a.example/api/v1/client/subscribe?token=tok%2F1&flag=orvane",
                           "https://b.example/api/v1/client/subscribe?token=tok%2F1&flag=orvane",
                           "https://route.example/api/v1/client/subscribe?token=tok%2F1&flag=orvane"}));
    EXPECT_EQ(queryValue(fromToken->value(0), QStringLiteral("token")), QStringLiteral("tok/1"));

    const QStringList three{"https://a.example/1", "http://b.example:8080/2", "https://c.example/3"};
    EXPECT_EQ(service._orderSubscriptionUrlCandidates(AuthSite::zone1, three), three);
    service.localStateService().saveLastSuccessfulSubscriptionSourceKey(AuthSite::zone1, "https://c.example");
    EXPECT_EQ(service._orderSubscriptionUrlCandidates(AuthSite::zone1, three),
              (QStringList{"https://c.example/3", "https://a.example/1", "http://b.example:8080/2"}));
    EXPECT_EQ(service._orderSubscriptionUrlCandidates(AuthSite::zone1, {"https://a.example/1"}),
              QStringList{"https://a.example/1"});
    EXPECT_EQ(service._orderSubscriptionUrlCandidates(AuthSite::zone2, three), three);
    EXPECT_EQ(AuthService::_subscriptionCandidateHosts(
                  {"https://A.example/1", "bad", "https://a.example/2", "https://c.example/3"}),
              QStringLiteral("a.example,c.example"));
}

TEST(ManagedSubscriptionRoutes, OneRoutePerKindInThePreferredOrder) {
    TestStore store;
    FakeClock clock;
    AuthService service(
        AuthServiceOptions{.store = store.access(), .clock = clock.clock(), .secrets = store.secretAccess()});
    auto proxy = [](const char* name, const char* server) {
        AuthBootstrapProxy p;
        p.enabled = true;
        p.name = QString::fromLatin1(name);
        p.type = AuthBootstrapProxyType::trojan;
        p.server = QString::fromLatin1(server);
        p.port = 443;
        p.password = QStringLiteral("pw");
        return p;
    };
    AuthZoneConfig config = AuthZoneConfig::builtin(AuthSite::zone1);
    config.backendApiBaseUrl = QStringLiteral("https://api.example");
    config.authFallbackApiBaseUrl = QStringLiteral("https://backup.example");
    config.bootstrapProxies = {proxy("a", "a.proxy.example"), proxy("b", "b.proxy.example")};
    const QList<AuthEndpointCandidate> all = config.endpointCandidates();
    ASSERT_EQ(all.size(), 6); // two direct, then per proxy the panel and its fallback
    const AuthEndpointCandidate direct = all[0];
    const AuthEndpointCandidate viaA = all[2];
    const AuthEndpointCandidate viaBFallback = all[5];
    auto keys = [](const QList<AuthEndpointCandidate>& routes) {
        QStringList out;
        for (const auto& r : routes) {
            out.append(r.preferenceKey());
        }
        return out;
    };
    using P = SubscriptionDownloadRoutePreference;
    // Routes that differ only in their panel count once: direct, proxy a, proxy b.
    EXPECT_EQ(
        keys(service._orderedSubscriptionDownloadEndpoints(AuthSite::zone1, config, direct, P::directFirst)),
        keys({direct, viaA, all[4]}));
    // Bootstrap first, the preferred one first among them.
    EXPECT_EQ(keys(service._orderedSubscriptionDownloadEndpoints(AuthSite::zone1, config, viaBFallback,
                                                                 P::bootstrapFirst)),
              keys({viaBFallback, viaA, direct}));
    // Cooling down: bootstrap routes go last; a direct route never moves back in directFirst.
    service.localStateService().recordEndpointFailure(AuthSite::zone1, viaA.preferenceKey());
    service.localStateService().recordEndpointFailure(AuthSite::zone1, all[3].preferenceKey());
    service.localStateService().recordEndpointFailure(AuthSite::zone1, direct.preferenceKey());
    EXPECT_EQ(
        keys(service._orderedSubscriptionDownloadEndpoints(AuthSite::zone1, config, direct, P::directFirst)),
        keys({direct, all[4], viaA}));
    // No usable route at all: the preferred candidate alone.
    AuthBuiltinValues noPanel = authBuiltinValues();
    noPanel.zone1.panelApiBaseUrl = QString();
    ScopedBuiltinValues scoped(noPanel);
    AuthZoneConfig none = config;
    none.backendApiBaseUrl = none.authFallbackApiBaseUrl = QString();
    none.bootstrapProxies = {};
    const auto alone =
        service._orderedSubscriptionDownloadEndpoints(AuthSite::zone1, none, direct, P::bootstrapFirst);
    EXPECT_EQ(keys(alone), keys({direct}));
}

TEST(ManagedSubscriptionResponse, FailedEmptyAndWebPagesNeverReachTheController) {
    FakeController controller;
    ScopedAuthAppHooks hooks(controller.hooks());
    auto response = [](int status, QByteArray body, AuthHttpHeaders headers = {}) {
        AuthHttpResponse r;
        r.statusCode = status;
        r.body = std::move(body);
        r.headers = std::move(headers);
        return r;
    };
    auto check = [&](AuthHttpResponse r) -> QString {
        const auto error = failureOf([&] {
            runTask(AuthService::_importProfileFromSubscriptionResponse("L", AuthSite::zone1, r,
                                                                        "https://s.example"));
        });
        return error ? auth::exceptionText(error) : QString();
    };
    EXPECT_EQ(check(response(404, " token is error \n")), QStringLiteral("token is error"));
    EXPECT_EQ(check(response(404, QByteArray())), QString::fromLatin1(auth::kDownloadFailed.text));
    EXPECT_EQ(check(response(0, "x")), QStringLiteral("x")); // no status counts as 500
    // A panel's text, as a line: bounded, and never turning the text after it around.
    EXPECT_EQ(check(response(403, QByteArray(5000, 'x'))), QString(120, QLatin1Char('x')) + QChar(0x2026));
    EXPECT_EQ(check(response(403, "Plan \xe2\x80\xae"
                                  "exe.gnp expired")),
              QStringLiteral("Plan exe.gnp expired"));
    EXPECT_EQ(check(response(200, QByteArray())), QString::fromLatin1(auth::kEmptyResponse.text));
    EXPECT_EQ(check(response(200, "<div>", {{"Content-Type", "text/html"}})),
              QString::fromLatin1(auth::kWebpageResponse.text));
    EXPECT_TRUE(controller.imports.isEmpty());

    EXPECT_EQ(check(response(200, "proxies: []\n",
                             {{"Subscription-Userinfo", "upload=1; download=2; total=30; expire=40"},
                              {"content-disposition", "attachment; filename=a.yaml"}})),
              QString());
    ASSERT_EQ(controller.imports.size(), 1);
    EXPECT_EQ(controller.imports[0].info, (SubscriptionInfo{1, 2, 30, 40}));
    EXPECT_EQ(controller.imports[0].disposition, std::optional<QString>("attachment; filename=a.yaml"));
    EXPECT_EQ(controller.imports[0].url, QStringLiteral("https://s.example"));
}

// ---- against the stand-in panel ------------------------------------------------------------------

TEST_F(ManagedSync, AfterSignInTheSubscriptionOrAPlaceholderIsStored) {
    using S = AuthManagedSubscriptionState;
    struct Case {
        AuthSite site;
        const char* plan;
        S state;
    };
    const Case cases[] = {{AuthSite::zone1, "active", S::active},
                          {AuthSite::zone2, "active", S::active},
                          {AuthSite::zone1, "expired", S::expired},
                          {AuthSite::zone2, "missing", S::missing}};
    for (const Case& c : cases) {
        SCOPED_TRACE(enumName(c.site).data() + std::string(" ") + c.plan);
        hooks.reset(); // restores the hooks before the fixture's, then installs a fresh controller's
        controller = FakeController{};
        hooks = std::make_unique<ScopedAuthAppHooks>(controller.hooks());
        rig->setSwitches(Json{{"plan", c.plan}});
        signIn(c.site);
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        ASSERT_TRUE(
            runTask(service->_syncPostLoginSubscription(kSignInEmail, rig->direct(c.site), c.site), 30s));
        const QString label = authManagedLabel(c.site);
        if (c.state == S::active) {
            ASSERT_EQ(controller.imports.size(), 1);
            const auto& stored = controller.imports[0];
            EXPECT_EQ(stored.label, label);
            EXPECT_EQ(stored.site, c.site);
            EXPECT_TRUE(stored.bytes.contains("Demo node A"));
            EXPECT_EQ(stored.info.total, 100 * kGiB);
            EXPECT_EQ(queryValue(stored.url, QStringLiteral("flag")), QStringLiteral("orvane"));
            EXPECT_TRUE(controller.purges.isEmpty());
            EXPECT_EQ(controller.selected, QList<qint64>{5000});
            EXPECT_EQ(service->localStateService().loadLastSuccessfulSubscriptionSourceKey(c.site),
                      authSubscriptionSourceKeyForUrl(rig->panel.url()));
        } else {
            EXPECT_TRUE(controller.imports.isEmpty());
            EXPECT_EQ(controller.purges, QList<AuthSite>{c.site});
            ASSERT_EQ(controller.placeholders.size(), 1);
            const auto& placeholder = controller.placeholders[0];
            EXPECT_EQ(placeholder.label, label);
            EXPECT_EQ(placeholder.info.total, 0);
            EXPECT_EQ(queryValue(placeholder.url, QStringLiteral("flag")), QStringLiteral("orvane"));
            if (c.state == S::expired) {
                // The panel's expiry is a day before the sign-in.
                EXPECT_NEAR(placeholder.info.expire, before - 86400, 5);
            } else {
                EXPECT_EQ(placeholder.info.expire, 0);
            }
        }
        // The account figures are read on the way (250 and 1000 in cents).
        const AuthAccountSnapshot snapshot =
            service->localStateService().loadAccountSnapshot(c.site, kSignInEmail);
        EXPECT_EQ(snapshot.balance, std::optional<double>(2.5));
        EXPECT_TRUE(logged().contains(QStringLiteral("[AUTH] post-login subscription sync ok route=")));
    }
}

TEST_F(ManagedSync, ASubscriptionLargerThanAnyPanelAnswerIsDownloadedWhole) {
    // The route's client refuses a panel's answer of more than a MiB; a profile it carries is bounded
    // only by the download limit.
    ScriptedHttpServer origin;
    const QByteArray profile = "proxies:\n" + QByteArray("  - {name: n, type: direct}\n").repeated(80'000);
    ASSERT_GT(profile.size(), 2 * kMaxPanelAnswerBytes);
    origin.answer("/sub", {200, {{"Content-Type", "text/yaml"}}, profile});
    rig->setSwitches(
        Json{{"subscribe-url", origin.url(QStringLiteral("/sub?token=s7c1e9a4b")).toStdString()}});
    signIn();
    ASSERT_TRUE(runTask(
        service->_syncPostLoginSubscription(kSignInEmail, rig->direct(AuthSite::zone1), AuthSite::zone1),
        30s));
    ASSERT_EQ(controller.imports.size(), 1);
    EXPECT_EQ(controller.imports[0].bytes.size(), profile.size());
}

TEST_F(ManagedSync, TheImportLoopStopsAtATerminalFailureAndOtherwiseTriesOn) {
    signIn();
    const QString good = subscriptionUrl();
    ASSERT_FALSE(good.isEmpty());
    const QString wrongToken =
        authSubscriptionUrlWithManagedFlag(rig->panel.url("/api/v1/client/subscribe?token=nope"));
    const AuthZoneConfig config = AuthZoneConfig::builtin(AuthSite::zone1);
    const AuthEndpointCandidate route = rig->direct(AuthSite::zone1);
    auto import = [&](QString phase, QStringList urls) -> QString {
        rig->clearRequests();
        const auto error = failureOf([&] {
            runTask(service->_importProfileFromSubscriptionCandidates(
                        "L", route, AuthSite::zone1, phase, urls, config,
                        SubscriptionDownloadRoutePreference::directFirst),
                    30s);
        });
        return error ? auth::exceptionText(error) : QString();
    };

    // Not web addresses, a refused token: skipped or failed, then the next URL works. After sign-in
    // the running core is never used, even while the proxy runs.
    controller.start = true;
    EXPECT_EQ(import("post-login", {" ", "file:///etc/hostname", wrongToken, good}), QString());
    EXPECT_EQ(downloads(), 2);
    ASSERT_EQ(controller.imports.size(), 1);
    EXPECT_EQ(controller.imports[0].url, good);
    EXPECT_FALSE(logged().contains(QStringLiteral("route=active-core")));

    // A format the core refuses: neither the other URL nor another route is tried.
    controller.validate = [](const QByteArray&) {
        throw AuthError("yaml: line 1, column 5: mapping values");
    };
    EXPECT_TRUE(import("sync", {good, good + "&x=1"}).startsWith(QStringLiteral("yaml:")));
    EXPECT_EQ(downloads(), 1);
    controller.validate = nullptr;

    // A sync while the proxy runs: the running core first, then the direct route.
    rig->setSwitches(Json{{"subscription-failures", 1}});
    EXPECT_EQ(import("sync", {good}), QString());
    EXPECT_EQ(downloads(), 2);
    const QString text = logged();
    const qsizetype activeCore = text.indexOf(QStringLiteral("route=active-core outcome=server_unavailable"));
    const qsizetype direct = text.indexOf(
        QStringLiteral("subscription import ok phase=sync host=127.0.0.1 route=127.0.0.1:%1|direct")
            .arg(rig->panel.port()));
    EXPECT_GE(activeCore, 0);
    EXPECT_GT(direct, activeCore);

    // Everything fails: the last error; nothing usable at all: the resolution text.
    controller.start = false;
    EXPECT_TRUE(import("sync", {wrongToken}).contains(QStringLiteral("token is error")));
    EXPECT_EQ(import("sync", {"ftp://f.example/x", " "}), QString::fromLatin1(auth::kNoSubscriptionUrl.text));
}

TEST_F(ManagedSync, ALightSyncKeepsTheProfileWhenNothingUsableCameBack) {
    signIn();
    Profile mine = Profile::normal(QStringLiteral("Mine"), QStringLiteral("https://provider.example/sub"));
    const auto unmanaged = runTask(service->syncManagedProfileSubscriptionOnly(mine));
    ASSERT_TRUE(unmanaged.has_value());
    EXPECT_EQ(unmanaged->profile, std::optional<Profile>(mine));
    EXPECT_TRUE(unmanaged->didSyncSubscription());

    Profile managedProfile = Profile::normal(authManagedLabel(AuthSite::zone1), subscriptionUrl());
    managedProfile.id = 77;
    // Recorded, so that it stays the zone's also without a URL.
    managed::managedProfilesCache().insert(77, QStringLiteral("zone1"));
    const struct {
        const char* subscription;
        QString url;
        QString reason;
    } cases[] = {
        {"html", managedProfile.url, QString::fromLatin1(auth::kWebpageResponse.text)},
        {"empty", managedProfile.url, QString::fromLatin1(auth::kEmptyResponse.text)},
        {"yaml", QString(), QString::fromLatin1(auth::kSignInToRefresh.text)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.subscription);
        rig->setSwitches(Json{{"subscription", c.subscription}});
        const auto error = failureOf([&] {
            runTask(service->syncManagedProfileSubscriptionOnly(managedProfile.copyWith({.url = c.url})),
                    30s);
        });
        ASSERT_TRUE(error);
        try {
            std::rethrow_exception(error);
        } catch (const AuthManagedSyncFailure& failure) {
            EXPECT_EQ(failure.reason(), c.reason);
            EXPECT_EQ(failure.keptProfileId(), 77);
            EXPECT_EQ(QString::fromUtf8(failure.what()),
                      c.reason + QLatin1Char(' ') + QString::fromLatin1(auth::kKeptProfile.text));
        } catch (...) {
            ADD_FAILURE() << "not a kept-profile failure: " << auth::exceptionText(error).toStdString();
        }
    }
    EXPECT_TRUE(controller.imports.isEmpty());
    EXPECT_TRUE(controller.placeholders.isEmpty());
    EXPECT_TRUE(logged().contains(QStringLiteral("kept the last working profile id=77")));

    // The sync that works: the profile's own URL, through the direct route first.
    rig->setSwitches(Json{{"subscription", "yaml"}});
    const auto synced = runTask(service->syncManagedProfileSubscriptionOnly(managedProfile), 30s);
    ASSERT_TRUE(synced && synced->profile);
    EXPECT_TRUE(synced->didSyncSubscription());
    EXPECT_EQ(controller.imports.size(), 1);
}

TEST_F(ManagedSync, AFullSyncReadsTheAccountAndTurnsAnExpiredImportIntoAPlaceholder) {
    signIn();
    Profile managedProfile = Profile::normal(authManagedLabel(AuthSite::zone1), subscriptionUrl());
    managedProfile.lastUpdateDate = QDateTime::fromSecsSinceEpoch(1'700'000'000);

    // The download says the subscription expired although the panel's plan runs 30 more days.
    rig->setSwitches(Json{{"subscription", "expired"}});
    const auto result = runTask(service->syncManagedProfile(managedProfile), 60s);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->status.state, AuthManagedSubscriptionState::expired);
    EXPECT_FALSE(result->didSyncSubscription());
    ASSERT_EQ(controller.placeholders.size(), 1);
    EXPECT_NEAR(controller.placeholders[0].info.expire, QDateTime::currentSecsSinceEpoch() + 30 * 86400, 10);
    EXPECT_EQ(result->profile->id, 5000);
    EXPECT_TRUE(
        logged().contains(QStringLiteral("inferred managed subscription state during sync: expired")));

    // A terminal import failure in the account step ends the sync after the first configuration.
    rig->setSwitches(Json{{"subscription", "yaml"}});
    controller.validate = [](const QByteArray&) { throw AuthError("cannot unmarshal !!str into config"); };
    rig->clearRequests();
    const auto terminal = failureOf([&] { runTask(service->syncManagedProfile(managedProfile), 60s); });
    ASSERT_TRUE(terminal);
    EXPECT_EQ(rig->count(QStringLiteral("GET /api/v1/user/getSubscribe")), 1);
    try {
        std::rethrow_exception(terminal);
    } catch (const AuthLoginFailure& failure) {
        EXPECT_EQ(failure.attempts().size(), 1);
    } catch (...) {
        ADD_FAILURE() << auth::exceptionText(terminal).toStdString();
    }
    controller.validate = nullptr;

    // A session nobody can restore (no remembered password) ends the sync and the session.
    rig->setSwitches(Json{{"session", "reject"}, {"subscription", "html"}});
    const auto expired = failureOf([&] { runTask(service->syncManagedProfile(managedProfile), 60s); });
    ASSERT_TRUE(expired);
    EXPECT_THROW(std::rethrow_exception(expired), AuthSessionExpiredException);
    EXPECT_FALSE(service->loadSessionState().isAuthenticated);

    // Neither a draft e-mail nor a token: the light sync's failure stands.
    TestStore empty;
    AuthService fresh(optionsFor(empty));
    const auto unsigned_ = failureOf([&] { runTask(fresh.syncManagedProfile(managedProfile), 60s); });
    ASSERT_TRUE(unsigned_);
    EXPECT_EQ(auth::exceptionText(unsigned_), QString::fromLatin1(auth::kWebpageResponse.text));
}

// The client cannot write a file of its own, as on a full disk: the profile's text after a download.
// No other route, configuration or sign-in would write it, and the panel is not at fault: the sync
// ends at once with that failure as it was raised, which tells the user the file and why. A sync said
// "the subscription data format was invalid" after signing in again (the failure's words hold
// "….yaml:"), or "The last working profile was kept" followed by the full path in English.
TEST_F(ManagedSync, AFileTheClientCannotWriteEndsASyncAndIsToldAsItIs) {
    signIn();
    Profile managedProfile = Profile::normal(authManagedLabel(AuthSite::zone1), subscriptionUrl());
    managedProfile.id = 80;
    managed::managedProfilesCache().insert(managedProfile.id, QStringLiteral("zone1"));
    rig->setSwitches(Json{{"subscription", "yaml"}});
    const QString profileFile = QStringLiteral("/home/user/.local/share/Varnel/profiles/80.yaml");
    const QString login = QStringLiteral("POST /api/v1/passport/auth/login");
    const QString download = QStringLiteral("GET /api/v1/client/subscribe");
    auto discard = [](QCoro::Task<auth::ProfileSyncResult> task) -> QCoro::Task<void> {
        co_await std::move(task);
    };
    const std::pair<const char*, std::function<QCoro::Task<void>()>> flows[] = {
        {"a light sync",
         [&] { return discard(service->syncManagedProfileSubscriptionOnly(managedProfile)); }},
        {"a full sync", [&] { return discard(service->syncManagedProfile(managedProfile)); }},
    };
    for (const auto& flow : flows) {
        SCOPED_TRACE(flow.first);
        rig->clearRequests();
        controller.validate = [profileFile](const QByteArray&) {
            throw FileError(("Copy failed: " + profileFile + ": No space left on device").toStdString(),
                            profileFile, ENOSPC);
        };
        const auto error = failureOf([&] { runTask(flow.second(), 60s); });
        controller.validate = nullptr;
        ASSERT_TRUE(error);
        try {
            std::rethrow_exception(error);
        } catch (const FileError& e) {
            EXPECT_EQ(e.unwritten(), profileFile);
        } catch (...) {
            ADD_FAILURE() << "told as another failure: " << auth::exceptionText(error).toStdString();
        }
        EXPECT_EQ(rig->count(download), 1) << "one route only";
        EXPECT_EQ(rig->count(login), 0) << "signed in again";
    }
}

TEST_F(ManagedSync, AnImportWaitsForTheCore) {
    ScopedTimings fast(0.05); // 10 ms between the checks
    controller.coreReady = false;
    const auto pending = failureOf([&] { runTask(service->_waitForCoreReadyBeforeManagedImport(), 10s); });
    EXPECT_THROW(std::rethrow_exception(pending), AuthStartupPendingException);
    EXPECT_TRUE(logged().contains(QStringLiteral("core import readiness wait timed out attach=true")));

    QTimer::singleShot(50, [this] { controller.coreReady = true; });
    EXPECT_TRUE(runTask(service->_waitForCoreReadyBeforeManagedImport(), 10s));
    EXPECT_TRUE(logged().contains(QStringLiteral("core import readiness available afterMs=")));
    // Without a URL there is no placeholder, and no wait for it either.
    controller.coreReady = false;
    const auto none = runTask(service->_createManagedPlaceholderProfile("L", AuthSite::zone2, {}, "  "), 1s);
    ASSERT_TRUE(none.has_value());
    EXPECT_FALSE(none->has_value());

    // A plan that lapsed while the core never connects: the zone's profile stays, rather than going
    // with no placeholder to take its place.
    rig->setSwitches(Json{{"plan", "expired"}});
    signIn();
    EXPECT_TRUE(runTask(
        service->_syncPostLoginSubscription(kSignInEmail, rig->direct(AuthSite::zone1), AuthSite::zone1),
        30s));
    EXPECT_TRUE(controller.purges.isEmpty());
    EXPECT_TRUE(controller.placeholders.isEmpty());
}

TEST_F(ManagedSync, SigningOutDuringASyncStoresNothing) {
    // The panel answers the given path late; the user signs out while it is on its way.
    struct Case {
        const char* plan;
        const char* slowPath;
    };
    const Case cases[] = {{"active", "client/subscribe"}, {"expired", "user/getSubscribe"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plan);
        rig->setSwitches(Json{{"plan", c.plan}, {"delay-ms", nullptr}, {"only", nullptr}});
        signIn();
        rig->setSwitches(Json{{"delay-ms", 800}, {"only", c.slowPath}});
        rig->clearRequests();
        QTimer::singleShot(300, [this] { service->signOut(); });
        const auto error = failureOf([&] {
            runTask(service->_syncPostLoginSubscription(kSignInEmail, rig->direct(AuthSite::zone1),
                                                        AuthSite::zone1),
                    30s);
        });
        EXPECT_THROW(std::rethrow_exception(error), AuthManagedSyncSessionChanged);
        EXPECT_TRUE(controller.imports.isEmpty());
        EXPECT_TRUE(controller.purges.isEmpty());
        EXPECT_TRUE(controller.placeholders.isEmpty());
        EXPECT_TRUE(controller.selected.isEmpty());
        // No other URL or route was tried for the ended session.
        EXPECT_LE(downloads(), 1);
    }

    // The account page's sync: signed in with a remembered password, signed out while the account is
    // read. Without the check the sync would sign in again with that password and store a new token.
    rig->setSwitches(Json{{"plan", "active"}, {"delay-ms", nullptr}, {"only", nullptr}});
    ASSERT_TRUE(runTask(service->loginAndImport(kSignInEmail, kSignInPassword, true, AuthSite::zone1), 30s));
    rig->setSwitches(Json{{"delay-ms", 800}, {"only", "user/info"}});
    rig->clearRequests();
    // The zone's recorded profile, without a URL: straight to the account step.
    const Profile withoutUrl = Profile::normal(authManagedLabel(AuthSite::zone1), QString());
    managed::managedProfilesCache().insert(withoutUrl.id, QStringLiteral("zone1"));
    QTimer::singleShot(300, [this] { service->signOut(); });
    const auto error = failureOf([&] { runTask(service->syncManagedProfile(withoutUrl), 30s); });
    EXPECT_THROW(std::rethrow_exception(error), AuthManagedSyncSessionChanged);
    EXPECT_EQ(rig->count(QStringLiteral("POST /api/v1/passport/auth/login")), 0);
    EXPECT_FALSE(store.secrets.get(QStringLiteral("auth.session_auth_token")).has_value());
    EXPECT_TRUE(controller.imports.isEmpty());
    EXPECT_TRUE(controller.placeholders.isEmpty());
}

TEST_F(ManagedSync, APanelThatStopsAnsweringMidDownloadFailsTheSyncInTime) {
    signIn();
    Profile managedProfile = Profile::normal(authManagedLabel(AuthSite::zone1), subscriptionUrl());
    managedProfile.id = 78;
    ScopedTimings fast(0.05); // half a second for each wait of an answer
    // The panel would answer long after the wait below: a sync that waited for it runs into that wait.
    rig->setSwitches(Json{{"delay-ms", 600000}, {"only", "client/subscribe"}});
    const auto error =
        failureOf([&] { runTask(service->syncManagedProfileSubscriptionOnly(managedProfile), 30s); });
    EXPECT_THROW(std::rethrow_exception(error), AuthManagedSyncFailure);
    EXPECT_TRUE(auth::exceptionText(error).contains(QStringLiteral("timed out")));
    EXPECT_TRUE(controller.imports.isEmpty());
}

TEST_F(ManagedSync, AnEndlessSubscriptionIsCutAtTheLimitAndTheSyncsDownloadsShareOneDeadline) {
    using Mode = StreamingHttpServer::Mode;
    signIn();
    // The zone's recorded profile, whose subscription URL now answers without end. While the proxy
    // runs a sync tries the running core and then the direct route, in each of the zone's
    // configurations (the cached one, then the refreshed one).
    auto recorded = [](const QString& url) {
        Profile p = Profile::normal(authManagedLabel(AuthSite::zone1), url);
        p.id = 79;
        managed::managedProfilesCache().insert(p.id, QStringLiteral("zone1"));
        return p;
    };
    controller.start = true;
    {
        // The profile's own URL, and the URL the account names, answer without end. The first cut
        // download ends the sync: the body would be cut on every other route, configuration and URL
        // too. It is told in the client's words for a cut download, and the profile stays.
        StreamingHttpServer endless(Mode::endless);
        const QString endlessUrl = endless.url(QStringLiteral("/api/v1/client/subscribe?token=t"));
        rig->setSwitches(Json{{"subscribe-url", endlessUrl.toStdString()}});
        const struct {
            const char* name;
            QString profileUrl;
            bool full;
        } cases[] = {
            {"light sync", endlessUrl, false},
            {"full sync, the profile's URL", endlessUrl, true},
            {"full sync, the account's URL", QString(), true},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            const int before = endless.requests();
            rig->clearRequests();
            const Profile p = recorded(c.profileUrl);
            const auto error = failureOf([&] {
                runTask(c.full ? service->syncManagedProfile(p)
                               : service->syncManagedProfileSubscriptionOnly(p),
                        60s);
            });
            ASSERT_TRUE(error);
            EXPECT_THROW(std::rethrow_exception(error), AuthManagedSyncFailure);
            const auth::ToldFailure told = auth::toldFailure(error);
            EXPECT_EQ(told.keys, (QStringList{QStringLiteral("downloadTooLarge"),
                                              QString::fromLatin1(auth::kKeptProfile.key)}));
            EXPECT_TRUE(told.detail.isEmpty()) << told.detail.toStdString();
            EXPECT_EQ(endless.requests() - before, 1);
            EXPECT_EQ(downloads(), 0);
            EXPECT_TRUE(controller.imports.isEmpty());
        }
        // Each download stopped at the limit as its bytes came in: what the server could write beyond
        // it is what the sockets held when the client stopped reading (about 4 MB here, far more on a
        // loaded machine; read to its end, the body would run to gigabytes).
        EXPECT_LE(endless.bodyBytesWritten(), endless.requests() * 8 * kMaxDownloadBytes);
        rig->setSwitches(Json{{"subscribe-url", nullptr}});
    }
    {
        // A body that trickles in for ever: one download alone runs to the download deadline, and so
        // do all of the sync's together; no further URL or route is tried after it.
        ScopedTimings fast(0.02);
        // The wait for each piece of the body stays far above the trickle's 20 ms (a tenth of a second
        // at this scale, which a busy machine overruns), below the downloads' deadline of 1.8 s.
        fast.get().authPanelReceive = 1500ms;
        StreamingHttpServer trickle(Mode::trickle, 20ms);
        const Profile p = recorded(trickle.url(QStringLiteral("/api/v1/client/subscribe?token=t")));
        QElapsedTimer timer;
        timer.start();
        const auto error = failureOf([&] { runTask(service->syncManagedProfileSubscriptionOnly(p), 60s); });
        const qint64 elapsed = timer.elapsed();
        ASSERT_TRUE(error);
        EXPECT_TRUE(auth::exceptionText(error).contains(QStringLiteral("did not complete within")))
            << auth::exceptionText(error).toStdString();
        EXPECT_EQ(trickle.requests(), 1);
        EXPECT_GE(elapsed, timings().httpDeadline.count() * 9 / 10);
        EXPECT_LT(elapsed, timings().httpDeadline.count() * 2);
        EXPECT_TRUE(logged().contains(QStringLiteral("the downloads' time limit has passed")));
        EXPECT_TRUE(controller.imports.isEmpty());
    }
}
