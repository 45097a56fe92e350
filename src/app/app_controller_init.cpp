// The controller's start-up steps, its reactions to changed settings (full setup, live update, the
// applied-when-changed setup of editors), incoming links, and the small system and mode operations
// behind the tray, the hotkeys and the dashboard switches.

#include <QFile>
#include <QSysInfo>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <stdexcept>

#include "app/app_controller.h"
#include "app/controller_text.h"
#include "app/detached.h"
#include "bridge/core_controller.h"
#include "bridge/http/http_overrides.h"
#include "common/app_path.h"
#include "common/function.h"
#include "common/text.h"
#include "common/user_notices.h"
#include "l10n/app_localizations.h"
#include "state/containers/derived.h"
#include "state/containers/runtime.h"
#include "state/containers/settings.h"
#include "storage/prefs/preferences.h"

namespace varnel {

using namespace controller_text;

namespace {

QString message(const char* key) {
    return appLocalizations().text(QString::fromLatin1(key));
}

// What the client's own HTTP requests need to know, readable from any thread.
struct HttpSnapshot {
    std::atomic<qint64> port{0};
    std::atomic<bool> isStart{false};
};

} // namespace

// ---------------------------------------------------------------- attach and start-up steps

QCoro::Task<void> AppController::attach() {
    if (m_attached) {
        throw std::logic_error("the controller is already attached");
    }
    QElapsedTimer timer;
    timer.start();
    m_attached = true;
    AppStore* store = &m_store;
    commonPrint().setSink([store](LogLevel level, const QString& line, const QString& dateTime) {
        store->addLog(Log{level, line, dateTime});
    });

    // The client's own requests go through its proxy while it runs.
    auto snapshot = std::make_shared<HttpSnapshot>();
    m_subscriptions.push_back(m_store.root().listen<ProxyState>(
        state::proxyStateProvider,
        [snapshot](const ProxyState*, const ProxyState& next) {
            snapshot->port = next.port;
            snapshot->isStart = next.isStart;
        },
        true));
    const ProxyState now = m_store.root().read(state::proxyStateProvider);
    snapshot->port = now.port;
    snapshot->isStart = now.isStart;
    OrvaneHttpOverrides::setStateAccess([snapshot] {
        return HttpProxyState{snapshot->port.load(), snapshot->isStart.load()};
    });

    // What the launch met in the home before this controller existed (a damaged file kept aside, a
    // desktop entry that could not be written) is told now, and what it meets later as it happens.
    auto alive = m_alive;
    setUserNoticeSink([this, alive](const UserNotice& notice) {
        if (*alive) {
            tellNotice(notice);
        }
    });

    setDiagnosticEnvironmentProvider([this, alive] {
        if (!*alive) {
            throw std::logic_error("the controller is gone");
        }
        DiagnosticEnvironment environment;
        environment.package = m_gs.packageInfo();
        environment.osVersion = QSysInfo::prettyProductName();
        environment.attached = m_attached;
        environment.ready = isReady();
        environment.coreStatus = m_store.coreStatus();
        environment.mode = m_store.config().patchKestrixConfig.mode;
        environment.currentProfile = m_store.currentProfile();
        return environment;
    });

    initLog(QStringLiteral("attach start"));
    co_await init();
    initLog(QStringLiteral("attach complete elapsedMs=") + elapsed(timer));
}

void AppController::tellNotice(const UserNotice& notice) {
    const QString text = notice.label.isEmpty() ? appLocalizations().text(notice.key)
                                                : appLocalizations().textWithLabel(notice.key, notice.label);
    if (notice.stay == NoticeStay::untilClosed) {
        m_gs.showNotice(text);
    } else {
        m_gs.showNotifier(text);
    }
}

QCoro::Task<void> AppController::init() {
    QElapsedTimer timer;
    timer.start();
    initLog(QStringLiteral("_init start"));
    updateTray();
    runDetached(autoUpdateProfiles(), QStringLiteral("autoUpdateProfiles"));
    scheduleAutoCheckUpdate();
    const AppSettingProps app = m_store.config().appSettingProps;
    runDetached(m_desktop.updateAutoLaunch(app.autoLaunch), QStringLiteral("autoLaunch"));
    if (app.silentLaunch) {
        runDetached(m_desktop.hideWindow(), QStringLiteral("window hide"));
    } else {
        runDetached(m_desktop.showWindow(), QStringLiteral("window show"));
    }
    auto alive = m_alive;
    co_await whileAlive(
        alive, runInitStep(QStringLiteral("failedPreference"), [this] { return handleFailedPreference(); }));
    co_await whileAlive(alive, runInitStep(QStringLiteral("connectCore"), [this] { return connectCore(); }));
    co_await whileAlive(alive, runInitStep(QStringLiteral("initCore"), [this] { return initCore(); }));
    co_await whileAlive(alive, runInitStep(QStringLiteral("initStatus"), [this] { return initStatus(); }));
    // A television variant exists on another platform only: the step is kept for its log lines.
    co_await whileAlive(
        alive, runInitStep(QStringLiteral("detectAndroidTv"), []() -> QCoro::Task<void> { co_return; }));
    m_store.setInitialized(true);
    initLog(QStringLiteral("initProvider=true elapsedMs=") + elapsed(timer));
}

QCoro::Task<void> AppController::runInitStep(QString name, std::function<QCoro::Task<void>()> step) {
    QElapsedTimer timer;
    timer.start();
    initLog(QStringLiteral("step:%1 start").arg(name));
    QString error;
    QString shown;
    auto alive = m_alive;
    try {
        co_await whileAlive(alive, step());
        initLog(QStringLiteral("step:%1 complete elapsedMs=%2").arg(name, elapsed(timer)));
        co_return;
    } catch (const ControllerGone&) {
        throw;
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
        shown = failureText(e);
    } catch (...) {
        error = QStringLiteral("unknown error");
    }
    // A client that never becomes ready without a word is worse than a visible failure: the step is
    // logged and shown, and the start-up still ends here.
    initLog(QStringLiteral("step:%1 failed elapsedMs=%2 error=%3").arg(name, elapsed(timer), error),
            LogLevel::error);
    DiagnosticContext context{QStringLiteral("startup"), name, {}};
    StartupFailure failure;
    failure.step = name;
    failure.error = error;
    failure.shown = shown;
    failure.report = buildDiagnosticReport(context, error, std::nullopt, QStringLiteral("[INIT] ") + name);
    failure.beforeFirstFrame = false;
    try {
        m_startupErrors->reportStartupFailure(failure);
    } catch (const std::exception& e) {
        commonPrint().log(QStringLiteral("start-up failure report failed: ") + QString::fromUtf8(e.what()),
                          LogLevel::warning);
    }
    throw std::runtime_error(QStringLiteral("%1: %2").arg(name, error).toStdString());
}

QCoro::Task<void> AppController::handleFailedPreference() {
    if (m_preferences->isInit()) {
        co_return;
    }
    auto alive = m_alive;
    const auto answer = co_await m_gs.showMessage(message("cacheCorrupt"), message("tip"));
    requireAlive(alive);
    if (answer == std::optional<bool>(true)) {
        const QString path = appPath().sharedPreferencesPath();
        if (QFile::exists(path) && !QFile::remove(path)) {
            commonPrint().log(QStringLiteral("the settings store could not be deleted: ") + path,
                              LogLevel::warning);
        }
    }
    co_await handleExit();
}

// ---------------------------------------------------------------- incoming links

void AppController::initLink() {
    auto alive = m_alive;
    m_desktop.listenLinks([this, alive](QString url) {
        if (*alive) {
            queueInstallLink(std::move(url));
        }
    });
}

namespace {

// Links handed over faster than the user answers wait here; more than this are not asked about.
constexpr std::size_t kMaxWaitingInstallLinks = 10;

// The confirmation of an install link: the host it really reaches first and prominently (in its
// encoded form, so a look-alike name or a long user part before "@" cannot pass for another site),
// then the link itself, which the dialog draws on one line elided in the middle.
MessageDialog installLinkDialog(const QString& link, const QUrl& parsed) {
    MessageDialog dialog;
    dialog.title = appLocalizations().addProfile();
    const QString host = parsed.authority(QUrl::FullyEncoded | QUrl::RemoveUserInfo);
    dialog.styledMessage = {
        {labelled(message("host"), host) + QLatin1Char('\n'), MessageTextStyle::headlineSmall},
        {message("doYouWantToPass") + QLatin1Char('\n'), MessageTextStyle::bodyMedium},
        {link, MessageTextStyle::link},
    };
    for (const MessageTextSpan& span : dialog.styledMessage) {
        dialog.message += span.text;
    }
    return dialog;
}

} // namespace

void AppController::queueInstallLink(QString link) {
    // The link comes from outside: only a web address may be imported.
    const QUrl parsed(link, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        parsed.host().isEmpty()) {
        commonPrint().log(QStringLiteral("install link refused: not an http or https address"),
                          LogLevel::warning);
        return;
    }
    // One dialog at a time: a link already on screen or waiting is not asked about twice.
    if (link == m_shownInstallLink || std::find(m_waitingInstallLinks.begin(), m_waitingInstallLinks.end(),
                                                link) != m_waitingInstallLinks.end()) {
        commonPrint().log(QStringLiteral("install link dropped: already being asked about"));
        return;
    }
    if (m_waitingInstallLinks.size() >= kMaxWaitingInstallLinks) {
        commonPrint().log(QStringLiteral("install link dropped: too many links waiting"), LogLevel::warning);
        return;
    }
    m_waitingInstallLinks.push_back(std::move(link));
    if (!m_askingInstallLinks) {
        m_askingInstallLinks = true;
        runDetached(askInstallLinks(), QStringLiteral("install link"));
    }
}

QCoro::Task<void> AppController::askInstallLinks() {
    auto alive = m_alive;
    while (!m_waitingInstallLinks.empty()) {
        const QString link = m_waitingInstallLinks.front();
        m_waitingInstallLinks.pop_front();
        m_shownInstallLink = link;
        std::optional<bool> answer;
        try {
            answer = co_await m_gs.ui().showMessage(installLinkDialog(link, QUrl(link, QUrl::StrictMode)));
        } catch (const std::exception& e) {
            commonPrint().log(QStringLiteral("install link dialog failed: ") + QString::fromUtf8(e.what()),
                              LogLevel::warning);
        }
        if (!*alive) {
            co_return;
        }
        if (answer == std::optional<bool>(true)) {
            // Its own failure dialog comes before the next link is asked about.
            co_await addProfileFormURL(link);
            if (!*alive) {
                co_return;
            }
        }
        m_shownInstallLink.clear();
    }
    m_askingInstallLinks = false;
}

void AppController::stopLink() {
    m_desktop.stopLinks();
}

// ---------------------------------------------------------------- setup reactions

void AppController::fullSetup() {
    // Until start-up has finished, its own sequence sets the core up with the then current profile.
    if (!m_store.initialized()) {
        return;
    }
    m_store.clearDelays();
    runDetached(applyProfile(true), QStringLiteral("applyProfile"));
    m_store.resetLogsAndRequests(500);
}

void AppController::autoApplyProfile() {
    auto alive = m_alive;
    m_gs.ui().afterNextFrame([this, alive] {
        if (*alive) {
            runDetached(applyProfile(), QStringLiteral("applyProfile"));
        }
    });
}

// ---------------------------------------------------------------- system and mode

void AppController::updateAutoLaunch() {
    m_store.root().update<AppSettingProps>(state::appSettingProvider, [](const AppSettingProps& p) {
        return std::optional<AppSettingProps>(p.copyWith({.autoLaunch = !p.autoLaunch}));
    });
}

void AppController::updateSystemProxy() {
    m_store.root().update<NetworkProps>(state::networkSettingProvider, [](const NetworkProps& p) {
        return std::optional<NetworkProps>(p.copyWith({.systemProxy = !p.systemProxy}));
    });
}

void AppController::updateTun() {
    m_store.root().update<KestrixConfig>(state::patchKestrixConfigProvider, [](const KestrixConfig& c) {
        return std::optional<KestrixConfig>(c.copyWith({.tun = c.tun.copyWith({.enable = !c.tun.enable})}));
    });
}

void AppController::updateTray() {
    if (!m_desktop.hasTray()) {
        return;
    }
    runDetached(m_desktop.updateTray(m_store.root().read(state::trayStateProvider), &m_trayActions),
                QStringLiteral("updateTray"));
}

QCoro::Task<void> AppController::updateVisible() {
    auto alive = m_alive;
    const std::optional<bool> visible = co_await whileAlive(alive, m_desktop.isWindowVisible());
    if (visible.value_or(true)) {
        co_await m_desktop.hideWindow();
    } else {
        co_await m_desktop.showWindow();
    }
}

void AppController::updateViewSize(QSizeF size) {
    // Published after the frame that measured it, never while a build runs.
    auto alive = m_alive;
    m_gs.ui().afterNextFrame([this, alive, size] {
        if (*alive) {
            m_store.root().set(state::viewSizeProvider, size);
        }
    });
}

void AppController::changeMode(Mode mode) {
    m_store.root().update<KestrixConfig>(state::patchKestrixConfigProvider, [mode](const KestrixConfig& c) {
        return std::optional<KestrixConfig>(c.copyWith({.mode = mode}));
    });
    if (mode == Mode::global) {
        updateCurrentGroupName(QStringLiteral("GLOBAL"));
    }
    addCheckIp();
}

void AppController::updateMode() {
    m_store.root().update<KestrixConfig>(state::patchKestrixConfigProvider, [](const KestrixConfig& c) {
        const Mode next = c.mode == Mode::rule     ? Mode::global
                          : c.mode == Mode::global ? Mode::direct
                                                   : Mode::rule;
        return std::optional<KestrixConfig>(c.copyWith({.mode = next}));
    });
}

void AppController::updateStart() {
    runDetached(updateStatus(!m_store.root().read(state::isStartProvider)), QStringLiteral("updateStatus"));
}

void AppController::backBlock() {
    m_store.setBackBlock(true);
}

void AppController::unBackBlock() {
    m_store.setBackBlock(false);
}

void AppController::TrayActionsAdapter::show() {
    runDetached(m_c.m_desktop.showWindow(), QStringLiteral("window show"));
}

void AppController::TrayActionsAdapter::handleExit() {
    runDetached(m_c.handleExit(), QStringLiteral("exit"));
}

} // namespace varnel
