#pragma once
// Drawing paused and resumed for the root window (Render's toolkit side): while paused the window's
// update requests are held back, so no frame is produced; resuming lets them through and asks for a
// frame. With a render loop that draws on its own thread the system's throttling of hidden windows
// does the same job, and the pause only holds back the requests the UI thread makes.

#include <QObject>
#include <QPointer>
#include <QQuickWindow>

#include "common/render.h"

namespace varnel::ui {

class QuickFrameScheduler : public QObject, public FrameScheduler {
public:
    explicit QuickFrameScheduler(QQuickWindow* window);
    void detachFrameCallbacks() override;
    void reattachFrameCallbacks() override;
    void scheduleFrame() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QQuickWindow> m_window;
    bool m_detached = false;
};

} // namespace varnel::ui
