// The account snapshot: money in each panel flavour's unit, where the figures are read from, the
// cache per zone and e-mail with its key, and the refresh that signs in again against the stand-in
// panel.

#include "auth/account_snapshot.h"
#include "sign_in_support.h"

using namespace varnel;
using namespace varnel::test;

TEST(AuthAccountSnapshot, MoneyInCentsAndInCurrency) {
    const CommonAuthBackendAdapter& v2board = authBackendAdapterFor(AuthBackendType::v2board);
    const CommonAuthBackendAdapter& xboard = authBackendAdapterFor(AuthBackendType::xboard);
    const CommonAuthBackendAdapter& common = authBackendAdapterFor(AuthBackendType::unknown);
    EXPECT_EQ(xboard.moneyUnit(), CommonAuthBackendAdapter::MoneyUnit::cents);
    const std::optional<double> none;
    struct Case {
        Json value;
        std::optional<double> cents;
        std::optional<double> currency;
    };
    const Case cases[] = {
        {Json(250), 2.5, 250.0},         {Json(250.0), 2.5, 250.0},      {Json(2.5), 2.5, 2.5},
        {Json("250"), 2.5, 250.0},       {Json("2.50"), 2.5, 2.5},       {Json("¥12.50"), 12.5, 12.5},
        {Json(" -300 "), -3.0, -300.0},  {Json("1,234"), 12.34, 1234.0}, {Json(0), 0.0, 0.0},
        {Json("no digits"), none, none}, {Json("1.2.3"), none, none},    {Json("-"), none, none},
        {Json("   "), none, none},       {Json(true), none, none},       {Json(nullptr), none, none},
        {Json::object(), none, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.dump());
        EXPECT_EQ(v2board._parseMoney(c.value), c.cents);
        EXPECT_EQ(xboard._parseMoney(c.value), c.cents);
        EXPECT_EQ(common._parseMoney(c.value), c.currency);
    }
}

TEST(AuthAccountSnapshot, FiguresComeFromTheFirstSourceAndKeyThatHoldsOne) {
    const CommonAuthBackendAdapter& v2board = authBackendAdapterFor(AuthBackendType::v2board);
    auto j = [](const char* text) { return std::optional<Json>(Json::parse(text)); };
    struct Case {
        const char* name;
        const char* userInfo;
        const char* subscription;
        std::optional<double> balance;
        std::optional<double> commission;
    };
    const Case cases[] = {
        {"user information first", R"({"balance":100,"commission_balance":50})", R"({"balance":900})", 1.0,
         0.5},
        {"its data before the subscription", R"({"data":{"money":"300"}})", R"({"balance":900})", 3.0,
         std::nullopt},
        {"from the subscription's data", R"({"email":"x"})", R"({"data":{"balance":250,"inviteBalance":10}})",
         2.5, 0.1},
        {"an unreadable value gives way to the next key", R"({"balance":"n/a","credit":"700"})", "{}", 7.0,
         std::nullopt},
        {"a text payload is not decoded", "\"{\\\"balance\\\":1}\"", R"({"data":"{\"balance\":1}"})",
         std::nullopt, std::nullopt},
        {"only a commission", R"({"invite_balance":400})", "null", std::nullopt, 4.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AuthAccountSnapshot snapshot = v2board.parseAccountSnapshot(j(c.subscription), j(c.userInfo));
        EXPECT_EQ(snapshot.balance, c.balance);
        EXPECT_EQ(snapshot.commission, c.commission);
        EXPECT_TRUE(snapshot.updatedAt.has_value());
    }
    EXPECT_FALSE(v2board.parseAccountSnapshot(std::nullopt, std::nullopt).hasFigures());
}

