// The managed subscription end to end: the controller on the stand-in core, the account layer wired
// by the composition root, the stand-in panel. Sign-in imports and applies the zone's profile; a plan
// that lapsed gives the placeholder; a light sync goes through the running core first; a sync that
// brings nothing usable keeps the profile as it was; an endless subscription ends the sync at its
// first cut; a sign-out ends the sync in flight; a custom rule source that fails fails the setup.

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QUrlQuery>

#include "../auth/auth_test_support.h"
#include "../http/http_test_support.h"
#include "app/account_hooks.h"
#include "app/account_wiring.h"
#include "app_test_support.h"
#include "auth/auth_storage.h"
#include "auth/managed_mapping.h"
#include "auth/managed_state.h"
#include "auth/managed_subscription.h"
#include "auth/rule_override.h"
#include "auth/session_state.h"
#include "l10n/app_localizations.h"
#include "state/containers/derived.h"
#include "state/containers/settings.h"
#include "subscription_server.h"
#include "taken_names.h"

using namespace varnel;
using namespace varnel::test;
using namespace std::chrono_literals;

namespace {

const QString kDemoEmail = QStringLiteral("demo@varnel.test");
const QString kDemoPassword = QStringLiteral("varnel-demo");
constexpr qint64 kGiB = 1024LL * 1024 * 1024;

AuthBuiltinValues panelBuiltins(const PanelProcess& panel) {
    AuthBuiltinValues values = authBuildSettings();
    values.primaryConfigUrl = panel.url(QStringLiteral("/remote-config.json"));
    values.fallbackConfigUrl = QString();
    values.zone1 = {panel.url(), QString(), panel.url(QStringLiteral("/web/zone1"))};
    values.zone2 = {panel.url(QStringLiteral("/xboard")), QString(), panel.url(QStringLiteral("/web/zone2"))};
    values.bootstrapProxies = {};
    return values;
}

// The interface in a language for the scope, English after it.
struct ScopedLanguage {
    explicit ScopedLanguage(const char* name) {
        AppLocalizations::load(l10n::LocaleId(QString::fromLatin1(name)));
    }
    ~ScopedLanguage() { AppLocalizations::load(l10n::LocaleId(QStringLiteral("en"))); }
};

QString logText(const LogCapture& log) {
    QStringList lines;
    for (const auto& [level, line] : log.lines) {
        lines.append(line);
    }
    return lines.join(QLatin1Char('\n'));
}

// The panel (with a request log) on the given address, the built-in zones on it, and the whole
// controller layer on the stand-in core; with ruleOverride, the setup applies the account's rule
// override over the rig's settings store (the rig's own setup passes the configuration through).
struct AccountRig {
    QTemporaryDir logDir;
    QString requestLog = logDir.filePath(QStringLiteral("requests.log"));
    PanelProcess panel;
    ScopedBuiltinValues builtins{panelBuiltins(panel)};
    AppRig app;

    explicit AccountRig(const QString& host = QStringLiteral("127.0.0.1"), QStringList args = {},
                        bool ruleOverride = false)
        : panel(host, QStringList{QStringLiteral("--request-log=") + requestLog} + args)
        , app(ruleOverride ? std::function<void(SetupHooks&)>([this](SetupHooks& hooks) {
            hooks.applyManagedRuleOverride = [this](Profile profile, Json config) {
                AuthRuleOverrideOptions options;
                options.store = [this] { return app.preferences->store(); };
                return managedRuleOverrideHook(options)(std::move(profile), std::move(config));
            };
        })
                           : std::function<void(SetupHooks&)>()) {}

    AuthServiceOptions options() { return accountServiceOptions(app.preferences.get()); }
    void setSwitches(const Json& switches) {
        AuthHttpClientOptions o;
        o.baseUrl = panel.url();
        AuthHttpClient client(o);
        const auto reply = runTask(client.postJson(QStringLiteral("/__panel/switches"), switches));
        ASSERT_TRUE(reply && reply->statusCode == 200);
    }
    int count(const QString& start) const {
        int n = 0;
        for (const QString& line : QString::fromUtf8(fileBytes(requestLog)).split('\n', Qt::SkipEmptyParts)) {
            n += line.startsWith(start) ? 1 : 0;
        }
        return n;
    }
    std::optional<Profile> managedProfile(AuthSite site = AuthSite::zone1) {
        for (const Profile& p : app.store().profiles()) {
            if (p.label == authManagedLabel(site)) {
                return p;
            }
        }
        return std::nullopt;
    }
    QList<Profile> stored() { return runTask(app.db->profilesDao().all().get()).value_or(QList<Profile>()); }
    QString file(qint64 id) const { return app.home.file(QStringLiteral("profiles/%1.yaml").arg(id)); }
    std::optional<QString> key(const QString& name) { return app.preferences->store()->getString(name); }

    // Attaches the controller (its start-up steps connect the core).
    bool start() {
        if (!app.controller().attached() && !runTask(app.root->startUp(), 30s)) {
            return false;
        }
        return waitUntil([&] { return app.controller().isCoreReady(); });
    }
    // Starts the controller, signs in and waits for the zone's profile the sync stores.
    std::optional<Profile> signIn(AuthSite site = AuthSite::zone1) {
        if (!start()) {
            ADD_FAILURE() << "the controller did not start";
            return std::nullopt;
        }
        AuthService service(options());
        if (!runTask(service.loginAndImport(kDemoEmail, kDemoPassword, true, site), 30s)) {
            ADD_FAILURE() << "the sign-in failed";
            return std::nullopt;
        }
        waitUntil([&] { return managedProfile(site).has_value(); }, 30s);
        return managedProfile(site);
    }
};

class ManagedAccount : public ::testing::Test {
protected:
    void SetUp() override {
        if (!standinCoreBuilt() || !QFile::exists(standinPanelPath())) {
            GTEST_SKIP() << "stand-in core or panel not built";
        }
    }
    ScopedTimings timingsScope{fastAppTimings()};
};

} // namespace

