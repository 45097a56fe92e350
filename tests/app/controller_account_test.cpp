// The controller's part of the service account on the stand-in core: the rule override of a managed
// profile end to end into config.yaml, the update check with its dialog (a fake opener records what
// would reach the browser), and the browser links, which open only as web addresses.

#include <QTcpSocket>

#include "../auth/auth_test_support.h"
#include "app/account_hooks.h"
#include "app/detached.h"
#include "app_test_support.h"
#include "auth/session_state.h"
#include "bridge/http/request.h"
#include "common/text.h"
#include "state/containers/settings.h"

using namespace varnel;
using namespace varnel::test;
using namespace std::chrono_literals;

namespace {

class ControllerAccountTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!standinCoreBuilt()) {
            GTEST_SKIP() << "stand-in core not built";
        }
    }
    void TearDown() override { installUpdateCheckHooks(); }
    ScopedTimings timingsScope{fastAppTimings()};
};

// The rules of a written config.yaml, in order.
QStringList writtenRules(const QString& yaml) {
    QStringList rules;
    const qsizetype start = yaml.indexOf(QStringLiteral("\nrules:\n"));
    if (start < 0) {
        return rules;
    }
    for (const QString& line : yaml.mid(start + 8).split(QLatin1Char('\n'))) {
        if (!line.startsWith(QLatin1String("  - "))) {
            break;
        }
        QString rule = line.mid(4).trimmed();
        if (rule.startsWith(QLatin1Char('"')) && rule.endsWith(QLatin1Char('"'))) {
            rule = rule.mid(1, rule.size() - 2);
        }
        rules.append(rule);
    }
    return rules;
}

const char* kManagedProfile = R"(proxies: []
proxy-groups:
  - name: Proxy
    type: select
    proxies: [DIRECT]
  - name: OpenAI
    type: select
    proxies: [Proxy, DIRECT]
rules:
  - DOMAIN-SUFFIX,local,DIRECT
  - MATCH,Proxy
)";

// What the update lookup was asked, and what it answers.
struct FakeUpdateLookup {
    QList<bool> asked;
    std::optional<Json> manifest;

    void install() {
        request().setUpdateHooks(Request::UpdateHooks{
            .supportsAppUpdate = [] { return true; },
            .loadManifest = [this](bool allowBackendLookup) -> QCoro::Task<std::optional<Json>> {
                asked.append(allowBackendLookup);
                co_return manifest;
            },
            .hasNewerVersion = [](const Json&, const QString&) { return true; },
        });
    }
};

AuthUpdateManifest update(const char* version, const char* url, const char* notes) {
    return AuthUpdateManifest{.latestVersion = QString::fromUtf8(version),
                              .downloadUrl = QString::fromUtf8(url),
                              .releaseNotes = QString::fromUtf8(notes)};
}

void signIn(AppRig& rig, bool signedIn) {
    rig.state().set(authSessionProvider, state::AsyncValue<AuthSessionState>::data(
                                             AuthSessionState{.draft = {}, .isAuthenticated = signedIn}));
}

} // namespace

