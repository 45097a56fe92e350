// The operations of the connections, requests and logs pages.

#include "app/app_controller.h"
#include "bridge/core_controller.h"
#include "l10n/app_localizations.h"

namespace varnel {

// An empty optional means the list could not be read, while an empty list means the core has no
// connections; callers can tell the two apart.
QCoro::Task<std::optional<QList<TrackerInfo>>> AppController::getConnections() {
    // Without a connected core the call would only wait out the connection limit on every poll.
    if (!isCoreReady()) {
        co_return std::nullopt;
    }
    auto alive = m_alive;
    try {
        std::optional<QList<TrackerInfo>> list = co_await m_core.readConnections();
        co_return list;
    } catch (const std::exception& e) {
        // Only the log line depends on the controller being alive; the caller gets the empty
        // optional either way, and no exception derived from std::exception leaves this poll.
        if (*alive) {
            commonPrint().log(QStringLiteral("getConnections ===> ") + QString::fromUtf8(e.what()),
                              LogLevel::warning);
        }
        co_return std::nullopt;
    }
}

void AppController::closeConnection(const QString& id) {
    m_core.closeConnection(id);
}

void AppController::closeConnections() {
    m_core.closeConnections();
}

QCoro::Task<void> AppController::handleExportLogs() {
    auto alive = m_alive;
    RunOptions options;
    options.title = appLocalizations().text(QStringLiteral("exportLogs"));
    const std::optional<bool> saved = co_await safeRun<bool>([this] { return exportLogs(); }, options);
    // An empty result from the run and an export that returned false are treated alike: the
    // success message appears only for a definite true.
    if (!*alive || !saved.value_or(false)) {
        co_return;
    }
    co_await m_gs.showMessage(appLocalizations().text(QStringLiteral("exportSuccess")),
                              appLocalizations().text(QStringLiteral("tip")));
}

} // namespace varnel