TEST_F(ManagedAccount, SignInImportsRecordsAndAppliesTheZonesProfile) {
    AccountRig rig;
    ASSERT_TRUE(rig.start());
    // After the attach, which hands the log to the controller's list.
    LogCapture log;
    const std::optional<Profile> profile = rig.signIn();
    ASSERT_TRUE(profile.has_value()) << logText(log).toStdString();

    // Stored: in the list, in the database, as a file, with the panel's figures.
    EXPECT_TRUE(waitUntil([&] {
        const QList<Profile> stored = rig.stored();
        return std::any_of(stored.begin(), stored.end(),
                           [&](const Profile& p) { return p.id == profile->id; });
    }));
    EXPECT_TRUE(fileBytes(rig.file(profile->id)).contains("Demo node A"));
    ASSERT_TRUE(profile->subscriptionInfo.has_value());
    EXPECT_EQ(profile->subscriptionInfo->total, 100 * kGiB);
    EXPECT_EQ(QUrlQuery(QUrl(profile->url)).queryItemValue(QStringLiteral("flag")), QStringLiteral("orvane"));
    // Recorded to the zone, with the origin it came from.
    EXPECT_EQ(rig.key(QStringLiteral("auth.managed_profile.%1").arg(profile->id)),
              std::optional<QString>("zone1"));
    EXPECT_EQ(rig.key(QStringLiteral("auth.subscription.last_successful.zone1")),
              std::optional<QString>(authSubscriptionSourceKeyForUrl(rig.panel.url())));
    // Current, applied (the core's configuration was written from it) and first in the list.
    EXPECT_EQ(rig.app.store().currentProfileId(), std::optional<qint64>(profile->id));
    EXPECT_TRUE(waitUntil([&] { return rig.app.configYaml().contains(QStringLiteral("Demo node A")); }, 10s));
    const ProfilesState shown = rig.app.state().read(state::profilesStateProvider);
    ASSERT_FALSE(shown.profiles.isEmpty());
    EXPECT_EQ(shown.profiles.first().id, profile->id);
    EXPECT_TRUE(isManagedAuthProfile(*profile));
    // What the account page binds to.
    const std::optional<Profile> shownOnAccountPage =
        rig.app.state().read(managedProfileForSiteProvider(AuthSite::zone1));
    ASSERT_TRUE(shownOnAccountPage.has_value());
    EXPECT_EQ(shownOnAccountPage->id, profile->id);
    EXPECT_FALSE(rig.app.state().read(managedProfileForSiteProvider(AuthSite::zone2)).has_value());
    EXPECT_TRUE(logText(log).contains(QStringLiteral("post-login subscription sync ok")));

    // The profile's update goes to the account: the light sync downloads it again.
    const auto synced = runTask(rig.app.controller().updateProfile(*profile, true), 30s);
    ASSERT_TRUE(synced.has_value());
    EXPECT_TRUE(synced->didSyncSubscription());
    ASSERT_TRUE(synced->profile.has_value());
    EXPECT_EQ(synced->profile->id, profile->id);
    EXPECT_GT(synced->profile->lastUpdateDate, profile->lastUpdateDate);
    EXPECT_EQ(rig.count(QStringLiteral("GET /api/v1/client/subscribe")), 2);
}

TEST_F(ManagedAccount, ALapsedPlanAtSignInGivesThePlaceholder) {
    for (const char* plan : {"expired", "missing"}) {
        SCOPED_TRACE(plan);
        AccountRig rig;
        rig.setSwitches(Json{{"plan", plan}});
        const qint64 signedInAt = QDateTime::currentSecsSinceEpoch();
        const std::optional<Profile> placeholder = rig.signIn();
        ASSERT_TRUE(placeholder.has_value());
        // The client's default configuration, without the subscription's nodes.
        const QByteArray text = fileBytes(rig.file(placeholder->id));
        EXPECT_TRUE(text.contains("mixed-port"));
        EXPECT_FALSE(text.contains("Demo node"));
        ASSERT_TRUE(placeholder->subscriptionInfo.has_value());
        EXPECT_EQ(placeholder->subscriptionInfo->total, 0);
        if (QByteArray(plan) == "expired") {
            EXPECT_NEAR(placeholder->subscriptionInfo->expire, signedInAt - 86400, 5);
        } else {
            EXPECT_EQ(placeholder->subscriptionInfo->expire, 0);
        }
        EXPECT_EQ(rig.app.store().currentProfileId(), std::optional<qint64>(placeholder->id));
        EXPECT_EQ(rig.key(QStringLiteral("auth.managed_profile.%1").arg(placeholder->id)),
                  std::optional<QString>("zone1"));
        EXPECT_TRUE(rig.app.store().profile(kProfileId).has_value());
        // The account page shows no profile for a zone whose only one is a placeholder.
        EXPECT_FALSE(rig.app.state().read(managedProfileForSiteProvider(AuthSite::zone1)).has_value());
    }
}