TEST_F(ControllerAccountTest, BlacklistOnAManagedProfileEndsWithMatchDirect) {
    // The rule override as the client installs it, over this rig's settings store.
    auto store = std::make_shared<KeyValueStore*>(nullptr);
    AppRig rig([store](SetupHooks& hooks) {
        hooks.applyManagedRuleOverride =
            managedRuleOverrideHook(AuthRuleOverrideOptions{.store = [store] { return *store; }});
    });
    *store = rig.preferences->store();
    rig.writeProfile(QString::fromUtf8(kManagedProfile));
    managed::ManagedProfileState(rig.preferences->store())
        .saveManagedProfile(kProfileId, QStringLiteral("zone1"));
    rig.preferences->store()->setString(QStringLiteral("auth.rule_mode.selected.zone1"),
                                        QStringLiteral("blacklist"));

    ASSERT_TRUE(runTask(rig.root->startUp(), 30s));
    const QStringList rules = writtenRules(rig.configYaml());
    ASSERT_EQ(rules.size(), 17) << rig.configYaml().toStdString();
    EXPECT_EQ(rules[0], QStringLiteral("GEOSITE,private,DIRECT"));
    EXPECT_EQ(rules[4], QStringLiteral("GEOSITE,openai,OpenAI"));
    EXPECT_EQ(rules[14], QStringLiteral("GEOSITE,geolocation-!cn,Proxy"));
    EXPECT_EQ(rules[15], QStringLiteral("DOMAIN-SUFFIX,local,DIRECT"));
    EXPECT_EQ(rules[16], QStringLiteral("MATCH,DIRECT"));

    // The managed-rule section switches to whitelist: stored, then the current profile is set up again.
    runTask(rig.controller().saveRuleOverrideSelection(kProfileId, AuthRuleMode::whitelist, QString()));
    EXPECT_EQ(rig.preferences->store()->getString(QStringLiteral("auth.rule_mode.selected.zone1")),
              QStringLiteral("whitelist"));
    EXPECT_TRUE(waitUntil(
        [&] { return writtenRules(rig.configYaml()).value(16) == QLatin1String("MATCH,Proxy"); }, 10s))
        << rig.configYaml().toStdString();
    const auto selection = runTask(rig.controller().loadRuleOverrideSelection(kProfileId));
    ASSERT_TRUE(selection && *selection);
    EXPECT_EQ((*selection)->mode, AuthRuleMode::whitelist);

    // Original: the profile's own rules as they are.
    runTask(rig.controller().saveRuleOverrideSelection(kProfileId, AuthRuleMode::original, QString()));
    EXPECT_TRUE(waitUntil(
        [&] {
            return writtenRules(rig.configYaml()) ==
                   QStringList({QStringLiteral("DOMAIN-SUFFIX,local,DIRECT"), QStringLiteral("MATCH,Proxy")});
        },
        10s))
        << rig.configYaml().toStdString();

    // A profile no zone keeps cannot have a choice.
    managed::ManagedProfileState(rig.preferences->store()).deleteManagedProfile(kProfileId);
    EXPECT_ANY_THROW(
        runTask(rig.controller().saveRuleOverrideSelection(kProfileId, AuthRuleMode::blacklist, QString())));
}

