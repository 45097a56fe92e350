#pragma once
// The process-wide object of the controller layer that is not a state container: the start-up before
// the first frame (settings through the migration, language, the seeded containers, profiles), values
// read once at start-up, the proxy's start time, the last applied setup state, the one-second update
// loop, the override-script runner, and the shared dialogs and short messages.

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

#include "app/app_ports.h"
#include "app/status_messages.h"
#include "bridge/diagnostic/diagnostic.h"
#include "bridge/http/version.h"
#include "models/json.h"
#include "models/task_state.h"
#include "models/view_state.h"

namespace varnel {

class CoreController;
class Database;
class Migration;
class Preferences;

namespace state {
class Root;
}

// What the start-up before the first frame reads; each default is the process-wide or platform one.
struct StartupServices {
    Preferences* preferences = nullptr;
    Migration* migration = nullptr;
    Database* database = nullptr;
    // The desktop's light or dark appearance at start-up.
    std::function<Brightness()> brightness;
    // The application's package information (within platformInfo, else the fallback record).
    std::function<QCoro::Task<std::optional<PackageInfo>>()> packageInfo;
    // The system's accent colour, none when it has none (within platformInfo, else the default).
    std::function<QCoro::Task<std::optional<QColor>>()> accentColor;
    // Loads the message catalogue of the language setting (none: the system's language).
    std::function<void(const std::optional<QString>&)> loadLocale;
    // The zones' profiles (id -> "zone1"/"zone2") recognised among the stored ones where no record
    // says so (the account layer's inference); none: nothing is inferred.
    std::function<QMap<qint64, QString>(const QList<Profile>&)> inferManagedProfiles;
};

// The package information when the platform does not tell it in time.
PackageInfo fallbackPackageInfo();

using UpdateTask = std::function<QCoro::Task<void>()>;

// The core could not open its listeners (a port is taken): the proxy is not running. The text is
// the user's, in their language.
class CoreListenerError : public std::runtime_error {
public:
    CoreListenerError();
};

class GlobalState {
public:
    GlobalState(CoreController& core, AppUi& ui, StatusMessageQueue& messages);
    ~GlobalState();
    GlobalState(const GlobalState&) = delete;
    GlobalState& operator=(const GlobalState&) = delete;

    // ---- start-up before the first frame ----
    // Reads the accent colour, then the data; answers the seeded root of the state containers.
    // Failures pass on: the client cannot start.
    QCoro::Task<std::unique_ptr<state::Root>> init(int version, StartupServices services);
    // Never fails: any trouble keeps the default accent colour.
    QCoro::Task<void> initDynamicColor(StartupServices services);
    // The runtime record, package information, settings through the migration, the language (before
    // the database is read, so that a failure to open it is told in it), the containers seeded from
    // both, the stored profiles (and the zones that keep them).
    QCoro::Task<std::unique_ptr<state::Root>> initData(int version, StartupServices services);

    // ---- values set once ----
    const QString& coreSHA256() const { return m_coreSHA256; }
    // Throws std::logic_error on a second set.
    void setCoreSHA256(const QString& digest);
    const std::optional<PackageInfo>& packageInfo() const { return m_packageInfo; }
    void setPackageInfo(const PackageInfo& info);
    QColor accentColor = QColor::fromRgba(0xFFD8C0C3);
    bool initStatusPending = true;

    std::optional<QDateTime> startTime;
    std::optional<SetupState> lastSetupState;
    bool isStart() const;

    // ---- update loop ----
    // Raises CoreListenerError (and keeps no start time) when the core cannot open its listeners.
    QCoro::Task<void> handleStart(QList<UpdateTask> tasks);
    QCoro::Task<void> handleStop();
    // Completes when the first pass has ended.
    QCoro::Task<void> startUpdateTasks(std::optional<QList<UpdateTask>> tasks = std::nullopt);
    void stopUpdateTasks();
    QCoro::Task<void> executorUpdateTask();
    bool hasPendingUpdate() const { return m_updateTimer != nullptr; }
    bool updateLoopIdle() const { return m_loop == Loop::idle; }

    // ---- override script ----
    // Adds an empty "proxy-providers" map to the caller's configuration when it has none, then runs
    // the script's main over it; raises the script's error text or a type error.
    QCoro::Task<Json> handleEvaluate(QString script, Json& config);

    // ---- dialogs and short messages ----
    QCoro::Task<std::optional<bool>> showMessage(QString message, std::optional<QString> title = std::nullopt,
                                                 bool cancelable = true,
                                                 QList<DialogAction> extraActions = {},
                                                 std::optional<QString> cancelText = std::nullopt,
                                                 std::optional<QString> confirmText = std::nullopt);
    // Nothing for an empty text or while no root view exists.
    void showNotifier(const QString& text,
                      std::optional<std::pair<QString, Callback>> actionState = std::nullopt);
    // What the user must not miss (something of theirs lost, or not kept past this run): a dialog of
    // the text alone that stays until the user closes it, with the short messages coming and going
    // meanwhile. Not awaited. Nothing for an empty text or while no root view exists.
    void showNotice(const QString& text);
    QCoro::Task<void> openUrl(QString url, std::optional<QString> displayText = std::nullopt);
    QCoro::Task<std::optional<bool>> showAllUpdatingMessagesDialog(QList<UpdatingMessage> messages);

    AppUi& ui() { return *m_ui; }
    // The shell installs its own implementation once the root view exists.
    void setUi(AppUi& ui) { m_ui = &ui; }
    StatusMessageQueue& messages() { return m_messages; }

private:
    enum class Loop { idle, running, waiting };
    QCoro::Task<void> runPass(quint64 generation);
    void armTimer(quint64 generation);
    // Stops and drops the waiting timer only when it was armed by that generation's loop.
    void clearTimerOf(quint64 generation);

    CoreController& m_core;
    AppUi* m_ui;
    StatusMessageQueue& m_messages;
    QString m_coreSHA256;
    bool m_coreSHA256Set = false;
    std::optional<PackageInfo> m_packageInfo;
    QList<UpdateTask> m_updateTasks;
    QTimer* m_updateTimer = nullptr;
    quint64 m_timerGeneration = 0;
    Loop m_loop = Loop::idle;
    quint64 m_generation = 0;
    // Passes still running when this object goes away must not touch it afterwards.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace varnel