// Without a key for the secrets (one that can be neither used nor kept aside), nothing is shown as kept
// that is not. A sign-in with "remember" is told that it holds until the client ends; it works for
// this run (its token serves the zone's subscription sync), and what it stores claims neither a kept
// session nor a remembered password, so that the next launch starts signed out rather than signed in
// with nothing to reach the panel with (an earlier run's session, stored as kept, goes with it). A
// WebDAV password entered then is told the same, serves this run, and is not there at the next launch.
TEST_F(ManagedAccount, WithoutAKeyForSecretsASignInAndAWebDavPasswordHoldForThisRunAndAreTold) {
    AccountRig rig;
    const QString keyPath = rig.app.home.file(QStringLiteral("secret.key"));
    ASSERT_FALSE(QFileInfo::exists(keyPath)) << "a secret was protected before the key was planted";
    ASSERT_TRUE(QFile::link(rig.app.home.file(QStringLiteral("elsewhere")), keyPath));
    ASSERT_TRUE(takeEveryAsideName(keyPath + QStringLiteral(".not-a-file")));
    KeyValueStore* store = rig.app.preferences->store();
    store->setBool(QString::fromLatin1(auth::kIsAuthenticatedKey), true);
    store->setString(QString::fromLatin1(auth::kSessionAuthTokenKey), QStringLiteral("an earlier run's"));
    // The controller saves its settings into this home, as the client's desktop saves them.
    rig.app.desktop.settings = rig.app.preferences.get();
    ASSERT_TRUE(rig.start());
    // Told in dialogs that stay until the user closes them: what is entered now is not kept.
    const auto dialogTexts = [&] {
        QStringList texts;
        for (const MessageDialog& dialog : rig.app.ui.dialogs) {
            texts << dialog.message;
        }
        return texts;
    };
    const auto toldOf = [&](const char* key) {
        return waitUntil([&] { return dialogTexts().contains(appLocalizations().text(QLatin1String(key))); });
    };

    ASSERT_TRUE(runTask(
        rig.app.controller().signInAccount(kDemoEmail, kDemoPassword, /*remember=*/true, AuthSite::zone1),
        30s));
    EXPECT_TRUE(toldOf("secretSignInNotKept")) << dialogTexts().join(u'|').toStdString();
    EXPECT_TRUE(rig.app.state().read(authSessionProvider).valueOrPrevious()->isAuthenticated);
    EXPECT_TRUE(waitUntil([&] { return rig.managedProfile().has_value(); }, 30s));
    EXPECT_NE(store->getBool(QString::fromLatin1(auth::kIsAuthenticatedKey)), std::optional<bool>(true));
    for (const QString& key :
         {QString::fromLatin1(auth::kSessionAuthTokenKey), AuthStorage::_sitePasswordKey(AuthSite::zone1),
          AuthStorage::_siteRememberPasswordKey(AuthSite::zone1)}) {
        EXPECT_FALSE(store->contains(key)) << key.toStdString();
    }

    const QString davUrl = QStringLiteral("https://dav.example.org/dav");
    rig.app.controller().saveDavSettings(davUrl, QStringLiteral("alice"), QStringLiteral("dav-secret"));
    // Saved as the window saves every change of the settings.
    EXPECT_TRUE(runTask(rig.app.controller().saveSettings(rig.app.store().config())).value_or(false));
    EXPECT_TRUE(toldOf("secretDavPasswordNotKept")) << dialogTexts().join(u'|').toStdString();
    EXPECT_EQ(rig.app.state().read(state::davSettingProvider)->password, QStringLiteral("dav-secret"));
    ASSERT_TRUE(runTask(rig.app.preferences->written()));
    const QString settings = rig.app.home.file(QStringLiteral("shared_preferences.json"));
    EXPECT_FALSE(fileBytes(settings).contains("dav-secret"));

    // The next launch: a store over the same file, the key still not to be had.
    Preferences next(settings, std::make_shared<KeyFileDataProtection>(keyPath));
    AuthStorage storage([&next] { return next.store(); }, [&next] { return &next.secrets(); });
    const AuthSessionState session = storage.loadSessionState();
    EXPECT_FALSE(session.isAuthenticated);
    EXPECT_EQ(session.draft.email, kDemoEmail);
    EXPECT_FALSE(session.draft.rememberPassword);
    const Config config = Config::realFromJson(next.getConfigMap().value_or(Json(nullptr)));
    ASSERT_TRUE(config.davProps.has_value());
    EXPECT_EQ(config.davProps->uri, davUrl);
    EXPECT_EQ(config.davProps->password, QString());
}

TEST_F(ManagedAccount, TheAccountSyncOfALapsedPlanReplacesOnlyTheZonesOwnProfile) {
    AccountRig rig;
    const std::optional<Profile> profile = rig.signIn();
    ASSERT_TRUE(profile.has_value());
    // A user's profile that only looks like the zone's (its host names the zone, nothing records it):
    // not the zone's at all.
    Profile mine = Profile::normal(QStringLiteral("Mine"), QStringLiteral("https://sub.varnelone.example/x"));
    rig.app.store().putProfile(mine);
    writeFile(rig.file(mine.id), "proxies: []\n");
    ASSERT_EQ(rig.app.controller().managedZoneForProfile(mine), std::nullopt);

    rig.setSwitches(Json{{"plan", "expired"}});
    // The notice is in the interface language, whichever it is.
    ScopedLanguage russian("ru");
    const auto result = runTask(rig.app.controller().updateProfile(*profile, true, true), 60s);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->state, ManagedSubscriptionState::expired);
    EXPECT_FALSE(result->didSyncSubscription());
    ASSERT_TRUE(result->profile.has_value());
    // The zone's own profile became the placeholder; the look-alike is untouched.
    EXPECT_EQ(result->profile->id, profile->id);
    EXPECT_TRUE(fileBytes(rig.file(profile->id)).contains("mixed-port"));
    ASSERT_TRUE(rig.app.store().profile(mine.id).has_value());
    EXPECT_EQ(rig.app.store().profile(mine.id)->label, QStringLiteral("Mine"));
    EXPECT_EQ(fileBytes(rig.file(mine.id)), QByteArray("proxies: []\n"));
    EXPECT_TRUE(waitUntil([&] {
        for (const auto& m : rig.app.root->messages().shown()) {
            if (m.text.startsWith(QStringLiteral("Срок действия подписки истёк."))) {
                return true;
            }
        }
        return false;
    }));
}

