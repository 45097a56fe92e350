#pragma once
// The controller layer on a real stand-in core in a temporary home, with fakes for everything shown
// on screen, the desktop steps of leaving and the TUN authoriser.

#include <QDir>
#include <QFile>
#include <QTcpServer>

#include <sys/types.h>

#include <algorithm>
#include <atomic>
#include <coroutine>
#include <deque>

#include "../bridge/bridge_test_support.h"
#include "app/composition_root.h"
#include "auth/http_client.h"
#include "bridge/core_controller.h"
#include "bridge/profile/profile_files.h"
#include "common/app_path.h"
#include "common/file.h"
#include "common/function.h"
#include "free_port.h"
#include "platform/secret/data_protection.h"
#include "state/containers/database.h"
#include "storage/database/database.h"
#include "storage/managed/managed_profiles.h"
#include "storage/migration/migration.h"
#include "storage/prefs/preferences.h"

namespace varnel::test {

// A one-shot gate coroutines can wait on. (Named awaiters only: g++ 12 destroys a braced temporary
// of a co_await operand twice.)
class Gate {
    struct State {
        bool open = false;
        std::vector<std::coroutine_handle<>> waiters;
    };
    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->open; }
        void await_suspend(std::coroutine_handle<> h) { state->waiters.push_back(h); }
        void await_resume() const noexcept {}
    };

public:
    void open() {
        m_state->open = true;
        auto waiters = std::exchange(m_state->waiters, {});
        for (auto h : waiters) {
            h.resume();
        }
    }
    QCoro::Task<void> wait() const {
        Awaiter awaiter{m_state};
        co_await awaiter;
    }

private:
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

class FakeUi : public AppUi {
public:
    bool rootView = true;
    bool foreground = true;
    std::vector<MessageDialog> dialogs;
    std::vector<QString> copied;
    std::vector<QUrl> opened;
    std::optional<bool> answer = true;
    bool failDialogs = false;

    // With holdDialogs, each dialog stays open until its gate in heldDialogs opens.
    bool holdDialogs = false;
    std::vector<std::shared_ptr<Gate>> heldDialogs;
    int openDialogs = 0;
    int mostOpenDialogs = 0;

    bool hasRootView() const override { return rootView; }
    bool isForeground() const override { return foreground; }
    QCoro::Task<std::optional<bool>> showMessage(MessageDialog dialog) override {
        dialogs.push_back(std::move(dialog));
        if (failDialogs) {
            throw std::runtime_error("the dialog could not be shown");
        }
        mostOpenDialogs = std::max(mostOpenDialogs, ++openDialogs);
        if (holdDialogs) {
            auto gate = std::make_shared<Gate>();
            heldDialogs.push_back(gate);
            co_await gate->wait();
        }
        --openDialogs;
        co_return answer;
    }
    std::vector<QList<UpdatingMessage>> updatingMessages;
    QCoro::Task<std::optional<bool>> showUpdatingMessages(QList<UpdatingMessage> messages) override {
        updatingMessages.push_back(std::move(messages));
        co_return true;
    }
    void openUrl(const QUrl& url) override { opened.push_back(url); }
    void copyText(const QString& text) override { copied.push_back(text); }
};

class FakeDesktop : public DesktopPort {
public:
    int proxyStops = 0, trayDestroys = 0, hides = 0, saves = 0, minimizes = 0;
    // Every end of the process, and those of them the exit's watchdog made (on its own thread).
    std::atomic<int> exits = 0, watchdogExits = 0;
    bool trayShown = true; // a tray icon is on show
    bool hangProxyStop = false;
    std::vector<NetworkInterfaceInfo> interfaces;
    Brightness brightness = Brightness::light;
    Config lastSaved;
    // What a settings write raises while set (a full disk).
    std::optional<FileError> saveFailure;
    // Where the settings go, as the client's own desktop saves them; none keeps them here only.
    Preferences* settings = nullptr;
    // Runs at each end of the process, before it would end (the watchdog's on the watchdog's thread).
    std::function<void()> onExit;
    Gate never;

