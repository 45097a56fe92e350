// The dashboard's operations: the stored tile list, the start button's call, the core status
// control's restart, the quick switches and their option rows, and the memory figure.

#include "app/app_controller.h"
#include "bridge/core_controller.h"
#include "l10n/app_localizations.h"
#include "platform/process_memory.h"
#include "state/containers/settings.h"

namespace varnel {

namespace {

QString catalogue(const char* key) {
    return appLocalizations().text(QString::fromLatin1(key));
}

} // namespace

// Stores the tiles in the given order without those this platform does not support: from A, B, C
// with B unsupported, A, C is kept. Duplicates are not removed, and an empty result is stored as
// an empty list.
void AppController::saveDashboardWidgets(const QList<DashboardWidget>& widgets) {
    QList<DashboardWidget> kept;
    kept.reserve(widgets.size());
    for (DashboardWidget w : widgets) {
        if (isDashboardWidgetSupported(w)) {
            kept.append(w);
        }
    }
    m_store.root().update<AppSettingProps>(state::appSettingProvider, [&kept](const AppSettingProps& p) {
        return std::optional<AppSettingProps>(p.copyWith({.dashboardWidgets = kept}));
    });
}

QCoro::Task<void> AppController::switchStart(bool start) {
    // Read when the call runs, not when the button was pressed: start-up may have finished meanwhile.
    const bool isInit = !m_store.initialized();
    RunOptions options;
    options.title = QStringLiteral("updateStatus");
    std::function<QCoro::Task<void>()> action = [this, start, isInit]() {
        return updateStatus(start, isInit);
    };
    co_await safeRunVoid(std::move(action), std::move(options));
}

// Ignored while the core is connecting. Otherwise the status picks the question, with the stronger
// wording for a connected core, and is not read again: after a yes the restart runs even if the
// status changed while the dialog was open.
QCoro::Task<void> AppController::handleCoreConnection() {
    const CoreStatus status = m_store.coreStatus();
    if (status == CoreStatus::connecting) {
        co_return;
    }
    auto alive = m_alive;
    const QString text =
        catalogue(status == CoreStatus::connected ? "forceRestartCoreTip" : "restartCoreTip");
    const std::optional<bool> answer = co_await m_gs.showMessage(text, catalogue("tip"));
    if (!*alive || answer != std::optional<bool>(true)) {
        co_return;
    }
    RunOptions options;
    options.title = QStringLiteral("restartCore");
    std::function<QCoro::Task<void>()> action = [this]() { return restartCore(); };
    co_await safeRunVoid(std::move(action), std::move(options));
}

QCoro::Task<void> AppController::showDetectionTip() {
    co_await m_gs.showMessage(catalogue("detectionTip"), catalogue("tip"), false);
}

// Two nested copies: the inner one changes only the enable switch and so keeps the chosen stack,
// the outer one leaves the rest of the configuration as it was.
void AppController::setTunEnable(bool enable) {
    m_store.root().update<KestrixConfig>(state::patchKestrixConfigProvider, [enable](const KestrixConfig& c) {
        return std::optional<KestrixConfig>(c.copyWith({.tun = c.tun.copyWith({.enable = enable})}));
    });
}

void AppController::setTunStack(TunStack stack) {
    m_store.root().update<KestrixConfig>(state::patchKestrixConfigProvider, [stack](const KestrixConfig& c) {
        return std::optional<KestrixConfig>(c.copyWith({.tun = c.tun.copyWith({.stack = stack})}));
    });
}

void AppController::setSystemProxy(bool enable) {
    m_store.root().update<NetworkProps>(state::networkSettingProvider, [enable](const NetworkProps& p) {
        return std::optional<NetworkProps>(p.copyWith({.systemProxy = enable}));
    });
}

// The given list replaces the stored one as a whole, so callers pass all patterns and not just the
// added ones.
void AppController::setBypassDomain(const QStringList& patterns) {
    m_store.root().update<NetworkProps>(state::networkSettingProvider, [&patterns](const NetworkProps& p) {
        return std::optional<NetworkProps>(p.copyWith({.bypassDomain = patterns}));
    });
}

// Adds the core's memory to the client's own resident memory, in bytes. Without a connected core,
// or when the core's call fails, the result is the client's part alone.
QCoro::Task<qint64> AppController::memoryInfo() {
    const auto own = static_cast<qint64>(platform::residentMemoryBytes());
    if (!m_core.isCompleted()) {
        co_return own;
    }
    qint64 core = 0;
    try {
        core = co_await m_core.getMemory();
    } catch (const std::exception& e) {
        // The figure still shows the client's part; the next refresh asks the core again.
        commonPrint().log(QStringLiteral("getMemory failed: ") + QString::fromUtf8(e.what()),
                          LogLevel::warning);
    }
    // A negative figure from the core counts as zero, so the sum never drops below the client's
    // part: 80 and 40 give 120, while 80 and -1 give 80.
    co_return own + std::max<qint64>(core, 0);
}

// Does nothing without a connected core. Unlike in memoryInfo, a failure of the call is not caught
// here and reaches whoever awaits it.
QCoro::Task<void> AppController::requestGc() {
    if (!m_core.isCompleted()) {
        co_return;
    }
    co_await m_core.requestGc();
}

} // namespace varnel