TEST_F(ManagedAccount, ALightSyncTriesTheRunningCoreFirstThenTheDirectRoute) {
    // Not on 127.0.0.1, which the client always reaches directly: while the proxy runs, the client's
    // own requests to this panel go through the running core.
    AccountRig rig(QStringLiteral("127.0.0.2"));
    const std::optional<Profile> profile = rig.signIn();
    ASSERT_TRUE(profile.has_value());
    AppController& c = rig.app.controller();
    ASSERT_TRUE(waitUntil([&] { return rig.app.configYaml().contains(QStringLiteral("Demo node A")); }, 10s));
    // The profile's nodes lead nowhere; the group's DIRECT choice (kept with the profile, so that
    // every later setup keeps it) lets the core reach the panel.
    c.updateCurrentSelectedMap(QStringLiteral("Proxy"), QStringLiteral("DIRECT"));
    ASSERT_TRUE(runTask(c.updateStatus(true), 30s));
    ASSERT_TRUE(c.isStart());
    ASSERT_TRUE(runTask(c.changeProxy(QStringLiteral("Proxy"), QStringLiteral("DIRECT")), 10s));
    spin(500ms); // setups still pending settle first
    LogCapture log;
    const QString panelRoute = QStringLiteral("route=127.0.0.2:%1|direct").arg(rig.panel.port());

    // The running core carries the download, and nothing else is tried.
    const int before = rig.count(QStringLiteral("GET /api/v1/client/subscribe"));
    const auto viaCore = runTask(c.updateProfile(*profile), 60s);
    ASSERT_TRUE(viaCore.has_value()) << logText(log).toStdString();
    EXPECT_TRUE(logText(log).contains(
        QStringLiteral("subscription import ok phase=sync host=127.0.0.2 route=active-core")));
    EXPECT_FALSE(logText(log).contains(panelRoute));
    EXPECT_EQ(rig.count(QStringLiteral("GET /api/v1/client/subscribe")), before + 1);
    EXPECT_TRUE(waitUntil([&] {
        for (const TrackerInfo& request : rig.app.store().requests().list()) {
            if (request.metadata.host == QStringLiteral("127.0.0.2") ||
                request.metadata.destinationIP == QStringLiteral("127.0.0.2")) {
                return true;
            }
        }
        return false;
    }));

    // When the running core's attempt fails, the direct route comes next.
    rig.setSwitches(Json{{"subscription-failures", 1}});
    const auto viaDirect = runTask(c.updateProfile(*profile), 60s);
    ASSERT_TRUE(viaDirect.has_value()) << logText(log).toStdString();
    const QString text = logText(log);
    const qsizetype failed = text.indexOf(
        QStringLiteral("subscription candidate failed phase=sync host=127.0.0.2 route=active-core"));
    const qsizetype direct =
        text.indexOf(QStringLiteral("subscription import ok phase=sync host=127.0.0.2 ") + panelRoute);
    EXPECT_GE(failed, 0);
    EXPECT_GT(direct, failed) << text.toStdString();
    EXPECT_EQ(rig.count(QStringLiteral("GET /api/v1/client/subscribe")), before + 3);
    ASSERT_TRUE(runTask(c.updateStatus(false), 30s));
}

TEST_F(ManagedAccount, ASyncThatBringsNothingUsableKeepsTheProfileAndSaysSo) {
    AccountRig rig;
    const std::optional<Profile> profile = rig.signIn();
    ASSERT_TRUE(profile.has_value());
    const QByteArray good = fileBytes(rig.file(profile->id));
    ASSERT_TRUE(good.contains("Demo node A"));
    const struct {
        const char* subscription;
        const char* reason;
    } cases[] = {
        {"invalid", "yaml:"}, {"empty", auth::kEmptyResponse.text}, {"html", auth::kWebpageResponse.text}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.subscription);
        rig.setSwitches(Json{{"subscription", c.subscription}});
        LogCapture log;
        QString error;
        try {
            runTask(rig.app.controller().updateProfile(*rig.managedProfile(), true), 60s);
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        EXPECT_TRUE(error.startsWith(QString::fromLatin1(c.reason))) << error.toStdString();
        EXPECT_TRUE(error.endsWith(QString::fromLatin1(auth::kKeptProfile.text))) << error.toStdString();
        // The file, the list and the record are as they were.
        EXPECT_EQ(fileBytes(rig.file(profile->id)), good);
        // (The database keeps whole seconds.)
        EXPECT_EQ(rig.managedProfile()->lastUpdateDate->toSecsSinceEpoch(),
                  profile->lastUpdateDate->toSecsSinceEpoch());
        EXPECT_EQ(rig.app.store().currentProfileId(), std::optional<qint64>(profile->id));
        EXPECT_EQ(rig.key(QStringLiteral("auth.managed_profile.%1").arg(profile->id)),
                  std::optional<QString>("zone1"));
        // A format the core refuses ends each import at its first attempt.
        const QString text = logText(log);
        EXPECT_EQ(text.count(QStringLiteral("[AUTH] importing subscription ")),
                  text.count(QStringLiteral("[AUTH] subscription import matrix ")));
        EXPECT_FALSE(
            rig.app.state().read(state::isUpdatingProvider(ProfileExtension::updatingKey(*profile))));
    }
}

