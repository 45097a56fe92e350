/*
 * Pauses a window's drawing by filtering out its update requests while detached.
 */
#include "ui/shell/frame_scheduler.h"

#include <QEvent>

namespace varnel::ui {

QuickFrameScheduler::QuickFrameScheduler(QQuickWindow* window) : m_window(window) {
    if (m_window) {
        m_window->installEventFilter(this);
    }
}

void QuickFrameScheduler::detachFrameCallbacks() {
    m_detached = true;
}

void QuickFrameScheduler::reattachFrameCallbacks() {
    m_detached = false;
}

void QuickFrameScheduler::scheduleFrame() {
    if (m_window) {
        m_window->update();
    }
}

bool QuickFrameScheduler::eventFilter(QObject* watched, QEvent* event) {
    // A swallowed request is not kept for later, so after reattaching a frame needs a new request,
    // such as the one scheduleFrame() makes.
    if (m_detached && watched == m_window && event->type() == QEvent::UpdateRequest) {
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace varnel::ui
