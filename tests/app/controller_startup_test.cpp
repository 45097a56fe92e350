// The start-up inside the process: the data read before the first frame, the attach after it (with
// its retries), the steps and what a failing one does, the unreadable settings store, the launch
// settings, the profile auto-update timer, incoming install links, the core's reactions to settings
// and the teardown.

#include "app/application_state.h"
#include "app_test_support.h"
#include "auth/remote_config.h"
#include "common/errors.h"
#include "l10n/app_localizations.h"
#include "state/containers/database.h"
#include "state/containers/runtime.h"
#include "state/containers/settings.h"
#include "storage/migration/migration.h"
#include "subscription_server.h"

using namespace varnel;
using namespace varnel::test;
using namespace std::chrono_literals;

namespace {

// The smallest plan the update and install-link tests can serve: no proxies, one select group
// whose only member is DIRECT, and a catch-all rule that names that group. The group name in the
// rule has to match the one declared above it.
const QByteArray kSimplePlan = "proxies: []\nproxy-groups:\n  - name: Proxy\n    type: select\n"
                               "    proxies: [DIRECT]\nrules:\n  - MATCH,Proxy\n";

// The tests of this fixture read the calls that reached the core back from requestLog, so they can
// tell a call that was made from one that was not.
class StartupTest : public StandinCoreTest {};

// The settings store as a client finds it when its file cannot be read.
void breakPreferencesStore(AppRig& rig) {
    const QString path = rig.home.file(QStringLiteral("shared_preferences.json"));
    // What the rig's own store still writes lands first.
    runTask(rig.preferences->written());
    // The text breaks off after the brace and cannot be parsed as JSON. The assignment that
    // follows replaces the contents of the Preferences object and leaves the pointer alone, so
    // code that already holds its address now works on the store opened over the broken file.
    writeFile(path, "{ not json");
    *rig.preferences = Preferences(
        path, std::make_shared<KeyFileDataProtection>(rig.home.file(QStringLiteral("secret.key"))));
}

// Scans the log entries the store holds at this moment. The level must match exactly, but the text
// only has to occur somewhere in the payload, so callers can leave out the parts that vary from
// run to run.
bool loggedAt(AppRig& rig, LogLevel level, const QString& text) {
    for (const Log& log : rig.store().logs().list()) {
        if (log.logLevel == level && log.payload.contains(text)) {
            return true;
        }
    }
    return false;
}

TEST_F(StartupTest, InitReadsStoredDataIntoSeededContainers) {
    TempHome home;
    // appPath() hands out a reference to process-wide state. The test points it at its own
    // temporary home and has to put this copy back at the end, or later tests would work in a
    // folder that is gone.
    const AppPath saved = appPath();
    const QString dir = home.path();
    appPath() = AppPath(KnownFolders{[dir]() -> std::optional<QString> { return dir; }, {}, {}}, dir);
    // The cache does not belong to a root, so it is emptied before the start and again after it.
    // Otherwise a record left from elsewhere could answer for id 12, or this one could leak into
    // the next test.
    managed::managedProfilesCache().clear();
    {
        // The database and the settings are filled through their own classes first and handed to
        // the start-up afterwards. The block ends their lifetime before the path is put back.
        Database db(home.file(QStringLiteral("database.sqlite")));
        Preferences prefs(home.file(QStringLiteral("shared_preferences.json")),
                          std::make_shared<KeyFileDataProtection>(home.file(QStringLiteral("secret.key"))));
        Profile plain;
        plain.id = 11;
        plain.label = QStringLiteral("Plain");
        Profile managedOne;
        managedOne.id = 12;
        managedOne.label = QStringLiteral("Varnel | 一区");
        // Built from the zone's built-in base address and not spelled out, so the address keeps
        // matching the zone if that constant changes.
        managedOne.url = AuthZoneConfig::builtin(AuthSite::zone1).effectiveBackendApiBaseUrl() +
                         QStringLiteral("/api/v1/client/subscribe?token=t");
        // Labelled like it and updated later, but served from elsewhere (an install link's file name).
        Profile lookAlike;
        lookAlike.id = 13;
        lookAlike.label = QStringLiteral("Varnel | 一区 (2)");
        lookAlike.url = QStringLiteral("http://127.0.0.1:8000/m/official");
        lookAlike.lastUpdateDate = QDateTime::currentDateTime();
        // Written in the order 12, 11, 13 and without a position, while the checks below expect
        // 11, 12, 13. A list that merely echoed the order of insertion would fail them.
        ASSERT_TRUE(runTask(db.profilesDao().putAll({ProfilesDao::toCompanion(managedOne, std::nullopt),
                                                     ProfilesDao::toCompanion(plain, std::nullopt),
                                                     ProfilesDao::toCompanion(lookAlike, std::nullopt)})));
        Config config;
        config.currentProfileId = 11;
        config.patchKestrixConfig.mode = Mode::global;
        // A value no locale parser accepts. It has to reach loadLocale as it stands and still be
        // in the configuration afterwards, which the comparisons below check.
        config.appSettingProps.locale = QStringLiteral("not a locale");
        ASSERT_TRUE(prefs.saveConfig(config));
        prefs.setVersion();

        // The starting text differs from both the stored locale and an empty optional, so the
        // later comparison can only hold if loadLocale was really called.
        std::optional<QString> localeAsked = QStringLiteral("unset");
        // The callback adjusts the fake desktop and the services before the root is started with
        // them. It captures locals by reference, so those have to outlive the started root.
        StartedRoot started(db, prefs, [&](FakeDesktop& desktop, StartupServices& services) {
            desktop.brightness = Brightness::dark;
            services.loadLocale = [&](const std::optional<QString>& locale) { localeAsked = locale; };
            services.packageInfo = []() -> QCoro::Task<std::optional<PackageInfo>> {
                co_return PackageInfo{QStringLiteral("Varnel"), QStringLiteral("2.3.4"),
                                      QStringLiteral("56")};
            };
        });
        auto& root = started.root;
        // Two layers are tested because two are dereferenced next: the outer one has to hold a
        // result, and the pointer inside it must not be null.
        ASSERT_TRUE(root && *root);
        CompositionRoot& r = **root;
        EXPECT_EQ(r.store().version(), 14);
        // Only the data has been read so far and attach has not run, so the status is still the
        // one from before a connection.
        EXPECT_EQ(r.store().coreStatus(), CoreStatus::connecting);
        EXPECT_EQ(r.stateRoot().read(state::systemBrightnessProvider), Brightness::dark);
        EXPECT_EQ(r.store().logs().maxLength(), 1000);
        EXPECT_EQ(r.store().traffics().maxLength(), 30);
        // Compares the whole document: the current profile 11, the global mode and the unusable
        // locale all come through the store unchanged.
        EXPECT_EQ(r.store().config(), config);
        EXPECT_EQ(localeAsked, std::optional<QString>(QStringLiteral("not a locale")));
        ASSERT_TRUE(r.globalState().packageInfo().has_value());
        EXPECT_EQ(r.globalState().packageInfo()->version, QStringLiteral("2.3.4"));
        // The stored profiles in their stored order, each now carrying its position.
        const QList<Profile> profiles = r.store().profiles();
        // Stops the test on a wrong count, since the next lines index the list directly.
        ASSERT_EQ(profiles.size(), 3);
        EXPECT_EQ(profiles[0].id, 11);
        EXPECT_EQ(profiles[1].id, 12);
        EXPECT_EQ(profiles[2].id, 13);
        // The profile labelled as zone 1's and served from its panel is recorded for it; the look-alike
        // is not.
        EXPECT_EQ(managed::ManagedProfileState(prefs.store()).managedSiteForProfileId(12),
                  std::optional<QString>(QStringLiteral("zone1")));
        // Looks at the raw key as well, which shows that the record went into the settings store
        // and does not live in the cache alone.
        EXPECT_EQ(prefs.store()->getString(QStringLiteral("auth.managed_profile.12")),
                  std::optional<QString>(QStringLiteral("zone1")));
        EXPECT_FALSE(prefs.store()->contains(QStringLiteral("auth.managed_profile.13")));
        // The root goes first because it works on this database; closing comes after nothing of
        // the root can use it any more.
        root->reset();
        runTask(db.close());
    }
    managed::managedProfilesCache().clear();
    appPath() = saved;
}

TEST_F(StartupTest, ACurrentProfileThatIsNotStoredIsNoneAtStartUp) {
    TempHome home;
    const AppPath saved = appPath();
    const QString dir = home.path();
    appPath() = AppPath(KnownFolders{[dir]() -> std::optional<QString> { return dir; }, {}, {}}, dir);
    {
        Database db(home.file(QStringLiteral("database.sqlite")));
        Preferences prefs(home.file(QStringLiteral("shared_preferences.json")),
                          std::make_shared<KeyFileDataProtection>(home.file(QStringLiteral("secret.key"))));
        Profile stored;
        stored.id = 11;
        stored.label = QStringLiteral("Stored");
        ASSERT_TRUE(runTask(db.profilesDao().putAll({ProfilesDao::toCompanion(stored, std::nullopt)})));
        // Named by settings restored from another home, whose profile never came along.
        Config config;
        // The database holds the single profile 11, so id 77 points at nothing. The start-up has
        // to answer with no current profile and must not pick the stored one in its place.
        config.currentProfileId = 77;
        ASSERT_TRUE(prefs.saveConfig(config));
        prefs.setVersion();
        StartedRoot started(db, prefs);
        auto& root = started.root;
        ASSERT_TRUE(root && *root);
        EXPECT_EQ((*root)->store().currentProfileId(), std::nullopt);
        // The stored profile is still listed; only the selection is dropped.
        EXPECT_EQ((*root)->store().profiles().size(), 1);
        root->reset();
        runTask(db.close());
    }
    appPath() = saved;
}

// Two faults are combined to make one step fail: the unreadable store makes the start-up ask the
// user, and failDialogs makes that question throw. The exception has to come out of startUp()
// after it was logged and reported.
TEST_F(StartupTest, FailingStepIsLoggedReportedAndEndsTheStartUp) {
    AppRig rig;
    breakPreferencesStore(rig);
    rig.ui.failDialogs = true;
    EXPECT_THROW(runTask(rig.root->startUp(), 30s), std::exception);

    // An assertion and not an expectation, because front() on an empty list is undefined.
    ASSERT_EQ(rig.startupErrors.failures.size(), 1u);
    const StartupFailure& failure = rig.startupErrors.failures.front();
    EXPECT_EQ(failure.step, QStringLiteral("failedPreference"));
    EXPECT_EQ(failure.error, QStringLiteral("the dialog could not be shown"));
    // The step belongs to the attach, so the report must not file it under the work done ahead of
    // the first frame.
    EXPECT_FALSE(failure.beforeFirstFrame);
    EXPECT_TRUE(failure.report.contains(QStringLiteral("the dialog could not be shown")));
    EXPECT_TRUE(loggedAt(rig, LogLevel::error, QStringLiteral("step:failedPreference failed")));
    // The later steps never ran: no core was started, the client is not ready.
    EXPECT_FALSE(rig.store().initialized());
    // An empty request log means not one call reached the core, which is a stronger check than the
    // flag above.
    EXPECT_TRUE(requestMethods(requestLog).isEmpty());
    // A step that fails with a failure told by catalogue key: the user is told its sentence in the
    // interface language (it read "could not be completed" with the key after it); the log and the
    // report keep the failure's own words.
    {
        AppLocalizations::load(l10n::LocaleId(QStringLiteral("zh_CN")));
        // The loaded language is shared by the whole process. A destructor puts English back even
        // when an assertion leaves the block early, so the tests that compare English sentences
        // are not affected.
        struct English {
            ~English() { AppLocalizations::load(l10n::LocaleId(QStringLiteral("en"))); }
        } english;
        std::function<QCoro::Task<void>()> keyed = []() -> QCoro::Task<void> {
            // The co_return after the throw is never reached, but it makes the lambda a coroutine.
            // The exception is therefore stored in the task and surfaces where the step awaits it,
            // not at the call that creates the task.
            throw UserError::byKey(QStringLiteral("coreStopped"));
            co_return;
        };
        EXPECT_THROW(runTask(rig.controller().runInitStep(QStringLiteral("initStatus"), keyed)),
                     std::exception);
        ASSERT_EQ(rig.startupErrors.failures.size(), 2u);
        EXPECT_EQ(rig.startupErrors.failures.back().shown, appLocalizations().coreStopped());
        // Checks the Chinese wording itself. The comparison above would also hold if both sides
        // had fallen back to the same English text.
        EXPECT_TRUE(rig.startupErrors.failures.back().shown.startsWith(QStringLiteral("内核")));
        EXPECT_EQ(rig.startupErrors.failures.back().error, QStringLiteral("coreStopped"));
    }
    // A second attach is an error, whatever the first one did.
    EXPECT_THROW(runTask(rig.controller().attach()), std::logic_error);
}

TEST_F(StartupTest, UnreadableSettingsStoreIsDeletedOnlyOnConfirmAndTheClientExits) {
    for (const bool confirm : {true, false}) {
        SCOPED_TRACE(confirm ? "confirm" : "cancel");
        AppRig rig;
        breakPreferencesStore(rig);
        rig.ui.answer = confirm;
        // runTask() yields true here when the task ended within its time limit, so this also
        // catches a question that never returns.
        ASSERT_TRUE(runTask(rig.controller().handleFailedPreference()));
        ASSERT_EQ(rig.ui.dialogs.size(), 1u);
        EXPECT_EQ(rig.ui.dialogs.front().message,
                  QStringLiteral("The cache is corrupt. Do you want to clear it?"));
        // The file is gone exactly when the answer was yes: confirm true expects it missing,
        // confirm false expects it still there. The exit below is expected either way.
        EXPECT_EQ(QFile::exists(rig.home.file(QStringLiteral("shared_preferences.json"))), !confirm);
        EXPECT_EQ(rig.desktop.exits, 1);
    }
    // The counter-case: with a readable store the same call returns without a question and without
    // ending the client.
    AppRig healthy;
    ASSERT_TRUE(runTask(healthy.controller().handleFailedPreference()));
    EXPECT_TRUE(healthy.ui.dialogs.empty());
    EXPECT_EQ(healthy.desktop.exits, 0);
}

TEST_F(StartupTest, LaunchSettingsShapeTheStartUp) {
    AppRig rig;
    Config config = rig.store().config();
    // Each of the three settings is matched by a check below: the silent launch by one hide and no
    // show, the auto launch by a single update with true, and auto-run by the missing
    // startListener.
    config.appSettingProps.silentLaunch = true;
    config.appSettingProps.autoLaunch = true;
    config.appSettingProps.autoRun = false;
    rig.seedConfig(config);
    // The settings have to be seeded before this call, since the steps read them while they run.
    ASSERT_TRUE(runTask(rig.root->startUp(), 30s));
    EXPECT_TRUE(rig.store().initialized());
    EXPECT_EQ(rig.desktop.windowHides, 1);
    EXPECT_EQ(rig.desktop.shows, 0);
    EXPECT_EQ(rig.desktop.autoLaunchUpdates, std::vector<bool>{true});
    // Without auto-run the profile is applied and the listeners stay closed.
    const QStringList methods = requestMethods(requestLog);
    EXPECT_TRUE(methods.contains(QStringLiteral("setupConfig")));
    EXPECT_FALSE(methods.contains(QStringLiteral("startListener")));
    EXPECT_FALSE(rig.store().isStart());
    EXPECT_TRUE(rig.globalState().initStatusPending);
}

TEST_F(StartupTest, AttachWaitsForTheNavigatorAtMostThirtyFrames) {
    struct Case {
        const char* name;
        int readyAtAttempt; // 0: never
    };
    for (const Case& test : {Case{"ready on the last try", 30}, Case{"never ready", 0}}) {
        SCOPED_TRACE(test.name);
        AppRig rig;
        int asked = 0;
        ApplicationState::Options options;
        // Counts the questions and says yes from the chosen one on: with 30, questions 1 to 29 get
        // no and the 30th gets yes. With 0 the left side is already false, so the answer stays no
        // and nothing is counted.
        options.navigatorReady = [&] { return test.readyAtAttempt > 0 && ++asked >= test.readyAtAttempt; };
        ApplicationState app(rig.controller(), options);
        bool finished = false;
        // Connected ahead of initState(), so the signal cannot be missed however early the attach
        // ends.
        QObject::connect(&app, &ApplicationState::attachFinished, [&](bool ok) { finished = ok; });
        app.initState();
        if (test.readyAtAttempt > 0) {
            ASSERT_TRUE(waitUntil([&] { return finished; }, 30s));
            // The counter holds the tries that found no navigator. Ready at the 30th question
            // means 29 of them, hence the minus one.
            EXPECT_EQ(app.attachAttempts(), test.readyAtAttempt - 1);
            EXPECT_TRUE(rig.store().initialized());
            EXPECT_TRUE(app.autoUpdateArmed());
            EXPECT_TRUE(static_cast<bool>(rig.desktop.linkHandler));
        } else {
            // The result is not looked at because the next line compares the count itself.
            // Reaching the limit exactly also shows that the tries stop there.
            waitUntil([&] { return app.attachAttempts() >= ApplicationState::kMaxAttachAttempts; }, 30s);
            EXPECT_EQ(app.attachAttempts(), ApplicationState::kMaxAttachAttempts);
            // Giving up leaves everything that follows the attach undone: no timer is armed and no
            // link handler is registered.
            EXPECT_FALSE(rig.controller().attached());
            EXPECT_FALSE(app.autoUpdateArmed());
            EXPECT_FALSE(static_cast<bool>(rig.desktop.linkHandler));
        }
    }
}

TEST_F(StartupTest, AutoUpdateTimerUpdatesDueProfilesAfterEachPassAndDisposeEndsIt) {
    Timings t = fastAppTimings();
    // The other intervals stay at the fast test values; only the profile pass gets its own length,
    // against which the waits below are measured.
    t.profileAutoUpdate = 400ms;
    ScopedTimings fast(t);
    SubscriptionServer server;
    for (const char* name : {"due", "fresh", "off"}) {
        server.set(QString::fromLatin1(name), {kSimplePlan, {}, 0});
    }
    AppRig rig;
    // Two days back is beyond the update interval these profiles are created with, so a profile
    // carrying this date counts as due.
    const QDateTime old = QDateTime::currentDateTime().addDays(-2);
    Profile due = Profile::normal(QStringLiteral("Due"), server.url("due"));
    due.lastUpdateDate = old;
    Profile fresh = Profile::normal(QStringLiteral("Fresh"), server.url("fresh"));
    fresh.lastUpdateDate = QDateTime::currentDateTime();
    Profile off = Profile::normal(QStringLiteral("Off"), server.url("off"));
    // Has no recent update date either, so automatic updating being switched off is the only thing
    // that keeps it from being fetched.
    off.autoUpdate = false;
    for (const Profile& p : {due, fresh, off}) {
        rig.store().putProfile(p);
    }

    ApplicationState app(rig.controller(), {});
    bool attached = false;
    QObject::connect(&app, &ApplicationState::attachFinished, [&](bool ok) { attached = ok; });
    app.initState();
    ASSERT_TRUE(waitUntil([&] { return attached; }, 30s));
    // The pass at attach updated the due profile only (the profile without an address was skipped).
    ASSERT_TRUE(waitUntil([&] { return server.hits("due") == 1; }, 10s));
    // The server counts a request when it arrives, but the date is stored only after the answer
    // was processed. Both have to be waited for, or the next change could be overwritten by the
    // update still under way.
    EXPECT_TRUE(waitUntil([&] { return rig.store().profile(due.id)->lastUpdateDate > old; }));

    // Its interval passes again: the next timed pass updates it, and the timer is armed once more.
    rig.store().putProfile(
        rig.store().profile(due.id)->copyWith({.lastUpdateDate = std::optional<QDateTime>(old)}));
    EXPECT_TRUE(waitUntil([&] { return server.hits("due") == 2; }, 10s));
    EXPECT_TRUE(waitUntil([&] { return rig.store().profile(due.id)->lastUpdateDate > old; }));
    // The timer is armed again only once a pass has ended, which can be a moment after the date
    // was stored.
    EXPECT_TRUE(waitUntil([&] { return app.autoUpdateArmed(); }));
    EXPECT_EQ(server.hits("fresh"), 0);
    EXPECT_EQ(server.hits("off"), 0);

    // Teardown: links stop, the timer is cancelled, the client exits.
    ASSERT_TRUE(runTask(app.dispose(), 10s));
    EXPECT_FALSE(app.autoUpdateArmed());
    EXPECT_EQ(rig.desktop.linkStops, 1);
    EXPECT_GE(rig.desktop.exits, 1);
    // Makes the profile due once more after the teardown. The 800 ms below cover two intervals of
    // 400 ms, so a timer still alive would push the count to 3.
    rig.store().putProfile(
        rig.store().profile(due.id)->copyWith({.lastUpdateDate = std::optional<QDateTime>(old)}));
    spin(800ms);
    EXPECT_EQ(server.hits("due"), 2);
}

TEST_F(StartupTest, InstallLinksShowTheWholeHostAndOnlyWebAddressesImport) {
    SubscriptionServer server;
    server.set(QStringLiteral("plan"), {kSimplePlan, {}, 0});
    AppRig rig;
    ASSERT_TRUE(runTask(rig.root->startUp(), 30s));
    rig.controller().initLink();
    // Calling an empty std::function throws, so the handler is checked before the loop below uses
    // it.
    ASSERT_TRUE(static_cast<bool>(rig.desktop.linkHandler));
    const int count = rig.store().profiles().size();

    struct Case {
        const char* name;
        QString url;
        bool confirm;
        bool asked;
        QString hostShown;
        bool imported;
    };
    const QString port = server.url("plan").section(u':', 2).section(u'/', 0, 0);
    // In the second case everything before the @ is a user name and the connection goes to
    // 127.0.0.1. In the third, U+0430 is a Cyrillic letter drawn like a Latin a, so the name has
    // to appear in its xn-- form, where the difference can be seen.
    const std::vector<Case> cases = {
        {"not a web address", QStringLiteral("file:///etc/passwd"), true, false, {}, false},
        {"a user part that looks like a host",
         QStringLiteral("http://trusted.example@127.0.0.1:%1/plan").arg(port), false, true,
         QStringLiteral("127.0.0.1"), false},
        {"a look-alike name", QStringLiteral("https://b\u0430nk.example/plan"), false, true,
         QStringLiteral("xn--bnk-"), false},
        {"confirmed", server.url("plan"), true, true, QStringLiteral("127.0.0.1"), true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Both counts are taken anew for every case, because the dialogs and the imported profile
        // of earlier cases stay in the rig.
        const size_t dialogs = rig.ui.dialogs.size();
        const int before = rig.store().profiles().size();
        rig.ui.answer = test.confirm;
        // Calls the registered handler directly, as the desktop does when a link comes in. It
        // returns before the question is asked, hence the waits that follow.
        rig.desktop.linkHandler(test.url);
        if (test.asked) {
            waitUntil([&] { return rig.ui.dialogs.size() > dialogs; }, 10s);
        } else {
            spin(300ms); // nothing is asked
        }
        ASSERT_EQ(rig.ui.dialogs.size(), dialogs + (test.asked ? 1 : 0));
        if (test.asked) {
            // The host it really reaches comes first and large; the link follows as a link.
            const MessageDialog& dialog = rig.ui.dialogs.back();
            EXPECT_EQ(dialog.title, QStringLiteral("Add Profile"));
            // The parts are indexed below, so a different number of them has to end the test here.
            ASSERT_EQ(dialog.styledMessage.size(), 3);
            EXPECT_TRUE(dialog.styledMessage[0].text.startsWith(QStringLiteral("Host: ") + test.hostShown))
                << dialog.styledMessage[0].text.toStdString();
            EXPECT_EQ(dialog.styledMessage[0].style, MessageTextStyle::headlineSmall);
            EXPECT_EQ(dialog.styledMessage[1].text, QStringLiteral("Create a profile from this link?\n"));
            EXPECT_EQ(dialog.styledMessage[2].text, test.url);
            EXPECT_EQ(dialog.styledMessage[2].style, MessageTextStyle::link);
            EXPECT_TRUE(dialog.message.startsWith(QStringLiteral("Host: ") + test.hostShown));
        }
        if (test.imported) {
            EXPECT_TRUE(waitUntil([&] { return rig.store().profiles().size() == before + 1; }, 10s));
        } else {
            EXPECT_EQ(rig.store().profiles().size(), before);
        }
    }
    // The case with the user part names the same server and path, so a fetch made before or
    // despite the refusal would show up as a second hit.
    EXPECT_EQ(server.hits("plan"), 1);
    EXPECT_EQ(rig.store().profiles().size(), count + 1);
}

TEST_F(StartupTest, InstallLinksHandedOverTogetherAreAskedOneAtATimeAndOnceEach) {
    AppRig rig;
    ASSERT_TRUE(runTask(rig.root->startUp(), 30s));
    rig.controller().initLink();
    ASSERT_TRUE(static_cast<bool>(rig.desktop.linkHandler));
    // Each dialog now stays open until its gate is opened, which lets the test look at the queue
    // while one question is on screen.
    rig.ui.holdDialogs = true;
    rig.ui.answer = false;
    QStringList distinct;
    for (int i = 0; i < 12; ++i) {
        distinct << QStringLiteral("https://panel%1.example/sub").arg(i);
    }
    // 30 hand-overs: the 12 links, and again the first three while they wait or are shown.
    for (const QString& link : distinct + distinct.mid(0, 3) + distinct.mid(0, 3) + distinct.mid(0, 12)) {
        // All hand-overs happen without returning to the event loop, so no question can be
        // answered in between.
        rig.desktop.linkHandler(link);
    }
    // At most ten wait behind the one on screen; the rest are not asked about.
    QStringList asked;
    // Eleven rounds are the link on screen plus the ten behind it. Of the links numbered 0 to 11,
    // number 11 finds the queue full and is dropped.
    for (std::size_t i = 0; i < 11; ++i) {
        ASSERT_TRUE(waitUntil([&] { return rig.ui.heldDialogs.size() > i; })) << i;
        EXPECT_EQ(rig.ui.openDialogs, 1);
        // value(2) gives an empty part when the message is shorter, so a malformed dialog fails
        // the comparison below and does not index past the end.
        asked << rig.ui.dialogs.back().styledMessage.value(2).text.trimmed();
        // Opening the gate answers the dialog on screen with no, which makes room for the next
        // round's question.
        rig.ui.heldDialogs.back()->open();
    }
    EXPECT_EQ(rig.ui.mostOpenDialogs, 1);
    EXPECT_EQ(asked, distinct.mid(0, 11));
    // Once answered, the same link is asked about again, and nothing else was left waiting before it.
    rig.desktop.linkHandler(distinct.first());
    ASSERT_TRUE(waitUntil([&] { return rig.ui.heldDialogs.size() == 12; }));
    EXPECT_EQ(rig.ui.dialogs.back().styledMessage.value(2).text.trimmed(), distinct.first());
    // Answers the last question too, so no dialog is left open when the rig is torn down.
    rig.ui.heldDialogs.back()->open();
}

TEST_F(StartupTest, CoreFollowsTheLogSettingAndCoalescesLiveUpdates) {
    AppRig rig;
    ASSERT_TRUE(runTask(rig.root->startUp(), 30s));
    // Applied when the manager was made: the setting is off.
    EXPECT_TRUE(waitUntil([&] { return requestMethods(requestLog).contains(QStringLiteral("stopLog")); }));
    // Only the setting is changed here; no call is made to the core directly. The startLog that
    // follows must come from the listener on this value.
    rig.state().update<AppSettingProps>(state::appSettingProvider, [](const AppSettingProps& p) {
        return std::optional<AppSettingProps>(p.copyWith({.openLogs = true}));
    });
    EXPECT_TRUE(waitUntil([&] { return requestMethods(requestLog).contains(QStringLiteral("startLog")); }));

    // Two changes within the quiet period: one update with the later values.
    const auto updates = [&] { return requestMethods(requestLog).count(QStringLiteral("updateConfig")); };
    const qsizetype before = updates();
    for (LogLevel level : {LogLevel::warning, LogLevel::error}) {
        rig.state().update<KestrixConfig>(state::patchKestrixConfigProvider, [level](const KestrixConfig& c) {
            return std::optional<KestrixConfig>(c.copyWith({.logLevel = level}));
        });
    }
    // Waits for the first update after the changes; the pause after it gives a second one the time
    // to appear.
    ASSERT_TRUE(waitUntil([&] { return updates() > before; }));
    spin(300ms);
    EXPECT_EQ(updates(), before + 1);
    // Walked from the end to find the latest update. The data field is itself a string holding
    // JSON, so it is parsed a second time before the level can be read. It has to be error, the
    // later of the two values.
    const std::vector<Json> lines = readRequestLog(requestLog);
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        if (it->value("method", std::string()) == "updateConfig") {
            const Json data = Json::parse(it->value("data", std::string("{}")));
            EXPECT_EQ(data.value("log-level", std::string()), "error");
            break;
        }
    }
}

} // namespace