TEST_F(ManagedAccount, AFailedUpdateIsToldInTheInterfaceLanguage) {
    AccountRig rig;
    const std::optional<Profile> profile = rig.signIn();
    ASSERT_TRUE(profile.has_value());
    const QByteArray good = fileBytes(rig.file(profile->id));
    ScopedLanguage chinese("zh_CN");
    // The client's own reason and the kept profile's sentence; a panel's own words stay as they are,
    // after them.
    const struct {
        const char* subscription;
        QString shown;
    } cases[] = {
        {"gone", QStringLiteral("已保留上次可用的配置。服务器返回：HTTP 404 Not Found")},
        {"html", QStringLiteral("订阅服务器返回了网页而不是订阅。已保留上次可用的配置。")},
        {"expired",
         QStringLiteral("已保留上次可用的配置。服务器返回：HTTP 403 Forbidden: subscription expired")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.subscription);
        rig.setSwitches(Json{{"subscription", c.subscription}});
        const auto dialogsBefore = rig.app.ui.dialogs.size();
        EXPECT_EQ(runTask(rig.app.controller().syncProfile(profile->id), 60s), std::optional<bool>(false));
        ASSERT_TRUE(waitUntil([&] { return rig.app.ui.dialogs.size() > dialogsBefore; }, 5s));
        EXPECT_EQ(rig.app.ui.dialogs.back().message, c.shown);
        EXPECT_EQ(fileBytes(rig.file(profile->id)), good);
    }
}

TEST_F(ManagedAccount, UpdateAllTellsAFailedDownloadByItsStatusOrItsTransportOnce) {
    AccountRig rig;
    const std::optional<Profile> profile = rig.signIn();
    ASSERT_TRUE(profile.has_value());
    const QByteArray good = fileBytes(rig.file(profile->id));
    // Another program where the subscription was: its error page, a refusal in JSON, or nothing
    // listening at all.
    const QByteArray errorPage = "<!DOCTYPE HTML>\n<html lang=\"en\">\n    <head>\n"
                                 "        <title>Error response</title>\n    </head>\n";
    ScriptedHttpServer other;
    other.answer("/page", {502, {{"Content-Type", "text/html;charset=utf-8"}}, errorPage});
    other.answer("/missing", {404, {{"Content-Type", "text/html;charset=utf-8"}}, errorPage});
    other.answer("/token", {403, {{"Content-Type", "application/json"}}, R"({"message":"token is error"})"});
    // Answers that are no profile at all, though the status says all is well.
    other.answer("/refusal",
                 {200, {{"Content-Type", "application/json"}}, R"({"message":"token is error"})"});
    other.answer("/nothing", {200, {{"Content-Type", "application/json"}}, R"({"data":null})"});
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const QString refused = QStringLiteral("http://127.0.0.1:%1/sub").arg(closed.serverPort());
    closed.close();
    const struct {
        const char* language;
        QString url;
        QString shown;
    } cases[] = {
        {"en", other.url(QStringLiteral("/page")),
         QStringLiteral("The last working profile was kept. The server answered: HTTP 502 Bad Gateway")},
        {"en", other.url(QStringLiteral("/missing")),
         QStringLiteral("The last working profile was kept. The server answered: HTTP 404 Not Found")},
        {"en", other.url(QStringLiteral("/token")),
         QStringLiteral(
             "The last working profile was kept. The server answered: HTTP 403 Forbidden: token is error")},
        {"en", refused,
         QStringLiteral("The server refused the connection. The last working profile was kept.")},
        {"ru", refused, QStringLiteral("Сервер отклонил подключение. Оставлен последний рабочий профиль.")},
        {"ru", other.url(QStringLiteral("/page")),
         QStringLiteral("Оставлен последний рабочий профиль. Ответ сервера: HTTP 502 Bad Gateway")},
        {"en", other.url(QStringLiteral("/refusal")),
         QStringLiteral("The last working profile was kept. The server's answer is not a profile. "
                        "The server answered: token is error")},
        {"en", other.url(QStringLiteral("/nothing")),
         QStringLiteral("The server's answer is not a profile. The last working profile was kept.")},
        {"ru", other.url(QStringLiteral("/refusal")),
         QStringLiteral("Оставлен последний рабочий профиль. Ответ сервера не является профилем. "
                        "Ответ сервера: token is error")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.toStdString() + " " + c.language);
        ScopedLanguage language(c.language);
        // The pass updates the profile as stored: its address is stored first.
        rig.app.store().putProfile(rig.managedProfile()->copyWith({.url = c.url}));
        const auto failures = runTask(rig.app.controller().updateProfiles({*rig.managedProfile()}), 60s);
        ASSERT_TRUE(failures.has_value());
        ASSERT_EQ(failures->size(), 1);
        EXPECT_EQ(failures->front().message, c.shown);
        EXPECT_EQ(fileBytes(rig.file(profile->id)), good);
    }
}

