#include "app/core_event_handler.h"

#include "app/app_controller.h"
#include "app/detached.h"
#include "app/failure_text.h"
#include "bridge/core_controller.h"
#include "bridge/core_service.h"
#include "common/function.h"
#include "common/timings.h"
#include "l10n/app_localizations.h"

namespace varnel {

CoreEventHandler::CoreEventHandler(AppController& controller) : m_controller(controller) {}

CoreEventHandler::~CoreEventHandler() {
    *m_alive = false;
}

void CoreEventHandler::onLog(const Log& log) {
    m_controller.store().addLog(log);
    if (log.logLevel == LogLevel::error) {
        // The core's own words, after a sentence of ours in the interface language.
        m_controller.globalState().showNotifier(
            sentenceWithDetail(QStringLiteral("failureCoreLog"), log.payload));
    }
}

void CoreEventHandler::onDelay(const Delay& delay) {
    m_controller.store().queueDelay(delay);
    AppController* controller = &m_controller;
    debouncer().call(
        FunctionTag::updateDelay, [controller] { controller->updateGroupsDebounce(); },
        timings().debounceQuiet);
}

void CoreEventHandler::onRequest(const TrackerInfo& info) {
    m_controller.store().addRequest(info);
}

void CoreEventHandler::onRequests(std::span<const TrackerInfo> requests) {
    m_controller.store().addRequests(requests);
}

void CoreEventHandler::takeRequests(std::span<TrackerInfo> requests) {
    m_controller.store().takeRequests(requests);
}

void CoreEventHandler::onLoaded(const QString& providerName) {
    runDetached(
        [](AppController& controller, QString name, AliveFlag alive) -> QCoro::Task<void> {
            const std::optional<ExternalProvider> provider =
                co_await whileAlive(alive, controller.core().getExternalProvider(name));
            controller.store().setProvider(provider);
            AppController* c = &controller;
            debouncer().call(
                FunctionTag::loadedProvider, [c] { c->updateGroupsDebounce(); }, timings().debounceQuiet);
        }(m_controller, providerName, m_alive),
        QStringLiteral("loadedProvider"));
}

void CoreEventHandler::onCrash(const QString& message) {
    if (m_controller.store().coreStatus() != CoreStatus::connected) {
        return;
    }
    m_controller.store().setCoreStatus(CoreStatus::disconnected);
    if (m_controller.globalState().ui().isForeground()) {
        // The bridge's own notice of a lost connection says nothing to a user; the core's texts do.
        m_controller.globalState().showNotifier(
            message == QLatin1String(kConnectionEndedText)
                ? appLocalizations().coreStopped()
                : sentenceWithDetail(QStringLiteral("coreStopped"), message));
    }
    // A proxy that was running has nothing behind it now: it ends as a stop ends it (run time,
    // button, tiles), and that stop gives the desktop's proxy setting back at once instead of
    // leaving it pointed at a closed port. The status keeps its restart action.
    if (m_controller.globalState().startTime.has_value() || m_controller.store().isStart()) {
        runDetached(m_controller.updateStatus(false), QStringLiteral("stop after crash"));
    }
    runDetached(m_controller.shutdownCore(false), QStringLiteral("shutdown after crash"));
}

} // namespace varnel