TEST_F(ControllerAccountTest, UpdateDialogFlow) {
    AppRig rig;
    struct Case {
        const char* name;
        bool isUser;
        std::optional<bool> answer;
        bool opened;
        bool autoCheckAfter;
        const char* cancelText;
    };
    const Case cases[] = {
        {"automatic, go to download", false, true, true, true, "Don't remind again"},
        {"automatic, don't remind again", false, false, false, false, "Don't remind again"},
        {"automatic, dismissed", false, std::nullopt, false, true, "Don't remind again"},
        {"asked by the user, cancelled", true, false, false, true, "Cancel"},
        {"asked by the user, go to download", true, true, true, true, "Cancel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig.seedConfig(rig.store().config().copyWith(
            {.appSettingProps = rig.store().config().appSettingProps.copyWith({.autoCheckUpdate = true})}));
        const AppSettingProps before = rig.store().config().appSettingProps;
        rig.ui.dialogs.clear();
        rig.ui.opened.clear();
        rig.ui.answer = c.answer;
        runTask(rig.controller().checkUpdateResultHandle(update(" 2.1.0+45 ",
                                                                " https://d.example/varnel-2.1.0.exe ",
                                                                "## 2.1.0\n- faster start\n-   fixes\n- \n"),
                                                         c.isUser));
        ASSERT_EQ(rig.ui.dialogs.size(), 1u);
        const MessageDialog& dialog = rig.ui.dialogs.front();
        EXPECT_EQ(dialog.title, QStringLiteral("Discover the new version"));
        EXPECT_EQ(dialog.confirmText, QStringLiteral("Go to download"));
        EXPECT_EQ(dialog.cancelText, QString::fromUtf8(c.cancelText));
        EXPECT_EQ(dialog.message, QStringLiteral("2.1.0 Build 45 \n\n- faster start \n- fixes \n"));
        ASSERT_EQ(dialog.styledMessage.size(), 2);
        EXPECT_EQ(dialog.styledMessage[0].text, QStringLiteral("2.1.0 Build 45 \n"));
        EXPECT_EQ(dialog.styledMessage[0].style, MessageTextStyle::headlineSmall);
        EXPECT_EQ(dialog.styledMessage[1].style, MessageTextStyle::bodyMedium);
        EXPECT_EQ(rig.ui.opened,
                  c.opened ? std::vector<QUrl>{QUrl(QStringLiteral("https://d.example/varnel-2.1.0.exe"))}
                           : std::vector<QUrl>{});
        EXPECT_EQ(rig.store().config().appSettingProps.autoCheckUpdate, c.autoCheckAfter);
        // Turning automatic checks off changes nothing else of the settings.
        EXPECT_EQ(rig.store().config().appSettingProps.copyWith({.autoCheckUpdate = true}), before);
    }

    struct Shape {
        const char* version;
        const char* notes;
        const char* message;
    };
    const Shape shapes[] = {{"2.1.0", "Just text, no list", "2.1.0 \n"},
                            {"2.1.0+", "  ", "2.1.0 \n"},
                            {"", "- one", " \n\n- one \n"},
                            // The provider's words never turn the text after them around.
                            {"2.1.0\xe2\x80\xae",
                             "- Plan \xe2\x80\xae"
                             "exe.gnp\n- \xe2\x81\xa7later",
                             "2.1.0 \n\n- Plan exe.gnp \n- later \n"}};
    for (const Shape& s : shapes) {
        SCOPED_TRACE(s.version);
        rig.ui.dialogs.clear();
        rig.ui.answer = std::nullopt;
        runTask(
            rig.controller().checkUpdateResultHandle(update(s.version, "https://d.example", s.notes), true));
        ASSERT_EQ(rig.ui.dialogs.size(), 1u);
        EXPECT_EQ(rig.ui.dialogs.front().message, QString::fromUtf8(s.message));
    }

    // A release body of many thousands of notes stays two pieces of text, of the notes' start: what a
    // passage from outside keeps, cut short with "…".
    rig.ui.dialogs.clear();
    runTask(rig.controller().checkUpdateResultHandle(
        update("2.2.0", "https://d.example", QStringLiteral("- note\n").repeated(50000).toUtf8().constData()),
        true));
    ASSERT_EQ(rig.ui.dialogs.size(), 1u);
    EXPECT_EQ(rig.ui.dialogs.front().styledMessage.size(), 2);
    EXPECT_EQ(rig.ui.dialogs.front().message.count(QStringLiteral("- note \n")), kOutsidePassageLength / 7);
    EXPECT_TRUE(rig.ui.dialogs.front().message.endsWith(QChar(0x2026) + QStringLiteral(" \n")));

    // A download address that is no web page is never handed to the browser.
    rig.ui.opened.clear();
    rig.ui.answer = true;
    runTask(rig.controller().checkUpdateResultHandle(update("3.0", "file:///etc/passwd", ""), true));
    EXPECT_TRUE(rig.ui.opened.empty());

    // No newer version: the user hears so, an automatic check stays silent.
    rig.ui.dialogs.clear();
    runTask(rig.controller().checkUpdateResultHandle(std::nullopt, false));
    spin(50ms);
    EXPECT_TRUE(rig.ui.dialogs.empty());
    runTask(rig.controller().checkUpdateResultHandle(std::nullopt, true));
    EXPECT_TRUE(waitUntil([&] { return !rig.ui.dialogs.empty(); }, 10s));
    EXPECT_EQ(rig.ui.dialogs.front().title, QStringLiteral("Check for updates"));
    EXPECT_EQ(rig.ui.dialogs.front().message,
              QStringLiteral("The current application is already the latest version"));
}