// The managed profile's sync keeps what the user changed while its new text was being checked: the
// sync brings the text, its time and the subscription's figures, and the interval and automatic
// updates stay as the user set them.
TEST_F(ManagedAccount, AnEditMadeWhileTheManagedProfileSyncsStands) {
    AccountRig rig;
    const std::optional<Profile> profile = rig.signIn();
    ASSERT_TRUE(profile.has_value());
    AppController& c = rig.app.controller();
    // Updated a day ago, as far as the list knows: the sync's own time is told apart from it even
    // when the database keeps whole seconds.
    const QDateTime dayAgo = QDateTime::currentDateTime().addDays(-1);
    rig.app.store().putProfile(profile->copyWith({.lastUpdateDate = std::optional<QDateTime>(dayAgo)}));
    // The core's check of the downloaded text waits until the test lets it go (the rig puts the
    // hooks back at its end).
    auto checking = std::make_shared<bool>(false);
    Gate letGo;
    const auto validate = profileFileHooks().validate;
    profileFileHooks().validate = [checking, letGo, validate](QString path) {
        return [](std::shared_ptr<bool> flag, Gate gate,
                  std::function<QCoro::Task<std::optional<QString>>(QString)> check,
                  QString file) -> QCoro::Task<std::optional<QString>> {
            *flag = true;
            co_await gate.wait();
            co_return co_await check(std::move(file));
        }(checking, letGo, validate, std::move(path));
    };
    QCoro::Task<ProfileSyncResult> sync = c.updateProfile(*rig.managedProfile(), true);
    ASSERT_TRUE(waitUntil([&] { return *checking; }, 30s));
    const Profile before = *rig.managedProfile();
    const Profile edited = before.copyWith(
        {.autoUpdateDuration = std::chrono::microseconds(std::chrono::minutes(60)), .autoUpdate = false});
    ASSERT_TRUE(runTask(c.saveProfileEdit(before, edited, std::nullopt)).value_or(false));
    letGo.open();
    const std::optional<ProfileSyncResult> result = runTask(std::move(sync), 60s);
    ASSERT_TRUE(result.has_value());
    const std::optional<Profile> after = rig.managedProfile();
    ASSERT_TRUE(after.has_value());
    ASSERT_TRUE(after->lastUpdateDate.has_value());
    EXPECT_GT(*after->lastUpdateDate, dayAgo.addSecs(3600));
    EXPECT_EQ(after->autoUpdateDuration, std::chrono::microseconds(std::chrono::minutes(60)));
    EXPECT_FALSE(after->autoUpdate);
    EXPECT_TRUE(waitUntil([&] {
        for (const Profile& row : rig.stored()) {
            if (row.id == after->id) {
                return row.autoUpdateDuration == after->autoUpdateDuration && !row.autoUpdate;
            }
        }
        return false;
    }));
}

// "Update all" on a disk with no room left for the managed profile's new text: the user is told which
// profile (by its label, as the list shows it, never by its file's numbered name), that its update was
// not saved and why, and that its last working version stays; and so it does.
TEST_F(ManagedAccount, UpdateAllOnAFullDiskNamesTheManagedProfile) {
    AccountRig rig;
    const std::optional<Profile> profile = rig.signIn();
    ASSERT_TRUE(profile.has_value());
    const QByteArray good = fileBytes(rig.file(profile->id));
    const QString label = authManagedLabel(AuthSite::zone1);
    const struct {
        const char* language;
        QString told;
    } cases[] = {
        {"en",
         QStringLiteral("The update of the profile “%1” could not be saved. There is no room left on the "
                        "disk. The last working version is kept.")
             .arg(label)},
        {"zh_CN",
         QStringLiteral("无法保存配置“%1”的更新。磁盘已没有剩余空间。上次可用的版本仍然保留。").arg(label)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        ScopedLanguage language(c.language);
        std::optional<QList<UpdatingMessage>> failures;
        {
            const QString folder = QFileInfo(rig.file(profile->id)).absolutePath();
            FullDisk disk(folder, 64 * 1024);
            if (!disk.mounted()) {
                GTEST_SKIP() << "a full disk needs a file system of its own (root)";
            }
            // What room there is goes to another file first.
            QFile filler(folder + QStringLiteral("/filler"));
            ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
            while (filler.write(QByteArray(4096, 'f')) == 4096 && filler.flush()) {
            }
            filler.close();
            failures = runTask(rig.app.controller().updateProfiles({*rig.managedProfile()}), 60s);
        }
        ASSERT_TRUE(failures.has_value());
        ASSERT_EQ(failures->size(), 1);
        EXPECT_EQ(failures->front().label, label);
        EXPECT_EQ(failures->front().message, c.told);
        EXPECT_FALSE(failures->front().message.contains(QStringLiteral(".yaml")));
        EXPECT_EQ(fileBytes(rig.file(profile->id)), good);
        // (The database keeps whole seconds.)
        EXPECT_EQ(rig.managedProfile()->lastUpdateDate->toSecsSinceEpoch(),
                  profile->lastUpdateDate->toSecsSinceEpoch());
    }
}

TEST_F(ManagedAccount, AnImportReusesTheZonesRecordedProfileBeforeALookAlike) {
    AppRig rig;
    ASSERT_TRUE(runTask(rig.root->startUp(), 30s));
    const QString label = authManagedLabel(AuthSite::zone1);
    auto make = [&](qint64 id, const QString& name, const QString& url) {
        Profile p;
        p.id = id;
        p.label = name;
        p.url = url;
        rig.store().putProfile(p);
        writeFile(rig.home.file(QStringLiteral("profiles/%1.yaml").arg(id)), "proxies: []\n");
    };
    make(1, label + QStringLiteral(" (copy)"),
         QStringLiteral("https://user.example/a"));                                 // looks like zone 1's
    make(2, QStringLiteral("Zone two"), QStringLiteral("https://other.example/b")); // recorded to zone 2
    make(3, QStringLiteral("Old"), QStringLiteral("https://old.example/c"));        // recorded to zone 1
    make(4, label, QStringLiteral("https://other.example/d"));                      // zone 2's, by its record
    managed::ManagedProfileState records(rig.preferences->store());
    records.saveManagedProfile(2, QStringLiteral("zone2"));
    records.saveManagedProfile(3, QStringLiteral("zone1"));
    records.saveManagedProfile(4, QStringLiteral("zone2"));

    const QByteArray plan =
        "proxies:\n  - {name: n, type: socks5, server: 127.0.0.1, port: 1}\n"
        "proxy-groups:\n  - {name: Proxy, type: select, proxies: [n]}\nrules:\n  - MATCH,Proxy\n";
    const auto stored = runTask(rig.controller().importProfileFromSubscriptionBytes(
        plan, std::nullopt, label, QStringLiteral("zone1"), SubscriptionInfo{0, 0, 1, 0},
        QStringLiteral("https://panel.example/sub?token=t")));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->id, 3);
    // The look-alike and zone 2's profiles keep their content, labels and records.
    for (qint64 id : {1, 2, 4}) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(rig.store().profile(id).has_value());
        EXPECT_EQ(fileBytes(rig.home.file(QStringLiteral("profiles/%1.yaml").arg(id))),
                  QByteArray("proxies: []\n"));
    }
    EXPECT_EQ(rig.store().profile(1)->label, label + QStringLiteral(" (copy)"));
    EXPECT_EQ(records.managedSiteForProfileId(4), std::optional<QString>("zone2"));
    EXPECT_EQ(records.managedSiteForProfileId(3), std::optional<QString>("zone1"));
}

