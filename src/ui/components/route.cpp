#include "ui/components/route.h"

#include <QQuickWindow>
#include <QTimer>

#include <functional>
#include <memory>

namespace varnel::ui {

Route::Route(QObject* parent) : QObject(parent) {}

void Route::setKind(const QString& kind) {
    if (kind == m_kind)
        return;
    m_kind = kind;
    emit kindChanged();
}

void Route::setPresented(bool on) {
    if (on == m_presented)
        return;
    m_presented = on;
    emit presentedChanged();
}

bool Route::resolve(const QJSValue& value) {
    if (m_resolved)
        return false;
    m_resolved = true;
    m_result = value;
    ++m_finishedCount;
    // Callbacks may push new routes or close others; take them out first so nothing runs twice.
    const QList<QJSValue> callbacks = std::exchange(m_callbacks, {});
    emit finished(m_result);
    for (QJSValue cb : callbacks) {
        if (cb.isCallable())
            cb.call({m_result});
    }
    return true;
}

void Route::close(const QJSValue& value) {
    if (m_resolved)
        return;
    if (m_presented)
        emit closeRequested(value);
    else
        resolve(value);
}

QObject* Route::then(const QJSValue& callback) {
    if (!callback.isCallable())
        return this;
    if (m_resolved) {
        QJSValue cb = callback;
        cb.call({m_result});
    } else {
        m_callbacks.append(callback);
    }
    return this;
}

QQuickItem* Navigation::of(QQuickItem* item) const {
    // Content shown in a route belongs to that route's navigator, wherever the navigator draws its
    // routes (a page's own navigator draws them over the whole shell on narrow layouts).
    for (QQuickItem* p = item; p; p = p->parentItem()) {
        if (p->property("varnelNavigator").toBool())
            return p;
        if (p->property("varnelRouteHost").toBool()) {
            if (auto* navigator = p->property("navigator").value<QQuickItem*>())
                return navigator;
        }
    }
    return nullptr;
}

QQuickItem* Navigation::hostOf(QQuickItem* item) const {
    // A route host belongs to the nearest navigator: stop at it, so base content of a nested navigator
    // does not find the outer route.
    for (QQuickItem* p = item; p; p = p->parentItem()) {
        if (p->property("varnelRouteHost").toBool())
            return p;
        if (p->property("varnelNavigator").toBool())
            return nullptr;
    }
    return nullptr;
}

QObject* Navigation::routeOf(QQuickItem* item) const {
    QQuickItem* host = hostOf(item);
    return host ? host->property("route").value<QObject*>() : nullptr;
}

bool Navigation::close(QQuickItem* item, const QJSValue& value) const {
    auto* route = qobject_cast<Route*>(routeOf(item));
    if (!route)
        return false;
    route->close(value);
    return true;
}

int Navigation::depth(QQuickItem* item) const {
    int n = 0;
    for (QQuickItem* p = item; p; p = p->parentItem())
        ++n;
    return n;
}

void BackBlock::afterNextFrame(QQuickWindow* window, std::function<void()> fn) {
    if (window && window->isExposed()) {
        auto conn = std::make_shared<QMetaObject::Connection>();
        *conn = connect(window, &QQuickWindow::frameSwapped, this, [conn, fn] {
            QObject::disconnect(*conn);
            fn();
        });
        window->update();
        return;
    }
    // No window on screen: the next pass of the event loop stands for the next frame.
    QTimer::singleShot(0, this, std::move(fn));
}

void BackBlock::setHeld(int token, bool on) {
    const qsizetype before = m_held.size();
    if (on)
        m_held.insert(token);
    else
        m_held.remove(token);
    if (m_held.size() != before)
        emit blockedChanged();
}

int BackBlock::holdAfterNextFrame(QQuickWindow* window) {
    const int token = m_next++;
    m_pending.insert(token);
    afterNextFrame(window, [this, token] {
        if (m_pending.remove(token))
            setHeld(token, true);
    });
    return token;
}

void BackBlock::releaseAfterNextFrame(int token, QQuickWindow* window) {
    if (m_pending.remove(token))
        return; // never took effect
    if (!m_held.contains(token))
        return;
    afterNextFrame(window, [this, token] { setHeld(token, false); });
}

} // namespace varnel::ui
