#include "app/global_state.h"

#include <stdexcept>

#include "app/account_wiring.h"
#include "app/detached.h"
#include "auth/session_state.h"
#include "bridge/core_controller.h"
#include "bridge/json_decode.h"
#include "common/errors.h"
#include "common/future.h"
#include "common/owner_guard.h"
#include "common/print.h"
#include "common/timings.h"
#include "l10n/app_localizations.h"
#include "models/app_state.h"
#include "script/script_runner.h"
#include "state/containers/database.h"
#include "state/containers/runtime.h"
#include "state/containers/settings.h"
#include "storage/backup/backup.h"
#include "storage/database/database.h"
#include "storage/managed/managed_profiles.h"
#include "storage/migration/migration.h"
#include "storage/prefs/preferences.h"

namespace varnel {

namespace {
QString catalogue(const char* key) {
    return appLocalizations().text(QString::fromLatin1(key));
}
} // namespace

PackageInfo fallbackPackageInfo() {
    return PackageInfo{QStringLiteral("Varnel"), QStringLiteral("0.0.0"), QStringLiteral("0")};
}

namespace {

void initLog(const QString& text) {
    commonPrint().log(QStringLiteral("[INIT] ") + text);
}

void fillDefaults(StartupServices& s) {
    if (!s.preferences) {
        s.preferences = &preferences();
    }
    if (!s.migration) {
        s.migration = &migration();
    }
    if (!s.database) {
        s.database = &database();
    }
}

} // namespace

QCoro::Task<std::unique_ptr<state::Root>> GlobalState::init(int version, StartupServices services) {
    co_await initDynamicColor(services);
    co_return co_await initData(version, std::move(services));
}

QCoro::Task<void> GlobalState::initDynamicColor(StartupServices services) {
    const QColor fallback = QColor::fromRgba(0xFFD8C0C3);
    if (!services.accentColor) {
        accentColor = fallback;
        co_return;
    }
    auto alive = m_alive;
    try {
        TimeoutOptions<std::optional<QColor>> limit;
        limit.duration = timings().platformInfo;
        limit.onTimeout = [] { return std::optional<QColor>(); };
        limit.tag = QStringLiteral("accentColor");
        const std::optional<QColor> color =
            co_await whileAlive(alive, withTimeout(services.accentColor(), std::move(limit)));
        accentColor = color && color->isValid() ? *color : fallback;
    } catch (const OwnerGone&) {
        throw;
    } catch (...) {
        accentColor = fallback;
    }
}

QCoro::Task<std::unique_ptr<state::Root>> GlobalState::initData(int version, StartupServices services) {
    fillDefaults(services);
    const Brightness brightness = services.brightness ? services.brightness() : Brightness::light;
    const AppState appState = AppState::initial(brightness, version);
    std::vector<state::Override> seeds = state::buildAppStateOverrides(appState);

    PackageInfo info = fallbackPackageInfo();
    auto alive = m_alive;
    if (services.packageInfo) {
        try {
            TimeoutOptions<std::optional<PackageInfo>> limit;
            limit.duration = timings().platformInfo;
            limit.onTimeout = [] { return std::optional<PackageInfo>(); };
            limit.tag = QStringLiteral("packageInfo");
            if (auto read =
                    co_await whileAlive(alive, withTimeout(services.packageInfo(), std::move(limit)))) {
                info = *read;
            }
        } catch (const std::exception& e) {
            commonPrint().log(QStringLiteral("package information unavailable: ") +
                                  QString::fromUtf8(e.what()),
                              LogLevel::warning);
        }
    }
    setPackageInfo(info);
    varnel::setPackageInfo(info);

    // Data of an older version comes back as records: stored into the database and saved as
    // settings together, before the settings answer.
    Preferences& prefs = *services.preferences;
    Database& db = *services.database;
    Migration::Handler store = [&db, &prefs](MigrationData data) -> QCoro::Task<Config> {
        Config config = Config::realFromJson(data.configMap ? data.configMap->json() : Json(nullptr));
        auto restoring = db.restore(data.profiles, data.scripts, data.rules, data.links, false);
        prefs.saveConfig(config);
        co_await std::move(restoring);
        // Both on disk before the settings answer, the settings' write on a worker.
        co_await prefs.written();
        co_return config;
    };
    // A restore that the last process did not live to end is finished or undone before anything
    // reads what it changes. What cannot be done is logged: the start goes on.
    try {
        QCoro::Task<void> finishing = finishInterruptedRestore(prefs, db);
        co_await whileAlive(alive, std::move(finishing));
    } catch (const OwnerGone&) {
        throw;
    } catch (const std::exception& e) {
        commonPrint().log(QStringLiteral("unfinished restore not settled: ") + QString::fromUtf8(e.what()),
                          LogLevel::warning);
    }
    const std::optional<Json> configMap = prefs.getConfigMap();
    Config config = co_await services.migration->migrationIfNeeded(configMap, store);
    initLog(QStringLiteral("initData settings ready storeOpen=%1")
                .arg(prefs.isInit() ? QStringLiteral("true") : QStringLiteral("false")));
    // The user's language as soon as the settings tell it: a database that cannot be opened (a full
    // disk) ends the start-up on a screen in that language.
    if (services.loadLocale) {
        services.loadLocale(config.appSettingProps.locale);
    } else {
        AppLocalizations::loadForStartup(config.appSettingProps.locale);
    }

    const QList<Profile> profiles = co_await whileAlive(alive, db.profilesDao().all().get());
    // The secret key is read, or made and synced, on a disk worker before the first screen binds the
    // account, which protects the account's signature key on the UI thread (the key was made there).
    // Once the database is open: on a nearly full disk the database has the room first, without which
    // there is no launch at all. (A restore's settings or an older version's WebDAV password, protected
    // above, make the key where they run in a home that has none yet.)
    QCoro::Task<void> preparing = prefs.prepareSecrets();
    co_await whileAlive(alive, std::move(preparing));
    // A current id that names no stored profile (settings restored from another home by an earlier
    // version) would have every setup look for a file that is not there: none is current instead.
    if (const auto current = existingProfileId(profiles, {config.currentProfileId});
        current != config.currentProfileId) {
        commonPrint().log(QStringLiteral("the current profile %1 is not stored; none is current")
                              .arg(config.currentProfileId.value_or(0)),
                          LogLevel::warning);
        config.currentProfileId = current;
    }
    for (auto& seed : state::buildConfigOverrides(config)) {
        seeds.push_back(std::move(seed));
    }
    seeds.push_back(state::databaseProvider.overrideWithValue(&db));
    // The signed-in state is read from the settings this root was given, as the controller's account
    // calls are.
    seeds.push_back(authSessionProvider.overrideWith(authSessionBuild(accountServiceOptions(&prefs))));
    auto root = std::make_unique<state::Root>(std::move(seeds));
    try {
        // Without the account layer nothing knows where a zone's subscription comes from: no
        // profile is taken for one by its label.
        managed::ManagedProfileState(prefs.store())
            .hydrateManagedProfiles(services.inferManagedProfiles ? services.inferManagedProfiles(profiles)
                                                                  : QMap<qint64, QString>());
    } catch (const std::exception& e) {
        // An unreadable settings store is offered for deletion once the window is up.
        commonPrint().log(QStringLiteral("managed profiles not restored: ") + QString::fromUtf8(e.what()),
                          LogLevel::warning);
    }
    state::Profiles{*root}.setAndReorder(profiles);
    initLog(QStringLiteral("initData profiles=%1").arg(profiles.size()));
    co_return root;
}

GlobalState::GlobalState(CoreController& core, AppUi& ui, StatusMessageQueue& messages)
    : m_core(core), m_ui(&ui), m_messages(messages) {}

GlobalState::~GlobalState() {
    *m_alive = false;
    stopUpdateTasks();
}

void GlobalState::setCoreSHA256(const QString& digest) {
    if (m_coreSHA256Set) {
        throw std::logic_error("coreSHA256 is already set");
    }
    m_coreSHA256Set = true;
    m_coreSHA256 = digest;
}

void GlobalState::setPackageInfo(const PackageInfo& info) {
    if (m_packageInfo) {
        throw std::logic_error("packageInfo is already set");
    }
    m_packageInfo = info;
}

bool GlobalState::isStart() const {
    return startTime && *startTime <= QDateTime::currentDateTime();
}

CoreListenerError::CoreListenerError()
    : std::runtime_error(appLocalizations().coreListenFailed().toStdString()) {}

QCoro::Task<void> GlobalState::handleStart(QList<UpdateTask> tasks) {
    const bool wasStarted = startTime.has_value();
    if (!wasStarted) {
        startTime = QDateTime::currentDateTime();
    }
    // A core that cannot open its listener (the port is taken) has not started: the proxy stays
    // stopped and the caller hears of it, instead of a run time ticking over no listener.
    bool listening = false;
    auto alive = m_alive;
    try {
        listening = co_await whileAlive(alive, m_core.startListener());
    } catch (const OwnerGone&) {
        throw;
    } catch (...) {
        if (!wasStarted) {
            startTime.reset();
        }
        throw;
    }
    if (!listening) {
        // Whatever ran before, nothing listens now: no start time, and no run-time loop either.
        startTime.reset();
        stopUpdateTasks();
        if (!m_core.isCompleted()) {
            // No core answered at all: that is not a taken port, and the core's end is reported apart.
            throw UserError::byKey(QStringLiteral("coreStopped"));
        }
        throw CoreListenerError();
    }
    runDetached(startUpdateTasks(std::move(tasks)), QStringLiteral("update loop"));
}

QCoro::Task<void> GlobalState::handleStop() {
    startTime.reset();
    auto alive = m_alive;
    try {
        // A core that does not answer within the limit counts as having answered false.
        TimeoutOptions<bool> limit;
        limit.duration = timings().coreStopListener;
        limit.onTimeout = [] { return false; };
        limit.tag = QStringLiteral("stopListener");
        co_await whileAlive(alive, withTimeout<bool>(m_core.stopListener(), std::move(limit)));
    } catch (const std::exception& e) {
        commonPrint().log(QStringLiteral("stopListener failed: %1 stack: ").arg(QString::fromUtf8(e.what())),
                          LogLevel::warning);
    }
    stopUpdateTasks();
}

QCoro::Task<void> GlobalState::startUpdateTasks(std::optional<QList<UpdateTask>> tasks) {
    if (m_loop != Loop::idle) {
        co_return;
    }
    if (tasks) {
        m_updateTasks = std::move(*tasks);
    }
    if (m_updateTasks.isEmpty()) {
        co_return;
    }
    co_await runPass(++m_generation);
}

QCoro::Task<void> GlobalState::runPass(quint64 generation) {
    m_loop = Loop::running;
    auto alive = m_alive;
    co_await executorUpdateTask();
    if (!*alive) {
        co_return;
    }
    // A stop during the pass (and any start after it) changed the generation: arm nothing.
    if (generation != m_generation) {
        co_return;
    }
    armTimer(generation);
}

void GlobalState::armTimer(quint64 generation) {
    m_loop = Loop::waiting;
    m_updateTimer = new QTimer();
    m_timerGeneration = generation;
    m_updateTimer->setSingleShot(true);
    m_updateTimer->setTimerType(Qt::PreciseTimer);
    QObject::connect(m_updateTimer, &QTimer::timeout, m_updateTimer, [this, generation] {
        clearTimerOf(generation);
        if (generation != m_generation || m_updateTasks.isEmpty()) {
            m_loop = Loop::idle;
            return;
        }
        runDetached(runPass(generation), QStringLiteral("update loop"));
    });
    m_updateTimer->start(timings().updateLoop);
}

QCoro::Task<void> GlobalState::executorUpdateTask() {
    const QList<UpdateTask> tasks = m_updateTasks;
    // The loop this pass belongs to; a stop and a start while it runs make a new loop, whose timer
    // this pass must not touch.
    const quint64 generation = m_generation;
    auto alive = m_alive;
    for (const UpdateTask& task : tasks) {
        if (!*alive) {
            co_return;
        }
        // One failing task must not end the loop: it is logged, and the loop goes on.
        try {
            co_await task();
        } catch (const std::exception& e) {
            commonPrint().log(QStringLiteral("update task failed: ") + QString::fromUtf8(e.what()),
                              LogLevel::warning);
        } catch (...) {
            commonPrint().log(QStringLiteral("update task failed"), LogLevel::warning);
        }
    }
    if (!*alive) {
        co_return;
    }
    clearTimerOf(generation);
}

void GlobalState::clearTimerOf(quint64 generation) {
    if (m_updateTimer && m_timerGeneration == generation) {
        m_updateTimer->stop();
        m_updateTimer->deleteLater();
        m_updateTimer = nullptr;
    }
}

void GlobalState::stopUpdateTasks() {
    clearTimerOf(m_timerGeneration);
    ++m_generation;
    m_loop = Loop::idle;
}

QCoro::Task<Json> GlobalState::handleEvaluate(QString script, Json& config) {
    if (!config.contains("proxy-providers") || config["proxy-providers"].is_null()) {
        config["proxy-providers"] = Json::object();
    }
    // The script reads the map as text, written here rather than from a copy; its answer is read
    // by the client's fast reader (large maps stay linear).
    ScriptRunOptions options;
    options.decode = [](std::string_view text) { return bridge::decodeJson(text); };
    std::string text = config.dump();
    auto run = evaluateOverrideScriptText(std::move(script), std::move(text), std::move(options));
    co_return co_await std::move(run);
}

QCoro::Task<std::optional<bool>> GlobalState::showMessage(QString message, std::optional<QString> title,
                                                          bool cancelable, QList<DialogAction> extraActions,
                                                          std::optional<QString> cancelText,
                                                          std::optional<QString> confirmText) {
    MessageDialog dialog;
    dialog.title = title.value_or(catalogue("tip"));
    dialog.message = std::move(message);
    dialog.cancelable = cancelable;
    dialog.cancelText = cancelText.value_or(catalogue("cancel"));
    dialog.confirmText = confirmText.value_or(catalogue("confirm"));
    dialog.extraActions = std::move(extraActions);
    co_return co_await m_ui->showMessage(std::move(dialog));
}

void GlobalState::showNotifier(const QString& text, std::optional<std::pair<QString, Callback>> actionState) {
    if (text.isEmpty() || !m_ui->hasRootView()) {
        return;
    }
    m_messages.message(text, std::move(actionState));
}

void GlobalState::showNotice(const QString& text) {
    if (text.isEmpty() || !m_ui->hasRootView()) {
        return;
    }
    commonPrint().log(QStringLiteral("message: ") + text);
    MessageDialog dialog;
    dialog.message = text;
    dialog.cancelable = false;
    dialog.confirmText = catalogue("noticeClose");
    // Its answer says nothing: closed is all there is to it.
    runDetached(
        [](QCoro::Task<std::optional<bool>> shown) -> QCoro::Task<void> {
            co_await std::move(shown);
        }(m_ui->showMessage(std::move(dialog))),
        QStringLiteral("notice"));
}

QCoro::Task<void> GlobalState::openUrl(QString url, std::optional<QString> displayText) {
    QString shown = displayText.value_or(QString()).trimmed();
    if (shown.isEmpty()) {
        shown = url;
    }
    auto alive = m_alive;
    auto asked = showMessage(shown, catalogue("externalLink"), true, {}, std::nullopt, catalogue("go"));
    const auto confirmed = co_await whileAlive(alive, std::move(asked));
    if (confirmed != std::optional<bool>(true)) {
        co_return;
    }
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.scheme().isEmpty()) {
        throw std::invalid_argument("invalid URL: " + url.toStdString());
    }
    m_ui->openUrl(parsed);
}

QCoro::Task<std::optional<bool>> GlobalState::showAllUpdatingMessagesDialog(QList<UpdatingMessage> messages) {
    co_return co_await m_ui->showUpdatingMessages(std::move(messages));
}

} // namespace varnel
