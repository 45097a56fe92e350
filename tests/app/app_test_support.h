#pragma once
// The controller layer on a real stand-in core in a temporary home, with fakes for everything shown
// on screen, the desktop steps of leaving and the TUN authoriser.

#include <QTcpServer>

#include <coroutine>
#include <deque>

#include "../bridge/bridge_test_support.h"
#include "app/composition_root.h"
#include "bridge/core_controller.h"
#include "common/app_path.h"
#include "state/containers/database.h"
#include "storage/database/database.h"

namespace varnel::test {

class FakeUi : public AppUi {
public:
    bool rootView = true;
    bool foreground = true;
    std::vector<MessageDialog> dialogs;
    std::vector<QString> copied;
    std::vector<QUrl> opened;
    std::optional<bool> answer = true;

    bool hasRootView() const override { return rootView; }
    bool isForeground() const override { return foreground; }
    QCoro::Task<std::optional<bool>> showMessage(MessageDialog dialog) override {
        dialogs.push_back(std::move(dialog));
        co_return answer;
    }
    QCoro::Task<std::optional<bool>> showUpdatingMessages(QList<UpdatingMessage>) override { co_return true; }
    void openUrl(const QUrl& url) override { opened.push_back(url); }
    void copyText(const QString& text) override { copied.push_back(text); }
};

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

class FakeDesktop : public DesktopPort {
public:
    int proxyStops = 0, trayDestroys = 0, hides = 0, exits = 0, saves = 0;
    bool hangProxyStop = false;
    std::vector<NetworkInterfaceInfo> interfaces;
    Brightness brightness = Brightness::light;
    Config lastSaved;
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
    void exitProcess() override { ++exits; }
    QCoro::Task<bool> saveConfig(Config config) override {
        lastSaved = std::move(config);
        ++saves;
        co_return true;
    }
    std::vector<NetworkInterfaceInfo> networkInterfaces() override { return interfaces; }
    Brightness systemBrightness() override { return brightness; }
};

inline quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

constexpr qint64 kProfileId = 424242;

struct AppRig {
    TempHome home;
    AppPath savedPath = appPath();
    FakeHelperService helper;
    CoreEventManager events;
    std::unique_ptr<CoreService> service;
    std::unique_ptr<CoreController> core;
    FakeUi ui;
    FakeDesktop desktop;
    std::deque<AuthorizeCode> authorizeAnswers;
    int authorizeCalls = 0;
    std::unique_ptr<Database> db;
    std::unique_ptr<CompositionRoot> root;
    quint16 mixedPort = freePort();

    // seed: what an earlier run left in the database, stored before the controller layer is built
    // (the profile is then stored by the seed, not by the rig). helperPort: where the helper
    // service is asked (1: nothing listens).
    explicit AppRig(std::function<void(SetupHooks&)> adjust = {},
                    std::function<void(Database&, const Profile&)> seed = {}, quint16 helperPort = 1) {
        const QString dir = home.path();
        appPath() = AppPath(KnownFolders{[dir]() -> std::optional<QString> { return dir; }, {}, {}}, dir);
        CoreServiceOptions options;
        options.corePath = [] { return standinCorePath(); };
        options.helperService = &helper;
        options.eventManager = &events;
        options.helperPort = helperPort;
        service = std::make_unique<CoreService>(options);
        core = std::make_unique<CoreController>(*service);
        waitUntil([&] { return service->listenerPort() != 0; });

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
        store().setConfig(config);
        if (!seed) {
            store().putProfile(profile);
        }
        writeProfile(QStringLiteral(
            "proxies: []\nproxy-groups:\n  - name: Proxy\n    type: select\n    proxies: [DIRECT]\n"
            "rules:\n  - MATCH,Proxy\n"));
    }

    ~AppRig() {
        root->globalState().stopUpdateTasks();
        spin(std::chrono::milliseconds(100));
        root.reset();
        runTask(service->shutdown(true), std::chrono::seconds(10));
        runTask(db->close());
        appPath() = savedPath;
    }

    void writeProfile(const QString& text) const {
        QDir().mkpath(home.file("profiles"));
        QFile file(home.file(QStringLiteral("profiles/%1.yaml").arg(kProfileId)));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(text.toUtf8());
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