TEST_F(ManagedAccount, AnImportNeverTakesOverAProfileByItsName) {
    // No zone records a profile yet; the user's own profile carries the zone's exact label (an
    // install link's server named its file so).
    AppRig rig;
    ASSERT_TRUE(runTask(rig.root->startUp(), 30s));
    const QString label = authManagedLabel(AuthSite::zone1);
    Profile mine;
    mine.id = 1;
    mine.label = label;
    mine.url = QStringLiteral("http://127.0.0.1:8000/m/official");
    rig.store().putProfile(mine);
    const QString mineFile = rig.home.file(QStringLiteral("profiles/1.yaml"));
    writeFile(mineFile, "proxies: []\n");
    ASSERT_EQ(rig.controller().managedZoneForProfile(mine), std::nullopt);

    const QByteArray plan =
        "proxies:\n  - {name: n, type: socks5, server: 127.0.0.1, port: 1}\n"
        "proxy-groups:\n  - {name: Proxy, type: select, proxies: [n]}\nrules:\n  - MATCH,Proxy\n";
    const QString url = QStringLiteral("https://panel.example/sub?token=t");
    const auto stored = runTask(rig.controller().importProfileFromSubscriptionBytes(
        plan, std::nullopt, label, QStringLiteral("zone1"), SubscriptionInfo{0, 0, 1, 0}, url));
    ASSERT_TRUE(stored.has_value());
    EXPECT_NE(stored->id, 1);
    EXPECT_EQ(stored->url, url);
    // The user's profile keeps its address, content and (no) record.
    ASSERT_TRUE(rig.store().profile(1).has_value());
    EXPECT_EQ(rig.store().profile(1)->url, mine.url);
    EXPECT_EQ(fileBytes(mineFile), QByteArray("proxies: []\n"));
    managed::ManagedProfileState records(rig.preferences->store());
    EXPECT_FALSE(records.managedSiteForProfileId(1).has_value());
    EXPECT_EQ(records.managedSiteForProfileId(stored->id), std::optional<QString>("zone1"));
}

TEST_F(ManagedAccount, NothingTheClientWritesIsReadableByOtherUsers) {
    AccountRig rig;
    const std::optional<Profile> profile = rig.signIn();
    ASSERT_TRUE(profile.has_value());
    AppController& c = rig.app.controller();
    // A script beside the profile, a backup saved and restored again.
    const Script script = Script::create(QStringLiteral("tweak"))
                              .save(appPath().scriptsDirPath(), "function main(c) { return c; }");
    state::Scripts{rig.app.state()}.put(script);
    const QString saved = rig.app.home.file(QStringLiteral("elsewhere/backup.zip"));
    QDir().mkpath(QFileInfo(saved).path());
    rig.app.desktop.saveTarget = saved;
    ASSERT_EQ(runTask(c.backupToFile(), 30s), std::optional<bool>(true));
    ASSERT_TRUE(runTask(c.restoreFromFile(saved, RestoreOption::all), 30s));
    ASSERT_TRUE(waitUntil([&] { return rig.app.configYaml().contains(QStringLiteral("Demo node A")); }, 10s));

    // The shipped geo data the core reads are public copies, and the test home's own folders (the
    // desktop's folders, the user's choice of where to save) are not the client's; everything else
    // is the owner's alone.
    auto notTheClients = [](const QString& relative) {
        static const QStringList names = {"GEOIP.metadb", "GEOIP.dat", "GEOSITE.dat", "ASN.mmdb",
                                          "config",       "data",      "cache",       "elsewhere"};
        return names.contains(relative);
    };
    EXPECT_EQ(readableByOthers(appPath().homeDirPath(), notTheClients), QStringList());
    EXPECT_EQ(readableByOthers(privateTempDir()), QStringList());
    EXPECT_EQ(fileMode(appPath().databasePath()), 0600);
}

