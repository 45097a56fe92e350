#pragma once
// The controller's AppUi as the QML shell implements it: dialogs open over the root view through
// `Shell` (and are answered when the dialog closes), short messages go to the status card through the
// composition root's queue, links open in the desktop's browser, text goes to the clipboard, and
// "after the next frame" waits for the window's next drawn frame.

#include <QPointer>
#include <QQuickWindow>

#include "app/app_ports.h"

namespace varnel::ui {

class QmlAppUi : public AppUi {
public:
    // rootReady: whether the root view (the navigator that dialogs open on) exists.
    QmlAppUi();

    void setWindow(QQuickWindow* window) { m_window = window; }
    void setRootReady(bool ready) { m_rootReady = ready; }

    bool hasRootView() const override { return m_rootReady; }
    bool isForeground() const override;
    QCoro::Task<std::optional<bool>> showMessage(MessageDialog dialog) override;
    QCoro::Task<std::optional<bool>> showUpdatingMessages(QList<UpdatingMessage> messages) override;
    void openUrl(const QUrl& url) override;
    void copyText(const QString& text) override;
    void afterNextFrame(std::function<void()> fn) override;
    void popToFirstRoute() override;

private:
    QPointer<QQuickWindow> m_window;
    bool m_rootReady = false;
};

} // namespace varnel::ui
