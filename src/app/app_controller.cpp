#include "app/app_controller.h"

#include <QDir>
#include <QFile>
#include <QLocale>

#include <QCoro/QCoroTimer>

#include <stdexcept>

#include "app/controller_text.h"
#include "app/detached.h"
#include "app/diagnostic_copy.h"
#include "bridge/core_controller.h"
#include "bridge/http/http_overrides.h"
#include "bridge/profile/profile_files.h"
#include "common/app_path.h"
#include "common/disk_work.h"
#include "common/errors.h"
#include "common/file.h"
#include "common/function.h"
#include "common/future.h"
#include "common/ordered_file_writer.h"
#include "common/timings.h"
#include "common/user_notices.h"
#include "common/utils.h"
#include "l10n/app_localizations.h"
#include "pipeline/make_real_profile.h"
#include "pipeline/worker_tasks.h"
#include "state/containers/derived.h"
#include "state/containers/runtime.h"
#include "storage/prefs/preferences.h"

namespace varnel {

using namespace controller_text;

namespace {

// How often one setup starts its build again when the current profile keeps changing under it.
constexpr int kSetupRounds = 3;

// A 300 ms floor under the core's connection.
QCoro::Task<void> delay(Millis duration) {
    co_await QCoro::sleepFor(duration);
}

} // namespace

bool needSetup(const SetupState& next, const std::optional<SetupState>& last) {
    if (!last) {
        return false;
    }
    if (next.profileId != last->profileId || next.profileLastUpdateDate != last->profileLastUpdateDate) {
        return true;
    }
    if (next.overwriteType == last->overwriteType) {
        if (next.overwriteType == OverwriteType::script) {
            if (next.script != last->script) {
                return true;
            }
        } else if (next.addedRules != last->addedRules) {
            return true;
        }
    } else {
        // A switch between standard rules and a script changes what getProfile applies, so the
        // override view's non-forced apply must notice it.
        return true;
    }
    if (next.overrideDns != last->overrideDns) {
        return true;
    }
    if (next.overrideDns && last->overrideDns && next.dns != last->dns) {
        return true;
    }
    return false;
}

AppController::AppController(ControllerServices services)
    : m_core(services.core)
    , m_gs(services.globalState)
    , m_store(services.store)
    , m_desktop(services.desktop)
    , m_hooks(std::move(services.hooks))
    , m_configFilePath(std::move(services.configFilePath))
    , m_profilesPath(std::move(services.profilesPath))
    , m_scriptsPath(std::move(services.scriptsPath))
    , m_preferences(services.preferences ? services.preferences : &varnel::preferences())
    , m_startupErrors(services.startupErrors)
    , m_account(std::move(services.account)) {
    if (!m_startupErrors) {
        m_ownStartupErrors = std::make_unique<HeadlessStartupErrors>();
        m_startupErrors = m_ownStartupErrors.get();
    }
    AccountHooks fallback = defaultAccountHooks();
    if (!m_account.guessZone) {
        m_account.guessZone = fallback.guessZone;
    }
    if (!m_account.syncManagedProfile) {
        m_account.syncManagedProfile = fallback.syncManagedProfile;
    }
    if (!m_account.statusNotice) {
        m_account.statusNotice = fallback.statusNotice;
    }
    if (!m_account.onSyncFailure) {
        m_account.onSyncFailure = fallback.onSyncFailure;
    }
    if (!m_account.endAccountWork) {
        m_account.endAccountWork = fallback.endAccountWork;
    }
    m_settingsOnDisk = m_store.config();
    // A write of the settings store that nobody awaits (the account's entries) and that failed: the
    // change is in force but not on disk, and the user hears of it as of a settings save that failed.
    m_preferences->setUnawaitedFailureHandler([this, alive = m_alive](const std::exception_ptr& failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            commonPrint().log(QStringLiteral("settings not written: ") + QString::fromUtf8(e.what()),
                              LogLevel::warning);
            if (*alive) {
                tellSettingsNotSaved(settingsNotSavedText(std::nullopt, e));
            }
        }
    });
}

AppController::~AppController() {
    // The watchdog's end calls the desktop: none runs once the controller is gone.
    exitWatchdog().standDown();
    *m_alive = false;
    for (FunctionTag tag : {FunctionTag::changeProxy, FunctionTag::autoLaunch}) {
        debouncer().cancel(tag);
    }
    if (m_attached) {
        commonPrint().clearSink();
        setUserNoticeSink({});
        OrvaneHttpOverrides::clearStateAccess();
        setDiagnosticEnvironmentProvider({});
    }
}

// ---------------------------------------------------------------- core lifecycle

