// A slow disk never holds the window: every file the controller layer writes on the UI thread's
// behalf waits for the disk's sync on a worker, and the operation that asked goes on once the file is
// there; the launch's disk jobs leave the pool Qt draws with alone, and the secret key is made off the
// UI thread. The exit waits for the last write and the last disk job, within its limit.

#include <QtConcurrent/QtConcurrentRun>
#include <QThreadPool>

#include "app/account_wiring.h"
#include "app_test_support.h"
#include "auth/auth_service.h"
#include "auth/auth_storage.h"
#include "bridge/profile/profile_files.h"
#include "chosen_path.h"
#include "platform/autolaunch.h"
#include "platform/picker.h"
#include "platform/url_scheme.h"
#include "stored_settings.h"
#include "sync_watch.h"

using namespace varnel;
using namespace varnel::test;
using namespace std::chrono_literals;

namespace {

class SlowDiskTest : public StandinCoreTest {};

constexpr char kImportedProfileText[] = "proxies: []\nproxy-groups:\n  - name: Proxy\n    type: select\n    "
                                        "proxies: [DIRECT]\nrules:\n  - MATCH,Proxy\n";

int countOf(const QStringList& list, const QString& item) {
    return static_cast<int>(list.count(item));
}

// The geo files the launch copies into the home, as the client ships them.
const QStringList kGeoFiles{QStringLiteral("GEOIP.metadb"), QStringLiteral("GEOIP.dat"),
                            QStringLiteral("GEOSITE.dat"), QStringLiteral("ASN.mmdb")};

QByteArray shippedGeoFile(const QString& name) {
    return fileBytes(CoreController::geoAssetDir() + u'/' + name);
}

// Qt's global pool with as many threads as on a machine of two cores, for the life of the object.
class TwoCorePool {
public:
    TwoCorePool() { QThreadPool::globalInstance()->setMaxThreadCount(2); }
    ~TwoCorePool() { QThreadPool::globalInstance()->setMaxThreadCount(m_saved); }
    TwoCorePool(const TwoCorePool&) = delete;
    TwoCorePool& operator=(const TwoCorePool&) = delete;

private:
    int m_saved = QThreadPool::globalInstance()->maxThreadCount();
};

} // namespace

