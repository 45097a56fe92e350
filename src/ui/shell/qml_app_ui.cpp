/*
 * Carries out the controller's requests to the user interface, mostly by passing them to
 * ShellBridge. A dialog call obtains a ticket from the bridge and suspends until that ticket's
 * done signal brings the answer. Before the root view is ready, dialog calls return no answer at
 * once.
 */
#include "ui/shell/qml_app_ui.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QTimer>

#include <QCoro/QCoroSignal>

#include "common/timings.h"
#include "ui/shell/shell_bridge.h"

namespace varnel::ui {

namespace {

// The dialog's answer: true (Confirm), false (Cancel), none (dismissed or no longer answerable).
QCoro::Task<std::optional<bool>> answerOf(QPointer<DialogTicket> ticket) {
    if (!ticket) {
        co_return std::nullopt;
    }
    const QVariant value = co_await qCoro(ticket.data(), &DialogTicket::done);
    // ShellBridge::settleAll() sends an invalid value for a dismissed dialog; it must not reach
    // toBool(), which would turn it into false, the answer for Cancel.
    if (!value.isValid() || value.isNull()) {
        co_return std::nullopt;
    }
    co_return value.toBool();
}

} // namespace

QmlAppUi::QmlAppUi() = default;

bool QmlAppUi::isForeground() const {
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

QCoro::Task<std::optional<bool>> QmlAppUi::showMessage(MessageDialog dialog) {
    if (!m_rootReady) {
        co_return std::nullopt;
    }
    QPointer<DialogTicket> ticket = ShellBridge::instance().requestMessage(dialog);
    co_return co_await answerOf(ticket);
}

QCoro::Task<std::optional<bool>> QmlAppUi::showUpdatingMessages(QList<UpdatingMessage> messages) {
    if (!m_rootReady) {
        co_return std::nullopt;
    }
    QPointer<DialogTicket> ticket = ShellBridge::instance().requestUpdatingMessages(messages);
    co_return co_await answerOf(ticket);
}

void QmlAppUi::openUrl(const QUrl& url) {
    QDesktopServices::openUrl(url);
}

void QmlAppUi::popToFirstRoute() {
    emit ShellBridge::instance().popToFirstRequested();
}

void QmlAppUi::copyText(const QString& text) {
    ShellBridge::instance().copyText(text);
}

void QmlAppUi::afterNextFrame(std::function<void()> fn) {
    QQuickWindow* window = m_window.data();
    if (window && window->isExposed()) {
        // The next frame the window draws; a window that stops drawing still gets the call soon after.
        auto fired = std::make_shared<bool>(false);
        // Both the frame signal and the timer call this, and the shared flag lets only the first
        // one run fn.
        auto once = [fired, fn] {
            if (!*fired) {
                *fired = true;
                fn();
            }
        };
        // The window as context brings the call to the window's thread even when a render thread
        // emits the signal, so the flag needs no lock. It also drops the call if the window is
        // destroyed.
        QObject::connect(window, &QQuickWindow::frameSwapped, window, once, Qt::SingleShotConnection);
        QTimer::singleShot(timings().frameWait, window, once);
        // An idle window draws nothing by itself, so a frame has to be requested.
        window->update();
        return;
    }
    // Without an exposed window there is no frame to wait for; fn still runs later, from the event
    // loop, and not inside this call.
    QTimer::singleShot(0, QCoreApplication::instance(), std::move(fn));
}

} // namespace varnel::ui