QCoro::Task<void> AppController::connectCore() {
    auto guard = co_await m_lifecycle.lock();
    co_await connectCoreLocked();
}

QCoro::Task<void> AppController::connectCoreLocked() {
    QElapsedTimer timer;
    timer.start();
    initLog(QStringLiteral("connectCore start"));
    m_store.setCoreStatus(CoreStatus::connecting);
    auto alive = m_alive;
    // Both run together; the status never turns connected in less than the minimum.
    auto floor = delay(timings().connectMinimum);
    const QString error = co_await whileAlive(alive, m_core.preload());
    co_await whileAlive(alive, std::move(floor));
    if (!error.isEmpty()) {
        // The reason goes to the log; the user hears that the core is down, in their language. The
        // calls that follow answer at once (the bridge knows the core is gone).
        commonPrint().log(QStringLiteral("connectCore failed: ") + error, LogLevel::warning);
        m_store.setCoreStatus(CoreStatus::disconnected);
        m_gs.showNotifier(appLocalizations().coreStopped());
        co_return;
    }
    m_store.setCoreStatus(CoreStatus::connected);
    initLog(QStringLiteral("connectCore complete elapsedMs=") + elapsed(timer));
}

QCoro::Task<void> AppController::initCore() {
    auto guard = co_await m_lifecycle.lock();
    co_await initCoreLocked();
}

QCoro::Task<void> AppController::initCoreLocked() {
    QElapsedTimer timer;
    timer.start();
    auto alive = m_alive;
    const bool isInit = co_await whileAlive(alive, m_core.isInit());
    const int version = m_store.version();
    initLog(QStringLiteral("initCore start isInit=%1 version=%2").arg(boolText(isInit)).arg(version));
    if (isInit) {
        co_await whileAlive(alive, updateGroups());
    } else {
        // CoreController::init builds its InitParams as a braced temporary inside co_await, which
        // g++ 12 destroys twice (the home path's string is released one time too many); the same two
        // steps with a named argument avoid it.
        co_await whileAlive(alive, m_core.initGeo());
        InitParams params;
        params.homeDir = appPath().homeDirPath();
        params.version = version;
        co_await m_core.service().init(std::move(params));
    }
    initLog(QStringLiteral("initCore complete isInit=%1 elapsedMs=%2").arg(boolText(isInit), elapsed(timer)));
}

QCoro::Task<void> AppController::restartCore(bool start) {
    {
        // Shut down, connect and initialise as one step: a second restart waits for this one, so
        // only one core process is ever started at a time.
        auto alive = m_alive;
        auto guard = co_await whileAlive(alive, m_lifecycle.lock());
        m_store.setCoreStatus(CoreStatus::disconnected);
        co_await whileAlive(alive, m_core.shutdown(true));
        co_await whileAlive(alive, connectCoreLocked());
        co_await whileAlive(alive, initCoreLocked());
    }
    if (!start && !m_store.isStart()) {
        co_await applyProfile(true);
        co_return;
    }
    co_await updateStatus(true, true);
}

QCoro::Task<void> AppController::shutdownCore(bool wait) {
    auto alive = m_alive;
    auto guard = co_await whileAlive(alive, m_lifecycle.lock());
    // Stopped on purpose (a core being replaced): its closed connection is no crash to tell of.
    m_store.setCoreStatus(CoreStatus::disconnected);
    co_await m_core.shutdown(wait);
}

QCoro::Task<bool> AppController::tryStartCore() {
    if (m_core.isCompleted()) {
        co_return false;
    }
    co_await restartCore(true);
    co_return true;
}

QCoro::Task<Result<bool>> AppController::requestAdmin(bool wantTun) {
    const bool granted = m_store.realTunEnable();
    if (wantTun && !granted && m_hooks.authorizeCore) {
        auto alive = m_alive;
        const AuthorizeCode code = co_await m_hooks.authorizeCore();
        requireAlive(alive);
        if (code == AuthorizeCode::error) {
            wantTun = false;
        } else if (code == AuthorizeCode::success) {
            co_await whileAlive(alive, restartCore());
            co_return Result<bool>::error(QString());
        }
    }
    m_store.setRealTunEnable(wantTun);
    co_return Result<bool>::success(wantTun);
}

QList<UpdateTask> AppController::updateTasks() {
    auto alive = m_alive;
    return {[this, alive]() -> QCoro::Task<void> {
                if (*alive) {
                    updateRunTime();
                }
                co_return;
            },
            [this, alive]() -> QCoro::Task<void> {
                if (*alive) {
                    co_await updateTraffic();
                }
            }};
}