// Each writer with the disk's sync held (a slow disk): the window's thread goes on with its events
// while the sync waits, nothing it waits on has gone on yet, and once the sync is let go the
// operation ends with the file in place. (Each of them synced on the UI thread, twice: the window
// froze for seconds on a slow disk.)
TEST_F(SlowDiskTest, NoWriterMakesTheWindowWaitForTheDisk) {
    AppRig rig;
    rig.desktop.settings = rig.preferences.get();
    ASSERT_TRUE(runTask(rig.root->startUp(), 30s));
    const QString settingsPath = rig.home.file(QStringLiteral("shared_preferences.json"));
    const QString configPath = rig.home.file(QStringLiteral("config.yaml"));
    const Script script = Script::create(QStringLiteral("Tweak"));
    const QString scriptPath = script.path(rig.home.file(QStringLiteral("scripts")));
    const QString exportPath = rig.home.file(QStringLiteral("exports/connections.log"));
    ChosenPath dialogs(exportPath);
    platform::Picker picker(dialogs, [] { return QString(); });
    Profile imported = Profile::normal(QStringLiteral("Imported"));
    const QString profilePath = appPath().getProfilePath(imported.id);

    struct Case {
        const char* name;
        QString target;
        std::function<QCoro::Task<void>()> write;
        std::function<bool()> inPlace;
        // What must not have gone on while the file is not on disk.
        std::function<bool()> heldBack = [] { return true; };
    };
    Config changed = rig.store().config();
    changed.appSettingProps.testUrl = QStringLiteral("http://127.0.0.1/slow-disk");
    const Case cases[] = {
        {"the settings", settingsPath,
         [&]() -> QCoro::Task<void> { EXPECT_TRUE(co_await rig.controller().saveSettings(changed)); },
         [&] {
             const std::optional<Config> saved = settingsIn(fileBytes(settingsPath));
             return saved && saved->appSettingProps.testUrl == changed.appSettingProps.testUrl;
         }},
        {"config.yaml of a setup", configPath,
         [&]() -> QCoro::Task<void> {
             QFile::remove(configPath);
             co_await rig.controller().setupConfig({});
         },
         [&] { return QFileInfo(configPath).size() > 0; },
         // The core is not told to load a configuration that is not on disk.
         [&, setups = countOf(requestMethods(requestLog), QStringLiteral("setupConfig"))] {
             return countOf(requestMethods(requestLog), QStringLiteral("setupConfig")) == setups;
         }},
        {"a script", scriptPath,
         [&]() -> QCoro::Task<void> {
             EXPECT_TRUE(co_await rig.controller().saveScript(
                 script, QStringLiteral("function main(c) { return c; }")));
         },
         [&] { return fileBytes(scriptPath) == "function main(c) { return c; }"; },
         [&] { return !state::Scripts{rig.state()}.isExits(QStringLiteral("Tweak")); }},
        {"a profile's file", profilePath,
         [&]() -> QCoro::Task<void> { co_await ProfileExtension::saveFile(imported, kImportedProfileText); },
         [&] { return fileBytes(profilePath) == kImportedProfileText; }},
        {"the file dialog's save", exportPath,
         [&]() -> QCoro::Task<void> {
             EXPECT_EQ(co_await picker.saveFile(QStringLiteral("connections.log"), "exported\n"), exportPath);
         },
         [&] { return fileBytes(exportPath) == "exported\n"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SyncWatch watch({c.target.toStdString()});
        watch.hold(3s);
        bool ended = false;
        auto writing = [](std::function<QCoro::Task<void>()> write, bool& done) -> QCoro::Task<void> {
            co_await write();
            done = true;
        }(c.write, ended);
        // Seen from this thread's event loop: the thread is not the one waiting.
        const bool heldElsewhere = waitUntil([&] { return watch.waiting() == 1; });
        EXPECT_TRUE(heldElsewhere) << watch.onWatchingThread() << " syncs of " << c.target.toStdString()
                                   << " on the UI thread, " << watch.syncs().size() << " in all";
        EXPECT_EQ(watch.onWatchingThread(), 0);
        if (heldElsewhere) {
            EXPECT_FALSE(ended);
            EXPECT_TRUE(c.heldBack());
        }
        watch.release();
        ASSERT_TRUE(waitUntil([&] { return ended; }, 10s));
        runTask(std::move(writing));
        EXPECT_TRUE(c.inPlace());
        EXPECT_EQ(watch.onWatchingThread(), 0);
    }
}

// A change made right before the exit: the settings are written at once (their save waited for a
// quiet period the process would not live to see), and the process ends only once the file holds
// them, though the disk is slow. A disk that holds the write past the exit's limit does not hold the
// exit.
TEST_F(SlowDiskTest, TheExitEndsOnceTheLastChangeIsOnDiskWithinItsLimit) {
    struct Case {
        const char* name;
        std::chrono::milliseconds limit;
        bool pastLimit;
    };
    const Case cases[] = {{"the write ends within the limit", 30s, false},
                          {"the disk holds the write past the limit", 600ms, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppRig rig;
        rig.desktop.settings = rig.preferences.get();
        timings().exitWatchdog = c.limit;
        const QString settingsPath = rig.home.file(QStringLiteral("shared_preferences.json"));
        std::optional<QByteArray> atExit;
        rig.desktop.onExit = [&] {
            if (!atExit) {
                atExit = fileBytes(settingsPath);
            }
        };
        Config changed = rig.store().config();
        changed.appSettingProps.testUrl = QStringLiteral("http://127.0.0.1/last-change");
        rig.store().setConfig(changed);
        // As the window's settings listener does after every change.
        rig.controller().savePreferencesDebounce();
        SyncWatch watch({settingsPath.toStdString()});
        watch.hold(10s);
        auto exit = rig.controller().handleExit();
        const bool heldElsewhere = waitUntil([&] { return watch.waiting() == 1; });
        EXPECT_TRUE(heldElsewhere) << watch.onWatchingThread() << " syncs on the UI thread";
        if (c.pastLimit) {
            EXPECT_TRUE(waitUntil([&] { return rig.desktop.exits > 0; }, 10s));
            EXPECT_EQ(watch.waiting(), heldElsewhere ? 1 : 0);
            watch.release();
        } else {
            EXPECT_EQ(rig.desktop.exits, 0);
            watch.release();
            EXPECT_TRUE(waitUntil([&] { return rig.desktop.exits > 0; }, 10s));
            const std::optional<Config> saved = settingsIn(atExit.value_or(QByteArray()));
            EXPECT_TRUE(saved && saved->appSettingProps.testUrl == changed.appSettingProps.testUrl)
                << "at the end: " << atExit.value_or(QByteArray("(not ended)")).left(300).toStdString();
        }
        runTask(std::move(exit), 10s);
        EXPECT_EQ(watch.onWatchingThread(), 0);
    }
}

// The window's close with "minimise on exit": the window goes at once, while the settings it saves
// are still being written (it waited for the disk, twice, before it went).
TEST_F(SlowDiskTest, TheCloseHidesTheWindowWhileItsSettingsAreWritten) {
    AppRig rig;
    rig.desktop.settings = rig.preferences.get();
    ASSERT_TRUE(rig.store().config().appSettingProps.minimizeOnExit);
    const QString settingsPath = rig.home.file(QStringLiteral("shared_preferences.json"));
    Config changed = rig.store().config();
    changed.appSettingProps.testUrl = QStringLiteral("http://127.0.0.1/closed");
    rig.store().setConfig(changed);
    SyncWatch watch({settingsPath.toStdString()});
    watch.hold(3s);
    auto closing = rig.controller().handleCloseOrExit();
    ASSERT_TRUE(waitUntil([&] { return rig.desktop.hides == 1 && watch.waiting() == 1; }))
        << rig.desktop.hides << " hides, " << watch.onWatchingThread() << " syncs on the UI thread";
    EXPECT_EQ(watch.onWatchingThread(), 0);
    watch.release();
    runTask(std::move(closing));
    ASSERT_TRUE(waitUntil([&] {
        const std::optional<Config> saved = settingsIn(fileBytes(settingsPath));
        return saved && saved->appSettingProps.testUrl == changed.appSettingProps.testUrl;
    }));
}

// The launch's disk jobs (the geo files copied into the home, the URL schemes' entries, the entry that
// starts the client with the system) with every sync held, as on a slow disk, on a machine of two
// cores: all three wait for the disk at once, and the pool Qt draws with (its software rasteriser's
// fills, which the UI thread waits for) still runs a job meanwhile. (They ran on that pool: two syncs
// held both its threads, and the window stopped answering for seconds at every launch.)
TEST_F(SlowDiskTest, TheLaunchsDiskJobsLeaveThePoolQtDrawsWithFree) {
    AppRig rig;
    runTask(rig.preferences->written());
    const TwoCorePool pool;
    const QString exe = rig.home.file(QStringLiteral("bin/varnel"));
    const QString desktop = rig.home.file(QStringLiteral("desktop"));
    platform::Protocol protocol(std::make_shared<platform::XdgUrlSchemeRegistrar>(
        exe, desktop + QStringLiteral("/applications"), desktop + QStringLiteral("/config")));
    auto autostart = std::make_shared<platform::XdgAutoLaunch>(QStringLiteral("Varnel"), exe,
                                                               desktop + QStringLiteral("/autostart"));
    platform::AutoLaunch autoLaunch(autostart);
    std::vector<std::string> watched{desktop.toStdString() + '/'};
    for (const QString& name : kGeoFiles) {
        watched.push_back(rig.home.file(name).toStdString());
    }
    SyncWatch watch(watched);
    watch.hold(10s);
    auto copying = rig.core->initGeo();
    auto registering = protocol.registerSchemes(platform::kUrlSchemes);
    auto starting = autoLaunch.updateStatus(true);
    EXPECT_TRUE(waitUntil([&] { return watch.waiting() >= 3; }))
        << watch.waiting() << " jobs wait for the disk, " << watch.syncs().size() << " syncs begun";
    // What Qt's drawing asks of its pool.
    QFuture<void> drawing = QtConcurrent::run([] {});
    EXPECT_TRUE(waitUntil([&] { return drawing.isFinished(); }))
        << "the pool Qt draws with waits for the disk";
    watch.release();
    runTask(std::move(copying), 10s);
    runTask(std::move(registering), 10s);
    runTask(std::move(starting), 10s);
    drawing.waitForFinished();
    for (const QString& name : kGeoFiles) {
        EXPECT_EQ(fileBytes(rig.home.file(name)), shippedGeoFile(name)) << name.toStdString();
    }
    EXPECT_TRUE(QFileInfo(autostart->entryPath()).isFile());
    EXPECT_EQ(watch.onWatchingThread(), 0);
}

// A new home's launch as the client starts it, to the first screen's binding of the account (which
// keeps the account's signature key, the first secret protected) and a sign-in's token: the secret key
// is made and synced once, never on the UI thread. (It was made there at the first frame, up to a
// second on a slow disk.)
TEST_F(SlowDiskTest, TheSecretKeyIsMadeOffTheUiThread) {
    TempHome home;
    const AppPath saved = appPath();
    const QString dir = home.path();
    appPath() = AppPath(KnownFolders{[dir]() -> std::optional<QString> { return dir; }, {}, {}}, dir);
    const QString keyPath = home.file(QStringLiteral("secret.key"));
    {
        Database db(home.file(QStringLiteral("database.sqlite")));
        Preferences prefs(home.file(QStringLiteral("shared_preferences.json")),
                          std::make_shared<KeyFileDataProtection>(keyPath));
        SyncWatch watch({keyPath.toStdString()});
        StartedRoot started(db, prefs);
        ASSERT_TRUE(started.root && *started.root);
        // As the first screen's binding of the account builds its service.
        AuthService account(accountServiceOptions(&prefs));
        prefs.secrets().put(QString::fromLatin1(auth::kSessionAuthTokenKey), QStringLiteral("token"));
        EXPECT_EQ(prefs.secrets().get(QString::fromLatin1(auth::kSessionAuthTokenKey)),
                  std::optional<QString>(QStringLiteral("token")));
        EXPECT_EQ(QFileInfo(keyPath).size(), 32);
        // (The watch sees the settings' writes too: they are made unnamed in the same folder.)
        const std::vector<SyncWatch::Sync> syncs = watch.syncs();
        EXPECT_EQ(std::count_if(syncs.begin(), syncs.end(),
                                [&](const SyncWatch::Sync& sync) {
                                    return QString::fromStdString(sync.path).startsWith(keyPath);
                                }),
                  1);
        EXPECT_EQ(watch.onWatchingThread(), 0);
        started.root->reset();
        runTask(prefs.written());
        runTask(db.close());
    }
    appPath() = saved;
}

// The exit asked for while the launch copies the geo files into the home and the disk holds the copy's
// sync: the process ends only once the files are in place. (It ended at once, and the next launch
// found the files missing.)
TEST_F(SlowDiskTest, TheExitWaitsForTheGeoFilesBeingCopied) {
    AppRig rig;
    timings().exitWatchdog = 30s;
    runTask(rig.preferences->written());
    debouncer().cancel(FunctionTag::savePreferences);
    std::optional<std::map<QString, QByteArray>> atExit;
    rig.desktop.onExit = [&] {
        if (!atExit) {
            atExit.emplace();
            for (const QString& name : kGeoFiles) {
                (*atExit)[name] = fileBytes(rig.home.file(name));
            }
        }
    };
    std::vector<std::string> watched;
    for (const QString& name : kGeoFiles) {
        watched.push_back(rig.home.file(name).toStdString());
    }
    SyncWatch watch(watched);
    watch.hold(10s);
    auto copying = rig.core->initGeo();
    ASSERT_TRUE(waitUntil([&] { return watch.waiting() == 1; }));
    auto exit = rig.controller().handleExit();
    // Once the core is stopped, all the exit has left to do is wait for the disk.
    EXPECT_TRUE(waitUntil([&] { return rig.service->listenerPort() == 0 || rig.desktop.exits > 0; }));
    EXPECT_EQ(rig.desktop.exits, 0) << "the process ended while a geo file was being synced";
    watch.release();
    EXPECT_TRUE(waitUntil([&] { return rig.desktop.exits > 0; }, 10s));
    runTask(std::move(copying), 10s);
    runTask(std::move(exit), 10s);
    ASSERT_TRUE(atExit);
    for (const QString& name : kGeoFiles) {
        EXPECT_EQ((*atExit)[name], shippedGeoFile(name)) << name.toStdString() << " at the end";
    }
    EXPECT_EQ(watch.onWatchingThread(), 0);
}
