#pragma once
// The application controller: every user action runs through one of its operations. This part holds
// the core lifecycle (connect, initialise, restart, TUN rights, start and stop, exit), the
// configuration setup, the runtime update tasks and getters, and the failure wrappers.
//
// Core restarts, connects and shutdowns run one at a time (lifecycle lock), so two restarts never
// start two cores; full setups and live updates reach the core in the order their values were read
// (config lock), so a setup built from older settings never lands after a newer live update.

#include <QElapsedTimer>
#include <QString>

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>

#include "app/app_ports.h"
#include "app/app_store.h"
#include "app/async_mutex.h"
#include "app/global_state.h"
#include "app/loading.h"
#include "bridge/diagnostic/diagnostic.h"
#include "common/print.h"
#include "models/core/core_params.h"
#include "models/reported.h"

namespace varnel {

class CoreController;

struct ControllerServices {
    CoreController& core;
    GlobalState& globalState;
    AppStore& store;
    DesktopPort& desktop;
    SetupHooks hooks;
    QString configFilePath; // "config.yaml" in the home directory
    QString profilesPath;
    QString scriptsPath;
};

struct RunOptions {
    bool silence = true;
    std::optional<QString> title;
    std::function<void()> onStart;
    std::function<void()> onEnd;
    std::optional<DiagnosticContext> diagnosticContext;
};

// SetupStateExt.needSetup: whether anything that matters changed since the last setup.
bool needSetup(const SetupState& next, const std::optional<SetupState>& last);

class AppController {
public:
    explicit AppController(ControllerServices services);
    ~AppController();

    // ---- attach ----
    bool attached() const { return m_attached; }
    // Sets the attached flag once (a second call is an error) and hands application log lines to
    // the log list.
    void attach();

    // ---- core lifecycle ----
    QCoro::Task<void> connectCore();
    QCoro::Task<void> initCore();
    QCoro::Task<void> restartCore(bool start = false);
    QCoro::Task<bool> tryStartCore();
    QCoro::Task<Result<bool>> requestAdmin(bool wantTun);
    QCoro::Task<void> updateStatus(bool isStart, bool isInit = false);
    // A shutdown of the core in the same one-at-a-time order as restarts and connects.
    QCoro::Task<void> shutdownCore(bool wait);
    QCoro::Task<void> handleBackOrExit();
    QCoro::Task<void> handleExit();
    // The start-up status step: start when the proxy was running or auto-run is on, else apply.
    QCoro::Task<void> initStatus();

    // ---- configuration setup ----
    QCoro::Task<void> applyProfile(bool force = false, std::function<QCoro::Task<void>()> preloadInvoke = {},
                                   bool silence = false);
    void applyProfileDebounce(bool force = false);
    QCoro::Task<bool> needSetup();
    QCoro::Task<void> setupConfig(std::function<QCoro::Task<void>()> preloadInvoke);
    QCoro::Task<Json> getProfile(KestrixConfig config, SetupState state);
    QCoro::Task<Json> getProfileWithId(qint64 profileId);
    SetupParams setupParams() const;
    // The live update of the core's configuration (debounced by updateConfigDebounce).
    QCoro::Task<void> updateConfig();
    void updateConfigDebounce();

    // ---- groups and providers ----
    QCoro::Task<void> updateGroups();
    QCoro::Task<void> updateProviders();
    void updateGroupsDebounce();

    // ---- runtime values ----
    void updateRunTime();
    QCoro::Task<void> updateTraffic();
    // The local address is none while it is read again, then the preferred interface's ("" for none).
    QCoro::Task<void> updateLocalIp();
    // Reads the desktop's brightness once the next frame has been drawn.
    void updateBrightness();
    void addCheckIp();
    // Asks for an IP lookup unless one is running or its answer is shown.
    void tryCheckIp();
    void savePreferencesDebounce();
    QList<UpdateTask> updateTasks();

    // ---- getters ----
    CoreStatus coreStatus() const { return m_store.coreStatus(); }
    bool isReady() const { return m_attached && m_store.initialized(); }
    bool isCoreReady() const { return m_attached && m_store.coreStatus() == CoreStatus::connected; }
    bool isStart() const { return m_store.isStart(); }
    Config config() const { return m_store.config(); }
    QString ua() const;
    std::optional<Profile> currentProfile() const { return m_store.currentProfile(); }
    bool isMobile() const;
    QList<Group> groups() const { return m_store.groups(); }
    std::optional<QString> getCurrentGroupName() const;
    std::optional<QString> getSelectedProxyName(const QString& groupName) const;
    int getProxiesColumns() const;
    QString getRealTestUrl(const std::optional<QString>& url) const;

    // ---- failure wrappers ----
    template <typename T>
    QCoro::Task<std::optional<T>> safeRun(std::function<QCoro::Task<T>()> action, RunOptions options = {});
    QCoro::Task<bool> safeRunVoid(std::function<QCoro::Task<void>()> action, RunOptions options = {});
    template <typename T>
    QCoro::Task<std::optional<T>> loadingRun(std::function<QCoro::Task<T>()> action,
                                             std::optional<LoadingTag> tag, RunOptions options = {});
    QCoro::Task<bool> loadingRunVoid(std::function<QCoro::Task<void>()> action, std::optional<LoadingTag> tag,
                                     RunOptions options = {});
    void toPage(PageLabel label) { m_store.setCurrentPageLabel(label); }
    Loading& loading(LoadingTag tag) { return m_loading[tag]; }

    AppStore& store() { return m_store; }
    GlobalState& globalState() { return m_gs; }
    CoreController& core() { return m_core; }

private:
    // Logs and shows a failure; rethrows when logging or the hand-over itself fails.
    void reportFailure(const QString& error, const RunOptions& options);
    QCoro::Task<void> connectCoreLocked();
    QCoro::Task<void> initCoreLocked();

    CoreController& m_core;
    GlobalState& m_gs;
    AppStore& m_store;
    DesktopPort& m_desktop;
    SetupHooks m_hooks;
    QString m_configFilePath;
    QString m_profilesPath;
    QString m_scriptsPath;
    LoadingFlags m_loading;
    AsyncMutex m_lifecycle;
    AsyncMutex m_configSend;
    bool m_attached = false;
    // Operations still waiting on the core when the controller goes away must not touch it afterwards.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// ---- templates ----

template <typename T>
QCoro::Task<std::optional<T>> AppController::safeRun(std::function<QCoro::Task<T>()> action,
                                                     RunOptions options) {
    if (options.onStart) {
        options.onStart();
    }
    QString error;
    try {
        T result = co_await action();
        if (options.onEnd) {
            options.onEnd();
        }
        co_return std::optional<T>(std::move(result));
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    } catch (...) {
        error = QStringLiteral("unknown error");
    }
    try {
        reportFailure(error, options);
    } catch (...) {
        if (options.onEnd) {
            options.onEnd();
        }
        throw;
    }
    if (options.onEnd) {
        options.onEnd();
    }
    co_return std::nullopt;
}

template <typename T>
QCoro::Task<std::optional<T>> AppController::loadingRun(std::function<QCoro::Task<T>()> action,
                                                        std::optional<LoadingTag> tag, RunOptions options) {
    if (tag) {
        Loading* flag = &m_loading[*tag];
        options.onStart = [flag] { flag->start(); };
        options.onEnd = [flag] { flag->stop(); };
    } else {
        options.onStart = nullptr;
        options.onEnd = nullptr;
    }
    co_return co_await safeRun<T>(std::move(action), std::move(options));
}

} // namespace varnel