QCoro::Task<void> AppController::updateStatus(bool isStart, bool isInit) {
    QElapsedTimer timer;
    timer.start();
    initLog(QStringLiteral("updateStatus start isStart=%1 isInit=%2 initProvider=%3 coreStatus=%4")
                .arg(boolText(isStart), boolText(isInit), boolText(m_store.initialized()),
                     statusText(m_store.coreStatus())));
    auto alive = m_alive;
    if (!isStart) {
        co_await m_gs.handleStop();
        requireAlive(alive);
        m_core.resetTraffic();
        m_store.clearTraffics();
        m_store.setTotalTraffic(Traffic{});
        m_store.setRunTime(std::nullopt);
        addCheckIp();
    } else if (isInit) {
        m_gs.initStatusPending = false;
        // The start runs alongside the setup and nobody awaits it: its listener failure is handled here.
        // It outlives the lambda that starts it, so what it needs after its wait is held by its own
        // frame (parameters), never by the lambda's captures, and it stops if the controller has gone.
        // Named before the wait: g++ 12 may destroy temporaries of a co_await operand twice, which
        // would release the captured liveness flag one time too many.
        std::function<QCoro::Task<void>()> startAlongside = [this, alive]() {
            return [](AppController& c, std::shared_ptr<bool> stillAlive) -> QCoro::Task<void> {
                bool listenerFailed = false;
                try {
                    auto tasks = c.updateTasks();
                    co_await c.m_gs.handleStart(std::move(tasks));
                } catch (const CoreListenerError&) {
                    listenerFailed = true;
                }
                if (listenerFailed && *stillAlive) {
                    co_await c.stopAfterListenerFailure();
                }
            }(*this, alive);
        };
        co_await applyProfile(true, std::move(startAlongside));
    } else {
        const bool restarted = co_await tryStartCore();
        requireAlive(alive);
        if (restarted) {
            initLog(QStringLiteral("updateStatus exited after tryStartCore restart elapsedMs=") +
                    elapsed(timer));
            co_return;
        }
        if (!m_store.initialized()) {
            initLog(QStringLiteral("updateStatus aborted because initProvider=false elapsedMs=") +
                    elapsed(timer));
            co_return;
        }
        bool listenerFailed = false;
        try {
            co_await m_gs.handleStart(updateTasks());
        } catch (const CoreListenerError&) {
            listenerFailed = true;
        }
        requireAlive(alive);
        if (listenerFailed) {
            co_await stopAfterListenerFailure();
            co_return;
        }
        applyProfileDebounce(true);
    }
    initLog(QStringLiteral("updateStatus complete isStart=%1 isInit=%2 elapsedMs=%3")
                .arg(boolText(isStart), boolText(isInit), elapsed(timer)));
}

QCoro::Task<void> AppController::initStatus() {
    if (!m_gs.initStatusPending) {
        commonPrint().log(QStringLiteral("init status cancel"));
        co_return;
    }
    const bool currentIsStart = m_gs.isStart();
    const bool autoRun = m_store.config().appSettingProps.autoRun;
    initLog(QStringLiteral("init status start currentIsStart=%1 autoRun=%2")
                .arg(boolText(currentIsStart), boolText(autoRun)));
    const bool target = currentIsStart ? true : autoRun;
    initLog(QStringLiteral("init status resolved targetStart=%1 startTime=%2")
                .arg(boolText(target),
                     m_gs.startTime ? m_gs.startTime->toString(Qt::ISODateWithMs) : QStringLiteral("null")));
    if (target) {
        co_await updateStatus(true, true);
    } else {
        co_await applyProfile(true);
    }
    initLog(QStringLiteral("init status complete targetStart=") + boolText(target));
}

QCoro::Task<void> AppController::handleBackOrExit() {
    if (m_store.backBlock()) {
        co_return;
    }
    co_await handleCloseOrExit();
}

QCoro::Task<void> AppController::handleCloseOrExit() {
    if (m_store.config().appSettingProps.minimizeOnExit) {
        // The window goes as asked while the settings are written (a slow disk takes seconds);
        // settings that could not be written are told.
        saveSettingsDetached();
        // Hidden only where a tray icon can bring it back; without one, to the task bar.
        if (m_desktop.trayIconShown()) {
            co_await m_desktop.hideToTray();
        } else {
            co_await m_desktop.minimizeWindow();
        }
        co_return;
    }
    co_await handleExit();
}

ExitWatchdog& AppController::exitWatchdog() {
    ExitWatchdog* process = m_desktop.processExitWatchdog();
    return process ? *process : m_exitWatchdog;
}