TEST_F(ManagedAccount, AnEndlessSubscriptionEndsTheAccountSyncAtItsFirstCutAndIsToldSo) {
    AccountRig rig;
    const std::optional<Profile> profile = rig.signIn();
    ASSERT_TRUE(profile.has_value());
    const QByteArray good = fileBytes(rig.file(profile->id));
    // The profile's subscription URL, which the account names too, now answers without end.
    StreamingHttpServer endless(StreamingHttpServer::Mode::endless);
    const QString url = endless.url(QStringLiteral("/api/v1/client/subscribe?token=t"));
    rig.setSwitches(Json{{"subscribe-url", url.toStdString()}});
    Profile cut = *profile;
    cut.url = url;
    const int panelDownloads = rig.count(QStringLiteral("GET /api/v1/client/subscribe"));
    const auto dialogsBefore = rig.app.ui.dialogs.size();

    const auto result = runTask(rig.app.controller().syncAccountSubscription(cut), 60s);
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->has_value());
    // One download, cut at the limit; no other route, configuration or URL after it.
    EXPECT_EQ(endless.requests(), 1);
    EXPECT_EQ(rig.count(QStringLiteral("GET /api/v1/client/subscribe")), panelDownloads);
    // The final dialog tells that failure in the client's words, and the profile stays.
    ASSERT_GT(rig.app.ui.dialogs.size(), dialogsBefore);
    EXPECT_EQ(rig.app.ui.dialogs.back().message,
              appLocalizations().downloadTooLarge() + QLatin1Char(' ') +
                  appLocalizations().text(QString::fromLatin1(auth::kKeptProfile.key)));
    EXPECT_EQ(fileBytes(rig.file(profile->id)), good);
}

TEST_F(ManagedAccount, SigningOutEndsTheAccountSyncInFlightAndNothingOfItIsShown) {
    AccountRig rig;
    // The panel holds its answer to one path for ten minutes: only the sign-out can end the sync.
    const struct {
        const char* name;
        const char* slowPath;
        bool withoutUrl; // straight to the account step
    } cases[] = {
        {"the subscription download", "client/subscribe", false},
        {"the account's subscription payload", "user/getSubscribe", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rig.setSwitches(Json{{"delay-ms", nullptr}, {"only", nullptr}});
        const std::optional<Profile> profile = rig.signIn();
        ASSERT_TRUE(profile.has_value());
        // The sync after the sign-in has ended (it makes the zone's profile current at its end).
        ASSERT_TRUE(waitUntil(
            [&] { return rig.app.store().currentProfileId() == std::optional<qint64>(profile->id); }));
        const QByteArray good = fileBytes(rig.file(profile->id));
        rig.setSwitches(Json{{"delay-ms", 600000}, {"only", c.slowPath}});
        Profile synced = *profile;
        if (c.withoutUrl) {
            synced.url.clear();
        }
        const QString slowRequest = QStringLiteral("GET /api/v1/") + QString::fromLatin1(c.slowPath);
        const int asked = rig.count(slowRequest);
        const auto dialogsBefore = rig.app.ui.dialogs.size();

        auto sync = rig.app.controller().syncAccountSubscription(synced);
        ASSERT_TRUE(waitUntil([&] { return rig.count(slowRequest) > asked; }, 30s));
        const QByteArray requestsAtSignOut = fileBytes(rig.requestLog);
        rig.app.controller().signOutAccount();
        const auto result = runTask(std::move(sync), 60s);
        ASSERT_TRUE(result.has_value());
        EXPECT_FALSE(result->has_value());
        // Nothing of it is told over the sign-in stage, nothing more was asked of the panel, and
        // nothing was stored.
        EXPECT_EQ(rig.app.ui.dialogs.size(), dialogsBefore);
        EXPECT_EQ(fileBytes(rig.requestLog), requestsAtSignOut);
        EXPECT_EQ(fileBytes(rig.file(profile->id)), good);
        EXPECT_FALSE(
            rig.app.state().read(state::isUpdatingProvider(ProfileExtension::updatingKey(*profile))));
    }
}

TEST_F(ManagedAccount, ACustomRuleSourceThatFailsFailsTheSetupAndNoCopyOfItIsUsed) {
    AccountRig rig(QStringLiteral("127.0.0.1"), {}, /*ruleOverride=*/true);
    std::optional<SubscriptionServer> source(std::in_place);
    source->set(QStringLiteral("rules"),
                {"DOMAIN-SUFFIX,fresh.example,DIRECT\nDOMAIN,tracker.example,REJECT\n", {}});
    const QString url = source->url(QStringLiteral("rules"));
    const std::optional<Profile> profile = rig.signIn();
    ASSERT_TRUE(profile.has_value());
    ShownNotices shown(rig.app.root->messages());
    const QStringList& notices = shown.texts;

    // The zone's custom source is saved; the profile is set up with its rules.
    KeyValueStore* store = rig.app.preferences->store();
    store->setString(auth::selectedRuleModeKey(AuthSite::zone1), QStringLiteral("custom"));
    store->setString(auth::customRuleUrlKey(AuthSite::zone1), url);
    ASSERT_TRUE(runTask(rig.app.controller().applyProfile(true), 30s));
    ASSERT_TRUE(rig.app.configYaml().contains(QStringLiteral("fresh.example")))
        << rig.app.configYaml().toStdString();

    // A copy of the source's answer as an earlier version kept it: never read.
    const QByteArray digest = QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha256).toHex();
    writeFile(rig.app.home.file(QStringLiteral("rule-sources/%1.txt").arg(QString::fromLatin1(digest))),
              "DOMAIN,stale.example,REJECT\n");
    // The source's server stops, and the client sets the profile up again as it does at start.
    source.reset();
    ASSERT_TRUE(runTask(rig.app.controller().applyProfile(true), 30s));
    EXPECT_TRUE(waitUntil([&] {
        return std::any_of(notices.begin(), notices.end(), [](const QString& text) {
            return text.startsWith(QStringLiteral("Unable to load the rule override source."));
        });
    })) << notices.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(rig.app.configYaml().contains(QStringLiteral("stale.example")));
}
