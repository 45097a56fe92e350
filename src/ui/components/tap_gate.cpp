#include "ui/components/tap_gate.h"

#include <QCoreApplication>
#include <QEvent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace varnel::ui {

TapGate::TapGate(QObject* parent) : QObject(parent) {
    if (auto* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

TapGate& TapGate::instance() {
    static auto* gate = new TapGate(QCoreApplication::instance());
    return *gate;
}

TapGate* TapGate::create(QQmlEngine*, QJSEngine*) {
    TapGate* gate = &instance();
    QJSEngine::setObjectOwnership(gate, QJSEngine::CppOwnership);
    return gate;
}

bool TapGate::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        // Only presses that reach a window open a new round; the same event is seen again by the
        // filter as it is passed on inside the application, which must not reset a claim made since.
        if (qobject_cast<QWindow*>(watched)) {
            m_claimed = false;
            m_ownerActed = false;
            m_owner = nullptr;
        }
        break;
    default:
        break;
    }
    return false;
}

bool TapGate::claim(QObject* tapper) {
    if (m_claimed)
        return m_owner == tapper;
    m_claimed = true;
    // A mouse area above the tapper that accepted the press holds the mouse by now: it owns the press.
    auto* item = tapper ? tapper->property("parent").value<QQuickItem*>() : nullptr;
    if (item && item->window()) {
        QQuickItem* grabber = item->window()->mouseGrabberItem();
        if (grabber && grabber != item) {
            m_owner = grabber;
            return false;
        }
    }
    m_owner = tapper;
    return true;
}

bool TapGate::act(QObject* tapper, QPointF scenePosition) {
    // A press that never reached the gate (a synthetic tap, a key) belongs to whoever acts on it.
    if (!m_claimed)
        claim(tapper);
    if (m_owner != tapper) {
        // The owner keeps the press while it may still act on it: it is still pressed (its release is
        // yet to come), or it acted already. One that let go without acting (its tap was cancelled,
        // it moved or went away) leaves the press to the next tapper under it.
        const bool ownerPressed = m_owner && m_owner->property("pressed").toBool();
        if (m_ownerActed || ownerPressed)
            return false;
        m_owner = tapper;
    }
    m_ownerActed = true;
    emit acted(tapper);
    return true;
}

} // namespace varnel::ui