    QCoro::Task<void> stopSystemProxy() override {
        ++proxyStops;
        if (hangProxyStop) {
            co_await never.wait();
        }
    }
    QCoro::Task<void> destroyTray() override {
        ++trayDestroys;
        co_return;
    }
    QCoro::Task<void> hideToTray() override {
        ++hides;
        co_return;
    }
    void exitProcess() override { ended(); }
    void exitProcessFromWatchdog() override {
        ++watchdogExits;
        ended();
    }
    // Counted once onExit has run: a test that waits for the count sees what it did.
    void ended() {
        if (onExit) {
            onExit();
        }
        ++exits;
    }
    bool trayIconShown() const override { return trayShown; }
    QCoro::Task<void> minimizeWindow() override {
        ++minimizes;
        co_return;
    }
    QCoro::Task<bool> saveConfig(Config config) override {
        ++saves;
        if (saveFailure) {
            throw *saveFailure;
        }
        lastSaved = std::move(config);
        if (settings) {
            co_return settings->saveConfig(lastSaved);
        }
        co_return true;
    }
    std::vector<NetworkInterfaceInfo> networkInterfaces() override { return interfaces; }
    Brightness systemBrightness() override { return brightness; }

    std::vector<bool> autoLaunchUpdates;
    int shows = 0, windowHides = 0;
    std::function<void(QString)> linkHandler;
    int linkStops = 0;
    std::optional<platform::PickedFile> picked;
    std::optional<QString> qrText;
    QString saveTarget; // empty: the save dialog is cancelled
    std::vector<QString> suggestedNames;

    QCoro::Task<void> updateAutoLaunch(bool enabled) override {
        autoLaunchUpdates.push_back(enabled);
        co_return;
    }
    QCoro::Task<void> showWindow() override {
        ++shows;
        co_return;
    }
    QCoro::Task<void> hideWindow() override {
        ++windowHides;
        co_return;
    }
    void listenLinks(std::function<void(QString)> onInstall) override { linkHandler = std::move(onInstall); }
    void stopLinks() override {
        ++linkStops;
        linkHandler = nullptr;
    }
    QCoro::Task<std::optional<platform::PickedFile>> pickFile(bool) override {
        // A copy by name: g++ 12 moves from a member named in co_return, which left the next pick empty.
        const std::optional<platform::PickedFile> file = picked;
        co_return file;
    }
    QCoro::Task<std::optional<QString>> pickQrCodeText() override { co_return qrText; }
    QCoro::Task<std::optional<QString>> saveFileWithPath(QString suggestedName, QString path) override {
        suggestedNames.push_back(suggestedName);
        std::optional<QString> chosen;
        if (!saveTarget.isEmpty()) {
            QFile::remove(saveTarget);
            QFile::copy(path, saveTarget);
            chosen = saveTarget;
        }
        QFile::remove(path);
        co_return chosen;
    }
};

// The texts of every short message shown while it lives, in the order they showed.
class ShownNotices {
public:
    explicit ShownNotices(StatusMessageQueue& queue) {
        QObject::connect(&queue, &StatusMessageQueue::shownChanged, &m_context, [this, &queue] {
            for (const CommonMessage& m : queue.shown()) {
                texts << m.text;
            }
        });
    }
    QStringList texts;

private:
    QObject m_context;
};

// Keeps what the start-up reported instead of showing it.
class FakeStartupErrors : public StartupErrorReporter {
public:
    std::vector<StartupFailure> failures;
    bool reportStartupFailure(const StartupFailure& failure) override {
        failures.push_back(failure);
        return true;
    }
};

// Every wait of the controller shortened so that a test runs in seconds.
inline Timings fastAppTimings() {
    Timings t = timings();
    t.coreConnectionWait = std::chrono::milliseconds(2000);
    t.coreStartWait = std::chrono::milliseconds(10000);
    t.updateLoop = std::chrono::milliseconds(200);
    t.debounceDefault = std::chrono::milliseconds(60);
    t.debounceShort = std::chrono::milliseconds(30);
    t.debounceQuiet = std::chrono::milliseconds(100);
    t.statusMessage = std::chrono::milliseconds(300);
    t.loadingMinimum = std::chrono::milliseconds(100);
    t.exitWatchdog = std::chrono::milliseconds(600);
    return t;
}