TEST_F(ControllerAccountTest, AutomaticCheckRunsOnlyForASignedInUser) {
    AppRig rig;
    FakeUpdateLookup lookup;
    lookup.install();
    lookup.manifest = update("9.0.0", "https://d.example/9.exe", "- new").toJson();
    rig.ui.answer = std::nullopt;

    signIn(rig, false);
    QStringList logged;
    commonPrint().setSink(
        CommonPrint::Sink([&logged](LogLevel, const QString& line) { logged.append(line); }));
    runTask(rig.controller().autoCheckUpdate());
    commonPrint().clearSink();
    EXPECT_TRUE(lookup.asked.isEmpty());
    EXPECT_TRUE(logged.join(QLatin1Char('\n'))
                    .contains(QStringLiteral("[AUTH] skip automatic update check before login")));
    EXPECT_TRUE(rig.ui.dialogs.empty());

    signIn(rig, true);
    runTask(rig.controller().autoCheckUpdate());
    EXPECT_EQ(lookup.asked, QList<bool>{false});
    ASSERT_EQ(rig.ui.dialogs.size(), 1u);
    EXPECT_EQ(rig.ui.dialogs.front().cancelText, QStringLiteral("Don't remind again"));

    // Switched off: no lookup at all.
    rig.ui.answer = false;
    runTask(rig.controller().autoCheckUpdate());
    EXPECT_FALSE(rig.store().config().appSettingProps.autoCheckUpdate);
    runTask(rig.controller().autoCheckUpdate());
    EXPECT_EQ(lookup.asked.size(), 2);

    // The user's own check asks the panel too and never offers "Don't remind again".
    rig.ui.dialogs.clear();
    runTask(rig.controller().checkUpdate());
    EXPECT_EQ(lookup.asked.last(), true);
    ASSERT_EQ(rig.ui.dialogs.size(), 1u);
    EXPECT_EQ(rig.ui.dialogs.front().cancelText, QStringLiteral("Cancel"));
}

TEST_F(ControllerAccountTest, TheCheckIsArmedAtAttachOnlyWhileAutomaticChecksAreOn) {
    for (bool enabled : {true, false}) {
        SCOPED_TRACE(enabled);
        Timings t = fastAppTimings();
        t.updateCheckDelay = 300ms;
        ScopedTimings quick(t);
        AppRig rig;
        FakeUpdateLookup lookup;
        lookup.manifest = update("9.0.0", "https://d.example/9.exe", "").toJson();
        rig.seedConfig(rig.store().config().copyWith(
            {.appSettingProps =
                 rig.store().config().appSettingProps.copyWith({.autoCheckUpdate = enabled})}));
        signIn(rig, true);
        lookup.install();
        ASSERT_TRUE(runTask(rig.root->startUp(), 30s));
        // Switching it on after start-up arms nothing until the next start.
        rig.store().setConfig(rig.store().config().copyWith(
            {.appSettingProps = rig.store().config().appSettingProps.copyWith({.autoCheckUpdate = true})}));
        // Switched on, the check comes however long a busy machine takes; off, none comes within
        // the time an armed check would take.
        const bool asked = waitUntil([&] { return !lookup.asked.isEmpty(); }, enabled ? 20000ms : 1500ms);
        EXPECT_EQ(asked, enabled);
        if (enabled) {
            EXPECT_EQ(lookup.asked, QList<bool>{false});
            EXPECT_TRUE(waitUntil([&] { return !rig.ui.dialogs.empty(); }, 10s));
        }
    }
}

