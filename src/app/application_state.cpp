/*
 * Drives the controller from the first drawn frame to the exit. initState() schedules a frame
 * callback, which either tries again on a later frame or starts the attach; a successful attach
 * arms the update timer and starts link handling. Work that can outlast this object carries a copy
 * of the shared alive flag and checks it before touching members again, while m_disposed stops new
 * work once the teardown has begun.
 */
#include "app/application_state.h"

#include "app/app_controller.h"
#include "app/detached.h"
#include "bridge/core_controller.h"
#include "common/print.h"
#include "common/timings.h"

namespace varnel {

ApplicationState::ApplicationState(AppController& controller, Options options, QObject* parent)
    : QObject(parent), m_controller(controller), m_options(std::move(options)) {
    if (!m_options.afterFrame) {
        AppController* c = &controller;
        m_options.afterFrame = [c](std::function<void()> fn) {
            c->globalState().ui().afterNextFrame(std::move(fn));
        };
    }
    if (!m_options.mounted) {
        m_options.mounted = [] { return true; };
    }
    if (!m_options.navigatorReady) {
        m_options.navigatorReady = [] { return true; };
    }
}

ApplicationState::~ApplicationState() {
    *m_alive = false;
}

void ApplicationState::initState() {
    scheduleAttach();
}

void ApplicationState::scheduleAttach() {
    // The callback may run after this object is destroyed, so it holds the flag itself and tests
    // it before calling onFrame().
    auto alive = m_alive;
    m_options.afterFrame([this, alive] {
        if (*alive) {
            onFrame();
        }
    });
}

void ApplicationState::onFrame() {
    if (m_disposed || !m_options.mounted() || m_controller.attached()) {
        return;
    }
    if (!m_options.navigatorReady()) {
        ++m_attachAttempts;
        commonPrint().log(QStringLiteral("[INIT] navigator context unavailable attempt=") +
                          QString::number(m_attachAttempts));
        // Attempts 1 to 29 schedule another frame; the 30th logs the failure and ends the chain.
        if (m_attachAttempts < kMaxAttachAttempts) {
            scheduleAttach();
        } else {
            commonPrint().log(QStringLiteral("[INIT] navigator context unavailable after %1 attempts")
                                  .arg(m_attachAttempts));
        }
        return;
    }
    runDetached(runAttach(), QStringLiteral("[INIT] attach"));
}

QCoro::Task<void> ApplicationState::runAttach() {
    auto alive = m_alive;
    bool succeeded = false;
    try {
        co_await m_controller.attach();
        succeeded = true;
    } catch (const std::exception& e) {
        // The failing step has been logged and reported: the timer and the links stay off.
        commonPrint().log(QStringLiteral("[INIT] attach failed: ") + QString::fromUtf8(e.what()),
                          LogLevel::error);
    }
    if (!*alive) {
        co_return;
    }
    // dispose() may have run during the attach, so success alone is not enough to start the timer
    // and links.
    if (succeeded && !m_disposed) {
        autoUpdateProfilesTask();
        m_controller.initLink();
    }
    emit attachFinished(succeeded);
}

void ApplicationState::autoUpdateProfilesTask() {
    if (m_disposed) {
        return;
    }
    if (m_autoUpdateTimer) {
        m_autoUpdateTimer->stop();
        m_autoUpdateTimer->deleteLater();
    }
    m_autoUpdateTimer = new QTimer(this);
    m_autoUpdateTimer->setSingleShot(true);
    QTimer* timer = m_autoUpdateTimer;
    auto alive = m_alive;
    connect(timer, &QTimer::timeout, this, [this, timer, alive] {
        // While a pass runs the pointer is null, so autoUpdateArmed() answers false. The
        // comparison keeps a timer armed since then from being forgotten.
        if (m_autoUpdateTimer == timer) {
            m_autoUpdateTimer = nullptr;
        }
        timer->deleteLater();
        runDetached(
            [](ApplicationState& self, std::shared_ptr<bool> live) -> QCoro::Task<void> {
                try {
                    co_await self.m_controller.autoUpdateProfiles();
                } catch (const std::exception& e) {
                    commonPrint().log(QStringLiteral("autoUpdateProfiles failed: ") +
                                          QString::fromUtf8(e.what()),
                                      LogLevel::warning);
                }
                // Reached after a failed pass too, so one error does not end the updates.
                if (*live) {
                    self.autoUpdateProfilesTask();
                }
            }(*this, alive),
            QStringLiteral("autoUpdateProfiles"));
    });
    timer->start(timings().profileAutoUpdate);
}

QCoro::Task<void> ApplicationState::dispose() {
    if (m_disposed) {
        co_return;
    }
    // Set before the first wait, so a second call returns at once and a running update pass cannot
    // arm a new timer.
    m_disposed = true;
    // The limit holds from here: the core's stop below may hang, and the exit would start after it.
    m_controller.armExitLimit();
    m_controller.stopLink();
    if (m_autoUpdateTimer) {
        m_autoUpdateTimer->stop();
        m_autoUpdateTimer->deleteLater();
        m_autoUpdateTimer = nullptr;
    }
    // A local reference lets the steps after the waits reach the controller without going through
    // this object.
    AppController& controller = m_controller;
    // The core goes on purpose: its closed connection is no crash to tell the user of.
    controller.store().setCoreStatus(CoreStatus::disconnected);
    co_await controller.core().destroy();
    co_await controller.handleExit();
}

} // namespace varnel