// A test of the controller on the stand-in core (skipped where it was not built): the short waits, and
// the core's request log in a temporary home of its own.
class StandinCoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!standinCoreBuilt()) {
            GTEST_SKIP() << "stand-in core not built";
        }
    }
    ScopedTimings timingsScope{fastAppTimings()};
    TempHome logHome;
    QString requestLog = logHome.file(QStringLiteral("requests.log"));
    ScopedEnv env{{"STANDIN_REQUEST_LOG", requestLog.toUtf8()}};
};

constexpr qint64 kProfileId = 424242;

// The controller layer started over a database and settings store as the client starts it
// (CompositionRoot::init with the data migration), beside a fake window and desktop. `adjust` may
// change the desktop and what the start is given; `root` holds nothing when the start failed.
struct StartedRoot {
    FakeUi ui;
    FakeDesktop desktop;
    Migration migration;
    std::optional<std::unique_ptr<CompositionRoot>> root;

    StartedRoot(Database& db, Preferences& prefs,
                const std::function<void(FakeDesktop&, StartupServices&)>& adjust = {})
        : migration(prefs) {
        CompositionOptions options;
        options.ui = &ui;
        options.desktop = &desktop;
        options.preferences = &prefs;
        StartupServices services;
        services.database = &db;
        services.migration = &migration;
        services.loadLocale = [](const std::optional<QString>&) {};
        if (adjust) {
            adjust(desktop, services);
        }
        root = runTask(CompositionRoot::init(14, options, services), std::chrono::seconds(30));
    }
};

struct AppRig {
    TempHome home;
    AppPath savedPath = appPath();
    FakeHelperService helper;
    CoreEventManager events;
    std::unique_ptr<CoreService> service;
    std::unique_ptr<CoreController> core;
    FakeUi ui;
    FakeDesktop desktop;
    FakeStartupErrors startupErrors;
    std::unique_ptr<Preferences> preferences;
    ProfileFileHooks savedFileHooks = profileFileHooks();
    std::deque<AuthorizeCode> authorizeAnswers;
    int authorizeCalls = 0;
    std::unique_ptr<Database> db;
    std::unique_ptr<CompositionRoot> root;
    quint16 mixedPort = freePort();