QDeadlineTimer AppController::armExitLimit() {
    // Whatever the steps of the exit do, and whatever holds the UI thread meanwhile, the process ends
    // within the limit: the watchdog keeps it on a thread of its own, where the window cannot be
    // touched. Armed already when the system's request to end came first: its deadline stands.
    DesktopPort* desktop = &m_desktop;
    const QDeadlineTimer deadline =
        exitWatchdog().arm(timings().exitWatchdog, [desktop] { desktop->exitProcessFromWatchdog(); });
    // Files still being written, and disk jobs still running, are waited for, up to that limit and no
    // longer.
    setDiskExitDeadline(deadline);
    return deadline;
}

QCoro::Task<void> AppController::handleExit() {
    armExitLimit();
    auto alive = m_alive;
    // A change made within the save's quiet period is written now: the process would end before it.
    if (debouncer().isBusy(FunctionTag::savePreferences)) {
        debouncer().cancel(FunctionTag::savePreferences);
        saveSettingsDetached();
    }
    std::exception_ptr failure;
    try {
        auto proxyOff = m_desktop.stopSystemProxy();
        auto trayOff = m_desktop.destroyTray();
        co_await std::move(proxyOff);
        co_await whileAlive(alive, std::move(trayOff));
        // The core is stopped on purpose: its closed connection is no crash to tell the user of while
        // the window is still shown (a restart marks it the same way).
        m_store.setCoreStatus(CoreStatus::disconnected);
        co_await whileAlive(alive, m_core.destroy());
        // The settings and every other file asked for are on disk before the process ends, and so is
        // what a disk job was writing (the launch's geo copy, a desktop entry, a restore's step).
        co_await whileAlive(alive, whenDiskQuiet());
        commonPrint().log(QStringLiteral("exit"));
    } catch (const ControllerGone&) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    // Only one of the two ends the process: past the limit the watchdog has ended it already.
    if (exitWatchdog().standDown()) {
        m_desktop.exitProcess();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

// ---------------------------------------------------------------- configuration setup

QCoro::Task<void> AppController::applyProfile(bool force, std::function<QCoro::Task<void>()> preloadInvoke,
                                              bool silence) {
    QElapsedTimer timer;
    timer.start();
    initLog(QStringLiteral("applyProfile start force=%1 silence=%2 currentProfileId=%3")
                .arg(boolText(force), boolText(silence), idText(m_store.currentProfileId())));
    if (!force && !(co_await needSetup())) {
        initLog(QStringLiteral("applyProfile skip needSetup=false elapsedMs=") + elapsed(timer));
        co_return;
    }
    RunOptions options;
    options.silence = true;
    // Named before the wait: g++ 12 may destroy temporaries of a co_await operand twice.
    // Each step resumes after a wait in which the controller may have gone (the process ending).
    auto alive = m_alive;
    std::function<QCoro::Task<void>()> steps = [this, preloadInvoke, alive]() -> QCoro::Task<void> {
        co_await setupConfig(preloadInvoke);
        requireAlive(alive);
        co_await updateGroups();
        requireAlive(alive);
        co_await updateProviders();
    };
    const std::optional<LoadingTag> tag =
        silence ? std::nullopt : std::optional<LoadingTag>(LoadingTag::proxies);
    co_await loadingRunVoid(std::move(steps), tag, std::move(options));
    initLog(QStringLiteral("applyProfile complete force=%1 silence=%2 elapsedMs=%3")
                .arg(boolText(force), boolText(silence), elapsed(timer)));
}

void AppController::applyProfileDebounce(bool force) {
    debouncer().call(FunctionTag::applyProfile, [this, force] {
        runDetached(applyProfile(force, {}, true), QStringLiteral("applyProfile"));
    });
}

QCoro::Task<bool> AppController::needSetup() {
    const auto id = m_store.currentProfileId();
    if (!id) {
        co_return false;
    }
    auto alive = m_alive;
    const SetupState state = co_await m_store.setupState(id);
    requireAlive(alive);
    co_return varnel::needSetup(state, m_gs.lastSetupState);
}

QCoro::Task<void> AppController::setupConfig(std::function<QCoro::Task<void>()> preloadInvoke) {
    QElapsedTimer timer;
    timer.start();
    commonPrint().log(QStringLiteral("setup ===>"));
    initLog(QStringLiteral("setupConfig start currentProfileId=") + idText(m_store.currentProfileId()));

    auto alive = m_alive;
    co_await m_store.profilesLoaded();
    requireAlive(alive);
    if (auto current = m_store.currentProfile(); current && m_hooks.checkAndUpdateAndCopy) {
        auto refreshed = co_await m_hooks.checkAndUpdateAndCopy(*current);
        requireAlive(alive);
        // What the download owns, onto the profile as it stands now (the user may have edited it
        // meanwhile); one deleted meanwhile is not brought back.
        if (const std::optional<Profile> stored = refreshed ? m_store.profile(refreshed->id) : std::nullopt) {
            m_store.putProfile(ProfileExtension::withUpdate(*stored, *refreshed),
                               state::StoreChange::profileUpdate);
        }
    }
    const Result<bool> admin = co_await requestAdmin(m_store.config().patchKestrixConfig.tun.enable);
    requireAlive(alive);
    if (!admin.isSuccess()) {
        co_return;
    }
    // From reading the settings to sending them, no live update may slip in between.
    auto sendGuard = co_await m_configSend.lock();
    requireAlive(alive);
    KestrixConfig forced = m_store.config().patchKestrixConfig;
    forced.tun.enable = m_store.realTunEnable();

    // The profile may be deleted (or another made current) while its configuration is built: that
    // configuration must reach neither the file nor the core. The build starts again from the profile
    // now current, so a setup always ends with the then current one.
    SetupState state;
    QString yaml;
    for (int round = 1;; ++round) {
        state = co_await m_store.setupState(m_store.currentProfileId());
        requireAlive(alive);
        initLog(QStringLiteral("setupConfig state profileId=%1 overwriteType=%2 addedRules=%3")
                    .arg(idText(state.profileId), enumText(state.overwriteType))
                    .arg(state.addedRules.size()));
        // Recorded before building: a setup that fails from here on still counts as applied.
        m_gs.lastSetupState = state;
        auto stillCurrent = [this, &state] {
            return !state.profileId ||
                   (m_store.profile(*state.profileId) && m_store.currentProfileId() == state.profileId);
        };
        try {
            Json map = co_await getProfile(forced, state);
            // Moved to the worker: the final configuration is large, and nothing here needs it again.
            yaml = co_await encodeYamlTask(std::move(map));
        } catch (...) {
            if (!*alive || stillCurrent() || round >= kSetupRounds) {
                throw;
            }
        }
        requireAlive(alive);
        if (stillCurrent()) {
            break;
        }
        initLog(QStringLiteral("setupConfig restarted: profileId=%1 is no longer current (now %2)")
                    .arg(idText(state.profileId), idText(m_store.currentProfileId())));
        if (round >= kSetupRounds) {
            co_return;
        }
    }
    // On a worker, awaited: the core never loads a configuration that is not on disk yet.
    QCoro::Task<void> writing = safeWriteInOrder(m_configFilePath, yaml.toUtf8());
    co_await whileAlive(alive, std::move(writing));
    initLog(QStringLiteral("setupConfig yaml ready path=%1 bytes=%2").arg(m_configFilePath).arg(yaml.size()));

    const QString answer = co_await m_core.setupConfig(setupParams(), preloadInvoke);
    sendGuard.release();
    requireAlive(alive);
    if (!answer.isEmpty()) {
        co_await handleCoreRefusal(answer);
        co_return;
    }
    addCheckIp();
    initLog(QStringLiteral("setupConfig complete profileId=%1 elapsedMs=%2")
                .arg(idText(state.profileId), elapsed(timer)));
}

QCoro::Task<Json> AppController::getProfile(KestrixConfig config, SetupState state) {
    if (!state.profileId) {
        co_return Json::object();
    }
    const qint64 profileId = *state.profileId;
    const QString userAgent = m_hooks.userAgent ? m_hooks.userAgent() : QString();
    const NetworkProps network = m_store.config().networkProps;
    const bool overrideDns = m_store.config().overrideDns;

    auto alive = m_alive;
    Json raw = co_await m_core.getConfig(profileId);
    requireAlive(alive);
    std::optional<QString> scriptText;
    QList<Rule> addedRules;
    if (state.overwriteType == OverwriteType::script) {
        if (state.script) {
            scriptText = state.script->content(m_scriptsPath);
            if (!scriptText) {
                commonPrint().log(
                    QStringLiteral("script %1 has no file; profile %2 is built without a script")
                        .arg(state.script->id)
                        .arg(profileId),
                    LogLevel::warning);
            }
        } else if (const auto chosen = m_store.profile(profileId); chosen && chosen->scriptId) {
            // The chosen script was deleted: the profile keeps the id, the build goes on without it.
            commonPrint().log(QStringLiteral("script %1 of profile %2 is gone; built without a script")
                                  .arg(*chosen->scriptId)
                                  .arg(profileId),
                              LogLevel::warning);
        }
    } else {
        addedRules = state.addedRules;
    }
    config.tun = config.tun.getRealTun(network.routeMode);

    const auto profile = m_store.profile(profileId);
    if (profile && state.overwriteType == OverwriteType::standard && m_hooks.applyManagedRuleOverride) {
        raw = co_await m_hooks.applyManagedRuleOverride(*profile, std::move(raw));
        requireAlive(alive);
    }
    if (scriptText && !scriptText->isEmpty()) {
        if (m_hooks.evaluateScript) {
            raw = co_await m_hooks.evaluateScript(*scriptText, std::move(raw));
        } else {
            raw = co_await m_gs.handleEvaluate(*scriptText, raw);
        }
        requireAlive(alive);
    }
    MakeRealProfileState input;
    input.profilesPath = m_profilesPath;
    input.profileId = profileId;
    input.rawConfig = JsonValue(std::move(raw));
    input.realPatchConfig = config;
    input.overrideDns = overrideDns;
    input.appendSystemDns = network.appendSystemDns;
    input.addedRules = addedRules;
    input.defaultUA = userAgent;
    co_return co_await makeRealProfileTask(std::move(input));
}

QCoro::Task<Result<Json>> AppController::getProfileWithId(qint64 profileId) {
    auto alive = m_alive;
    QString shown;
    try {
        if (!m_attached) {
            throw std::logic_error("the controller is not attached yet");
        }
        const SetupState state = co_await whileAlive(alive, m_store.setupState(profileId));
        co_return Result<Json>::success(
            co_await whileAlive(alive, getProfile(m_store.config().patchKestrixConfig, state)));
    } catch (const std::exception& e) {
        commonPrint().log(QStringLiteral("getProfileWithId: ") + QString::fromUtf8(e.what()),
                          LogLevel::warning);
        shown = failureText(e);
        m_gs.showNotifier(shown);
    }
    // A failure without words (logged, not shown as a message) still reads as one in the preview.
    co_return Result<Json>::error(shown.isEmpty() ? failureText(QString()) : shown);
}

SetupParams AppController::setupParams() const {
    return SetupParams{m_store.selectedMap(), m_store.config().appSettingProps.testUrl};
}

QCoro::Task<void> AppController::updateConfig() {
    // The values at the end of the quiet period, not at its start.
    const bool wantTun = m_store.root().read(state::updateParamsProvider).tun.enable;
    auto alive = m_alive;
    const Result<bool> admin = co_await requestAdmin(wantTun);
    requireAlive(alive);
    if (!admin.isSuccess()) {
        co_return;
    }
    // Read after any setup in flight has been sent, so the newest values always arrive last.
    auto sendGuard = co_await m_configSend.lock();
    requireAlive(alive);
    UpdateParams params = m_store.root().read(state::updateParamsProvider);
    params.tun.enable = m_store.realTunEnable();
    const QString answer = co_await m_core.updateConfig(params);
    requireAlive(alive);
    if (!answer.isEmpty()) {
        sendGuard.release();
        co_await handleCoreRefusal(answer);
    }
}

QCoro::Task<void> AppController::handleCoreRefusal(QString answer) {
    auto alive = m_alive;
    // A port the core could not open leaves nothing listening: the core says whether its listeners
    // are open, and when not, the proxy is shown stopped rather than running over none.
    if (m_gs.isStart()) {
        const bool listening = co_await m_core.startListener();
        requireAlive(alive);
        if (!listening) {
            co_await stopAfterListenerFailure();
            co_return;
        }
    }
    throw UserError::byKey(QStringLiteral("failureCoreRefused"), answer);
}

QCoro::Task<void> AppController::stopAfterListenerFailure() {
    auto alive = m_alive;
    commonPrint().log(QStringLiteral("the core could not open its listeners; the proxy is stopped"),
                      LogLevel::warning);
    // The core is told to give up its listeners too, so a later setup or port change does not open
    // them behind a proxy shown as stopped.
    co_await updateStatus(false);
    requireAlive(alive);
    if (m_listenerFailureShown) {
        co_return;
    }
    m_listenerFailureShown = true;
    // A dialog rather than a short notice: it stays until the user has read it.
    runDetached(
        [](AppController& c, std::shared_ptr<bool> stillAlive) -> QCoro::Task<void> {
            auto shown = c.m_gs.showMessage(appLocalizations().coreListenFailed(),
                                            appLocalizations().text(QStringLiteral("tip")), false);
            co_await whileAlive(stillAlive, std::move(shown));
            c.m_listenerFailureShown = false;
        }(*this, alive),
        QStringLiteral("listener failure"));
}

void AppController::updateConfigDebounce() {
    debouncer().call(FunctionTag::updateConfig, [this] {
        runDetached(
            [](AppController& c) -> QCoro::Task<void> {
                co_await c.safeRunVoid([&c]() -> QCoro::Task<void> { co_await c.updateConfig(); });
            }(*this),
            QStringLiteral("updateConfig"));
    });
}

// ---------------------------------------------------------------- groups and providers

QCoro::Task<void> AppController::updateGroups() {
    commonPrint().log(QStringLiteral("updateGroups"));
    auto alive = m_alive;
    try {
        // A core that has just been set up may report no groups yet: asked again a little later.
        // A later attempt runs after a pause: the controller may be gone by then.
        std::function<QCoro::Task<QList<Group>>()> attempt = [this, alive]() -> QCoro::Task<QList<Group>> {
            requireAlive(alive);
            const Config config = m_store.config();
            co_return co_await m_core.getProxiesGroups(config.appSettingProps.testUrl, m_store.delayTable(),
                                                       m_store.selectedMap(),
                                                       config.proxiesStyleProps.sortType);
        };
        QList<Group> groups = co_await retry<QList<Group>>(
            attempt, [](const QList<Group>& g) { return g.isEmpty(); }, 3);
        if (*alive) {
            m_store.setGroups(std::move(groups));
        }
    } catch (const std::exception& e) {
        commonPrint().log(QStringLiteral("updateGroups error: ") + QString::fromUtf8(e.what()));
        if (*alive) {
            m_store.setGroups({});
        }
    }
}

QCoro::Task<void> AppController::updateProviders() {
    auto alive = m_alive;
    QList<ExternalProvider> providers = co_await m_core.getExternalProviders();
    if (*alive) {
        m_store.setProviders(std::move(providers));
    }
}

void AppController::updateGroupsDebounce() {
    debouncer().call(FunctionTag::updateGroups,
                     [this] { runDetached(updateGroups(), QStringLiteral("updateGroups")); });
}

// ---------------------------------------------------------------- runtime values

void AppController::updateRunTime() {
    if (!m_gs.startTime) {
        m_store.setRunTime(std::nullopt);
        return;
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    m_store.setRunTime(now - m_gs.startTime->toMSecsSinceEpoch());
}

QCoro::Task<void> AppController::updateTraffic() {
    const bool only = m_store.config().appSettingProps.onlyStatisticsProxy;
    auto alive = m_alive;
    // The run this pass belongs to: an answer that arrives after a stop (or after the next start)
    // would put figures back onto cleared tiles.
    const std::optional<QDateTime> run = m_gs.startTime;
    const auto stillThisRun = [this, &run] { return run.has_value() && m_gs.startTime == run; };
    const Traffic sample = co_await m_core.getTraffic(only);
    if (!*alive || !stillThisRun()) {
        co_return;
    }
    m_store.addTraffic(sample);
    const Traffic total = co_await m_core.getTotalTraffic(only);
    if (!*alive || !stillThisRun()) {
        co_return;
    }
    m_store.setTotalTraffic(total);
}

QCoro::Task<void> AppController::updateLocalIp() {
    state::Root& root = m_store.root();
    root.set(state::localIpProvider, std::optional<QString>());
    auto alive = m_alive;
    co_await QCoro::sleepFor(timings().localIpDelay);
    if (!*alive) {
        co_return;
    }
    root.set(state::localIpProvider,
             std::optional<QString>(utils().getLocalIpAddress(m_desktop.networkInterfaces())));
}

void AppController::updateBrightness() {
    auto alive = m_alive;
    m_gs.ui().afterNextFrame([this, alive] {
        if (*alive) {
            m_store.root().set(state::systemBrightnessProvider, m_desktop.systemBrightness());
        }
    });
}

void AppController::addCheckIp() {
    m_store.addCheckIp();
}

void AppController::tryCheckIp() {
    const NetworkDetectionState detection = m_store.root().read(state::networkDetectionProvider);
    if (!detection.ipInfo && !detection.isLoading) {
        addCheckIp();
    }
}

void AppController::savePreferencesDebounce() {
    debouncer().call(FunctionTag::savePreferences, [this] { saveSettingsDetached(); });
}

void AppController::saveSettingsDetached() {
    runDetached(
        [](AppController& controller, Config config) -> QCoro::Task<void> {
            co_await controller.saveSettings(std::move(config));
        }(*this, m_store.config()),
        QStringLiteral("savePreferences"));
}

QCoro::Task<bool> AppController::saveSettings(Config config) {
    auto alive = m_alive;
    const quint64 restoresBegun = m_restoresBegun;
    const Mode mode = config.patchKestrixConfig.mode;
    const Config saving = config;
    QString failure;
    QString shown;
    try {
        if (co_await whileAlive(alive, m_desktop.saveConfig(std::move(config)))) {
            // The store writes its file on a worker (the window goes on answering): saved once the
            // file holds it.
            co_await whileAlive(alive, m_preferences->written());
            commonPrint().log(QStringLiteral("preferences saved"));
            m_settingsOnDisk = saving;
            m_settingsRefusalsTold.clear();
            if (m_restoredSettingsUnsaved) {
                co_await dropRestoredSettingsJournal(restoresBegun);
            }
            co_return true;
        }
        // The store could not be read at the start and the user kept it: nothing is written to it.
        commonPrint().log(QStringLiteral("preferences not saved: the settings store is unavailable"),
                          LogLevel::warning);
        co_return false;
    } catch (const OwnerGone&) {
        throw;
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
        // The mode is the setting the user changes most, from the dashboard, the tray and a hotkey:
        // one not kept is named, in force as its radio shows it.
        const bool modeNotKept = mode != m_settingsOnDisk.patchKestrixConfig.mode;
        shown = settingsNotSavedText(modeNotKept ? std::optional(mode) : std::nullopt, e);
    }
    // A full disk: the file keeps the settings it had, which are not the ones in force. The log has
    // the whole path and the system's words; the user reads what of their settings is not kept, and
    // why.
    commonPrint().log(QStringLiteral("preferences not saved: ") + failure, LogLevel::warning);
    tellSettingsNotSaved(shown);
    co_return false;
}

void AppController::tellSettingsNotSaved(const QString& text) {
    if (text.isEmpty() || m_settingsRefusalsTold.contains(text)) {
        return;
    }
    m_settingsRefusalsTold << text;
    m_gs.showNotice(text);
}

bool AppController::isMobile() const {
    return m_store.root().read(state::isMobileViewProvider);
}

std::optional<QString> AppController::getCurrentGroupName() const {
    const auto profile = m_store.currentProfile();
    return profile ? profile->currentGroupName : std::nullopt;
}

std::optional<QString> AppController::getSelectedProxyName(const QString& groupName) const {
    return m_store.root().read(state::getSelectedProxyNameProvider(groupName));
}

int AppController::getProxiesColumns() const {
    return static_cast<int>(m_store.root().read(state::getProxiesColumnsProvider));
}

QString AppController::getRealTestUrl(const std::optional<QString>& url) const {
    return m_store.root().read(state::realTestUrlProvider(url));
}

QString AppController::ua() const {
    const auto globalUa = m_store.config().patchKestrixConfig.globalUa;
    if (globalUa && !globalUa->trimmed().isEmpty()) {
        return globalUa->trimmed();
    }
    return (m_hooks.userAgent ? m_hooks.userAgent() : QString()).trimmed();
}

// ---------------------------------------------------------------- failure wrappers

void AppController::reportFailure(const QString& error, const QString& shown, const RunOptions& options) {
    // No stack traces in C++: the part after ", " stays empty.
    commonPrint().log(options.title.value_or(QStringLiteral("null")) + QStringLiteral(" ===> ") + error +
                          QStringLiteral(", "),
                      LogLevel::warning);
    if (options.silence) {
        m_gs.showNotifier(shown);
        return;
    }
    QList<DialogAction> extra;
    const QString title = options.title.value_or(appLocalizations().text(QStringLiteral("tip")));
    if (options.diagnosticContext) {
        GlobalState* gs = &m_gs;
        const DiagnosticContext context = *options.diagnosticContext;
        extra.append(DialogAction{diagnosticCopyLabelForInterface(), [gs, context, error, title] {
                                      copyDiagnosticReport(*gs, context, error, std::nullopt, title);
                                  }});
    }
    // Not awaited: the wrapper returns while the dialog is open.
    runDetached(
        [](GlobalState& gs, QString message, QString title,
           QList<DialogAction> actions) -> QCoro::Task<void> {
            co_await gs.showMessage(message, title, true, actions);
        }(m_gs, shown, title, extra),
        QStringLiteral("failure dialog"));
}

QCoro::Task<bool> AppController::safeRunVoid(std::function<QCoro::Task<void>()> action, RunOptions options) {
    auto wrapped = [action = std::move(action)]() -> QCoro::Task<bool> {
        co_await action();
        co_return true;
    };
    const auto result = co_await safeRun<bool>(wrapped, std::move(options));
    co_return result.has_value();
}

QCoro::Task<bool> AppController::loadingRunVoid(std::function<QCoro::Task<void>()> action,
                                                std::optional<LoadingTag> tag, RunOptions options) {
    auto wrapped = [action = std::move(action)]() -> QCoro::Task<bool> {
        co_await action();
        co_return true;
    };
    const auto result = co_await loadingRun<bool>(wrapped, tag, std::move(options));
    co_return result.has_value();
}

} // namespace varnel