TEST_F(ControllerAccountTest, BrowserLinksOpenOnlyAsWebAddresses) {
    AppRig rig;
    struct Case {
        const char* url;
        bool opened;
    };
    const Case cases[] = {
        {"https://panel.example/#/plan", true},
        {" http://panel.example/help ", true},
        {"HTTPS://Panel.Example/x", true},
        {"javascript:alert(1)", false},
        {"file:///C:/Windows/System32/calc.exe", false},
        {"ms-settings:network", false},
        {"mailto:help@panel.example", false},
        {"https://", false},
        {"//panel.example/x", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        rig.ui.opened.clear();
        EXPECT_EQ(rig.controller().openWebUrl(QString::fromUtf8(c.url)), c.opened);
        EXPECT_EQ(rig.ui.opened.size(), c.opened ? 1u : 0u);
    }
    // Announcement details and support pages go the same way.
    rig.ui.opened.clear();
    EXPECT_FALSE(rig.controller().openAnnouncementDetails(
        AuthAnnouncement{.url = QStringLiteral("data:text/html,x")}));
    EXPECT_TRUE(rig.controller().openAnnouncementDetails(
        AuthAnnouncement{.url = QStringLiteral("https://n.example")}));
    EXPECT_EQ(runTask(rig.controller().openSupportPage(QStringLiteral("https://s.example/#/ticket"))), true);
    EXPECT_EQ(runTask(rig.controller().openSupportPage(QStringLiteral("file:///x#/ticket"))), false);
    ASSERT_EQ(rig.ui.opened.size(), 2u);
    EXPECT_EQ(rig.ui.opened.back(), QUrl(QStringLiteral("https://s.example/#/ticket?open_chat=1")));
    // A blank invite link copies nothing.
    EXPECT_EQ(runTask(rig.controller().copyInviteLink(QStringLiteral("  "))), QString());
    EXPECT_TRUE(rig.ui.copied.empty());

    // With no panel to ask, the zone's own invite link stands in: copied only as a web address.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString nowhere = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
    closed.close();
    AuthBuiltinValues values = authBuildSettings();
    values.primaryConfigUrl = nowhere + QStringLiteral("/remote-config.json");
    values.fallbackConfigUrl = QString();
    values.zone1 = {nowhere, QString(), nowhere + QStringLiteral("/web")};
    values.zone2 = values.zone1;
    values.bootstrapProxies = {};
    ScopedBuiltinValues builtins(values);
    EXPECT_EQ(runTask(rig.controller().copyInviteLink(QStringLiteral("smb://evil/share?code=abc1234")), 30s),
              QString());
    EXPECT_TRUE(rig.ui.copied.empty());
    const QString web = QStringLiteral("https://panel.example/#/register?code=abc1234");
    EXPECT_EQ(runTask(rig.controller().copyInviteLink(web), 30s), web);
    EXPECT_EQ(rig.ui.copied, std::vector<QString>{web});
}

// An account request of the screens still out when its rig goes (a screen case ends while the page
// loads): the rig ends it while the controller and its settings store are there, so nothing of it
// resumes later; and options that outlived their controller end a request at its next look at the
// store instead of reaching the store that went with the controller.
TEST_F(ControllerAccountTest, AScreensRequestEndsWithItsRigAndNeverReachesItsGoneStore) {
    // A panel that takes every request and never answers.
    QTcpServer panel;
    ASSERT_TRUE(panel.listen(QHostAddress::LocalHost));
    std::vector<std::unique_ptr<QTcpSocket>> held;
    QObject::connect(&panel, &QTcpServer::newConnection, &panel, [&] {
        while (QTcpSocket* socket = panel.nextPendingConnection()) {
            held.emplace_back(socket);
        }
    });
    const QString url = QStringLiteral("http://127.0.0.1:%1").arg(panel.serverPort());
    AuthBuiltinValues values = authBuiltinValues();
    values.primaryConfigUrl = url + QStringLiteral("/remote-config.json");
    values.fallbackConfigUrl = QString();
    values.zone1 = {url, QString(), url + QStringLiteral("/web/zone1")};
    values.zone2 = {url, QString(), url + QStringLiteral("/web/zone2")};
    values.bootstrapProxies = {};
    ScopedBuiltinValues builtins(values);

    auto rig = std::make_unique<AppRig>();
    const AuthServiceOptions options = rig->controller().accountScreenServiceOptions();
    auto ended = std::make_shared<bool>(false);
    runDetached(
        [](AuthServiceOptions o, std::shared_ptr<bool> done) -> QCoro::Task<void> {
            AuthService service(std::move(o));
            // The account page's figures: a sign-in through the zone's route, then the figures.
            AuthDraft draft;
            draft.email = QStringLiteral("demo@varnel.test");
            draft.password = QStringLiteral("varnel-demo");
            try {
                co_await service.loadAccountSnapshot(draft, true);
            } catch (...) {
            }
            *done = true;
        }(options, ended),
        QStringLiteral("held figures"));
    ASSERT_TRUE(waitUntil([&] { return !held.empty(); }));
    ASSERT_FALSE(*ended);
    EXPECT_GT(AuthHttpClient::requestsInFlight(), 0);

    rig.reset();
    EXPECT_TRUE(*ended) << "the request outlived its rig";
    EXPECT_EQ(AuthHttpClient::requestsInFlight(), 0);
    EXPECT_THROW(options.store(), OwnerGone);
    EXPECT_THROW(options.secrets(), OwnerGone);
}
