/*
 * Rebinds a view model when the process root differs from the one it watches.
 */
#include "ui/app/dashboard/root_watcher.h"

#include <QMetaObject>

#include "state/qml/state_value.h"

namespace varnel::ui {

RootWatcher::RootWatcher(QObject* parent) : QObject(parent) {}

void RootWatcher::bindNow() {
    bindTo(false);
}

void RootWatcher::bindTo(bool announce) const {
    state::Root* current = state::processRoot();
    // m_root clears itself when its root is destroyed, so a new root at the same address still
    // triggers a rebind.
    if (!current || (m_bound && m_root == current)) {
        return;
    }
    auto* self = const_cast<RootWatcher*>(this);
    m_subscriptions.clear();
    m_root = current;
    m_bound = true;
    self->bind(*current, m_subscriptions);
    if (!announce) {
        return;
    }
    QMetaObject::invokeMethod(
        self, [self] { self->announceAll(); }, Qt::QueuedConnection);
}

} // namespace varnel::ui