TEST(AuthAccountSnapshot, CacheKeysJsonAndSaveRules) {
    struct Key {
        AuthSite site;
        QString email;
        QString key;
    };
    const Key keys[] = {
        {AuthSite::zone1, QStringLiteral(" Demo@Varnel.Test "),
         QStringLiteral("auth.account.snapshot.zone1.demo%40varnel.test")},
        {AuthSite::zone2, QStringLiteral("a+b@x.y"),
         QStringLiteral("auth.account.snapshot.zone2.a%2Bb%40x.y")},
        {AuthSite::zone1, QStringLiteral("o'neil(x)!*~_-.@a.b"),
         QStringLiteral("auth.account.snapshot.zone1.o'neil(x)!*~_-.%40a.b")},
        {AuthSite::zone1, QStringLiteral("a b/c?d@e.f"),
         QStringLiteral("auth.account.snapshot.zone1.a%20b%2Fc%3Fd%40e.f")},
        {AuthSite::zone1, QStringLiteral("用户@例子.cn"),
         QStringLiteral("auth.account.snapshot.zone1.%E7%94%A8%E6%88%B7%40%E4%BE%8B%E5%AD%90.cn")},
    };
    for (const Key& k : keys) {
        EXPECT_EQ(auth::accountSnapshotKey(k.site, k.email), k.key);
    }

    TestStore store;
    FakeClock clock;
    AuthService service(
        AuthServiceOptions{.store = store.access(), .clock = clock.clock(), .secrets = store.secretAccess()});
    AuthLocalStateService& local = service.localStateService();
    const CommonAuthBackendAdapter& adapter = authBackendAdapterFor(AuthBackendType::xboard);

    // Saved under the zone and the lower-cased, trimmed e-mail; shared by spellings of one address.
    service._saveSnapshot(adapter, QStringLiteral(" User@Example.com"), AuthSite::zone1, std::nullopt,
                          Json::parse(R"({"data":{"commission_balance":1234}})"));
    const AuthAccountSnapshot saved =
        local.loadAccountSnapshot(AuthSite::zone1, QStringLiteral("user@example.COM "));
    EXPECT_EQ(saved.balance, std::nullopt);
    EXPECT_EQ(saved.commission, 12.34);
    EXPECT_EQ(saved.updatedAt, QDateTime::fromMSecsSinceEpoch(clock.now));
    EXPECT_EQ(local.loadAccountSnapshot(AuthSite::zone2, QStringLiteral("user@example.com")),
              AuthAccountSnapshot{});
    // Nothing to store: the earlier snapshot stays; no e-mail: nothing is stored at all.
    service._saveSnapshot(adapter, QStringLiteral("user@example.com"), AuthSite::zone1, Json::parse("{}"),
                          Json::parse(R"({"balance":null})"));
    EXPECT_EQ(local.loadAccountSnapshot(AuthSite::zone1, QStringLiteral("user@example.com")), saved);
    const QStringList before = store.store->keys();
    service._saveSnapshot(adapter, QStringLiteral("  "), AuthSite::zone1, std::nullopt,
                          Json::parse(R"({"balance":1})"));
    EXPECT_EQ(store.store->keys(), before);

    // The JSON form round-trips; damaged values read as the empty snapshot.
    const Json form = saved.toJson();
    EXPECT_EQ(form["balance"], Json(nullptr));
    EXPECT_EQ(AuthAccountSnapshot::fromJson(form), saved);
    EXPECT_EQ(AuthAccountSnapshot::fromJson(
                  Json::parse(R"({"balance":" 3.5 ","commission":"x","updatedAt":"soon"})")),
              (AuthAccountSnapshot{.balance = 3.5}));
    const QString key = auth::accountSnapshotKey(AuthSite::zone1, QStringLiteral("user@example.com"));
    for (const char* damaged : {"[1,2]", "not json", "  ", "\"text\""}) {
        store.store->setString(key, QString::fromLatin1(damaged));
        EXPECT_EQ(local.loadAccountSnapshot(AuthSite::zone1, QStringLiteral("user@example.com")),
                  AuthAccountSnapshot{})
            << damaged;
    }
}

TEST(AuthAccountSnapshot, RefreshSignsInAgainAndKeepsTheFigures) {
    if (!QFile::exists(standinPanelPath())) {
        GTEST_SKIP() << "stand-in panel not built";
    }
    PanelSignInRig rig;
    LogCapture capture;
    TestStore store;
    AuthService service(optionsFor(store));
    for (AuthSite site : {AuthSite::zone1, AuthSite::zone2}) {
        SCOPED_TRACE(enumName(site).data());
        rig.clearRequests();
        const AuthDraft draft{.site = site, .email = kSignInEmail, .password = kSignInPassword};
        const auto snapshot = runTask(service.loadAccountSnapshot(draft, false));
        ASSERT_TRUE(snapshot);
        // The panel reports 250 and 1000 in cents in both flavours.
        EXPECT_EQ(snapshot->balance, 2.5);
        EXPECT_EQ(snapshot->commission, 10.0);
        EXPECT_EQ(service.localStateService().loadAccountSnapshot(site, kSignInEmail), *snapshot);
        EXPECT_EQ(rig.count(QStringLiteral("GET ")), 2);
        EXPECT_FALSE(
            store.secrets.get(QStringLiteral("auth.session_auth_token")).value_or(QString()).isEmpty());
        EXPECT_EQ(service.localStateService().loadLastSuccessfulEndpointKey(site),
                  rig.direct(site).preferenceKey());
    }

    // Without a password only the cache answers, with or without force, and nothing is asked.
    rig.clearRequests();
    const AuthDraft noPassword{.site = AuthSite::zone2, .email = kSignInEmail};
    for (bool force : {false, true}) {
        EXPECT_EQ(runTask(service.loadAccountSnapshot(noPassword, force))->balance, 2.5);
    }
    EXPECT_TRUE(rig.requests().isEmpty());

    // A refused sign-in never fails the page: the cached snapshot stands, the routes' health is untouched.
    rig.setSwitches(Json{{"login-status", "401"}});
    const AuthDraft refused{.site = AuthSite::zone1, .email = kSignInEmail, .password = QStringLiteral("x")};
    EXPECT_EQ(runTask(service.loadAccountSnapshot(refused, true))->commission, 10.0);
    for (const auto& state : service.localStateService().loadEndpointHealth(AuthSite::zone1)) {
        EXPECT_EQ(state.failureCount, 0);
    }
    const QString logged = capture.text();
    EXPECT_FALSE(logged.contains(kSignInPassword));
    const QString token = store.secrets.get(QStringLiteral("auth.session_auth_token")).value_or(QString());
    EXPECT_FALSE(logged.contains(*auth::_authRawTokenValue(token)));
}