    // seed: what an earlier run left in the database, stored before the controller layer is built
    // (the profile is then stored by the seed, not by the rig). helperPort: where the helper
    // service is asked (1: nothing listens).
    explicit AppRig(std::function<void(SetupHooks&)> adjust = {},
                    std::function<void(Database&, const Profile&)> seed = {},
                    std::optional<AccountHooks> account = std::nullopt, quint16 helperPort = 1) {
        const QString dir = home.path();
        appPath() = AppPath(KnownFolders{[dir]() -> std::optional<QString> { return dir; }, {}, {}}, dir);
        managed::managedProfilesCache().clear();
        preferences = std::make_unique<Preferences>(
            home.file(QStringLiteral("shared_preferences.json")),
            std::make_shared<KeyFileDataProtection>(home.file(QStringLiteral("secret.key"))));
        // The data version a started client has written (on disk before the test begins).
        preferences->setVersion();
        runTask(preferences->written());
        CoreServiceOptions options;
        options.corePath = [] { return standinCorePath(); };
        options.helperService = &helper;
        options.eventManager = &events;
        options.helperPort = helperPort;
        service = std::make_unique<CoreService>(options);
        core = std::make_unique<CoreController>(*service);
        waitUntil([&] { return service->listenerPort() != 0; });
        // Profile files are validated and parsed by this rig's core.
        CoreController* rigCore = core.get();
        profileFileHooks().validate = [rigCore](QString path) { return rigCore->validateConfigReply(path); };
        profileFileHooks().parseConfig = [rigCore](QString text) { return rigCore->getConfigWithData(text); };

        SetupHooks hooks;
        hooks.authorizeCore = [this]() -> QCoro::Task<AuthorizeCode> {
            ++authorizeCalls;
            AuthorizeCode code = AuthorizeCode::error;
            if (!authorizeAnswers.empty()) {
                code = authorizeAnswers.front();
                authorizeAnswers.pop_front();
            }
            co_return code;
        };
        hooks.applyManagedRuleOverride = [](Profile, Json config) -> QCoro::Task<Json> { co_return config; };
        hooks.checkAndUpdateAndCopy = [](Profile) -> QCoro::Task<std::optional<Profile>> {
            co_return std::nullopt;
        };
        hooks.userAgent = [] { return QStringLiteral("Varnel/v1.0.0+1 test Platform/windows"); };
        if (adjust) {
            adjust(hooks);
        }
        CompositionOptions composition;
        composition.core = core.get();
        composition.ui = &ui;
        composition.desktop = &desktop;
        composition.hooks = hooks;
        composition.events = &events;
        composition.preferences = preferences.get();
        composition.startupErrors = &startupErrors;
        composition.account = account;
        db = std::make_unique<Database>(home.file(QStringLiteral("database.sqlite")));
        composition.database = db.get();
        Profile profile;
        profile.id = kProfileId;
        profile.label = QStringLiteral("Local");
        if (seed) {
            seed(*db, profile);
        }
        root = std::make_unique<CompositionRoot>(composition);

        Config config;
        config.currentProfileId = kProfileId;
        config.patchKestrixConfig.mixedPort = mixedPort;
        seedConfig(config);
        if (!seed) {
            store().putProfile(profile);
        }
        writeProfile(QStringLiteral(
            "proxies: []\nproxy-groups:\n  - name: Proxy\n    type: select\n    proxies: [DIRECT]\n"
            "rules:\n  - MATCH,Proxy\n"));
    }

    // The account's requests, the core and the database end while the root still lives, so whatever
    // of it still waits on them has its answer (or its failure) with everything in place; once the
    // root is gone no event runs here. The core is stopped the way the client stops it on purpose:
    // its closed connection is no crash to react to. (A test may have ended the root itself.)
    ~AppRig() {
        if (root) {
            runTask(AuthHttpClient::endAllRequests(), std::chrono::seconds(10));
            root->globalState().stopUpdateTasks();
            spin(std::chrono::milliseconds(100));
            runTask(controller().shutdownCore(true), std::chrono::seconds(10));
        }
        runTask(service->shutdown(true), std::chrono::seconds(10));
        runTask(db->close());
        root.reset();
        // What is still being written goes to this home before it is removed (the home's own end).
        settleDiskWork();
        profileFileHooks() = savedFileHooks;
        managed::managedProfilesCache().clear();
        appPath() = savedPath;
    }

    void writeProfile(const QString& text) const {
        // Owner-only, as the client makes them.
        makeOwnerOnlyPath(home.file("profiles"));
        QFile file(home.file(QStringLiteral("profiles/%1.yaml").arg(kProfileId)));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate, kOwnerOnlyFile);
        file.write(text.toUtf8());
    }

    // Settings as an earlier run left them: changed before start-up, so no live update follows.
    void seedConfig(const Config& config) {
        store().setConfig(config);
        debouncer().cancel(FunctionTag::updateConfig);
    }

    AppController& controller() { return root->controller(); }
    AppStore& store() { return root->store(); }
    GlobalState& globalState() { return root->globalState(); }
    state::Root& state() { return root->stateRoot(); }
    QString configYaml() const {
        QFile file(home.file("config.yaml"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
};

// The methods of the request log in order.
inline QStringList requestMethods(const QString& path) {
    QStringList out;
    for (const Json& line : readRequestLog(path)) {
        if (line.is_object() && line.contains("method")) {
            out << QString::fromStdString(line["method"].get<std::string>());
        }
    }
    return out;
}

} // namespace varnel::test
